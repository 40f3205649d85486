// The full-screen preview: a borderless black popup over the desktop that draws the display
// state's block centred on every paint and closes on the first key, character or left click.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// The image the preview shows: the result block and its size (the display state). Null and zero
// until the run sets it, once, right after resampling.
struct PreviewImage {
  HGLOBAL block;
  int32_t width;
  int32_t height;
};
void SetPreviewImage(HGLOBAL block, int32_t width, int32_t height);
PreviewImage CurrentPreviewImage();

// Registers the window class "gvMain". Its outcome shows only when the window cannot be created.
void RegisterPreviewClass(HINSTANCE instance);

// Creates the hidden preview window over the desktop's rectangle, or returns null.
HWND CreatePreviewWindow(HINSTANCE instance);

// Shows and paints the window, then runs the thread's message loop until the quit message, whose
// parameter it returns. Waits for input while the queue is empty rather than polling.
int32_t RunPreview(HWND window);

LRESULT CALLBACK PreviewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Draws the block of width × height centred in the window's client area; an image larger than the
// client area starts at its left or top edge.
void DrawCentered(HWND window, HGLOBAL block, int32_t width, int32_t height);
