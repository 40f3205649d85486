// What the stand-in's areas call in one another, and each area's own reset, which only
// StandinResetAll calls. Not for tests: they use the *_control.h headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32_api.h"

// Appends one entry to the call log (trace.h).
void StandinTrace(std::string event);

// Memory: a block as another program's GlobalAlloc would make it, and its release, as the
// clipboard frees the data it owns. Neither is traced or can be made to fail.
HGLOBAL StandinCreateBlock(const std::vector<uint8_t> &bytes);
void StandinDestroyBlock(HGLOBAL block);

// GDI: deletes a bitmap without a trace entry, as the clipboard does when it lets go of its data.
void StandinDestroyBitmap(HBITMAP bitmap);
// GDI: the window DC that BeginPaint hands out and EndPaint gives back, untraced.
HDC StandinOpenWindowDC(HWND window);
BOOL StandinCloseWindowDC(HWND window, HDC dc);

// GDI: the screen's size, which the desktop window follows.
int32_t StandinScreenWidth();
int32_t StandinScreenHeight();

void StandinResetClipboard();
void StandinResetFaults();
void StandinResetGdi();
void StandinResetMemory();
void StandinResetMessageBoxes();
void StandinResetProcess();
void StandinResetWindows();
