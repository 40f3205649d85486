// Test controls and queries for the stand-in's clipboard.
//
// Model: one clipboard shared with "other programs". It is closed, open by this program (with the
// opener's window, possibly null) or held open by another program. It holds formats: CF_BITMAP as
// a bitmap that the clipboard owns (deleted when it is emptied or replaced), CF_TEXT as text kept
// by the stand-in. OpenClipboard fails while another program holds it; EmptyClipboard and
// CloseClipboard work only while this program has it open; SetClipboardData works only after
// EmptyClipboard in the same opening made this program the owner, which is what Windows requires
// of a writer. A null owner window is accepted, as the program opens with one.
#pragma once

#include <string>
#include <vector>

#include "standin/win32.h"

// Adds (or replaces) CF_BITMAP with `bitmap`, which the clipboard then owns. Not traced.
void StandinPutClipboardBitmap(HBITMAP bitmap);
// Adds (or replaces) CF_TEXT. Not traced.
void StandinPutClipboardText(std::string text);
// Removes every format, deleting the clipboard's bitmap, as another program's EmptyClipboard would.
void StandinClearClipboard();
// While held, this program's OpenClipboard fails and the clipboard's contents stay as they are.
void StandinHoldClipboardOpen(bool heldByOtherProgram);
void StandinFailNextOpenClipboard();
void StandinFailNextSetClipboardData();

// Formats present, ascending.
std::vector<UINT> StandinClipboardFormats();
// The CF_BITMAP data, or null.
HBITMAP StandinClipboardBitmap();
// The CF_TEXT data ("" when absent).
std::string StandinClipboardText();
// Open by this program (not counting another program's hold).
bool StandinClipboardIsOpen();
// The window that the last EmptyClipboard made the owner (null also when never emptied).
HWND StandinClipboardOwner();
// Successful OpenClipboard and CloseClipboard calls since the last reset.
int StandinClipboardOpenCount();
int StandinClipboardCloseCount();

// Closes and clears the clipboard (deleting its bitmap), releases any hold, clears counts and
// armed failures.
void StandinResetClipboard();
