// The full-screen preview of the Linux program.
#pragma once

#include <X11/Xlib.h>
#include <cstdint>

// Shows the result full-screen on the monitor holding the pointer, above other windows, centred
// 1:1 on black, until a key press or a left click. `rows` are the DIB's bottom-up 24-bit BGR
// rows of DibStride(width) bytes. False when the window cannot be created. The window's code is
// in the preview's module, loaded on the first call (window_modules.h).
bool ShowPreview(Display *display, const uint8_t *rows, int32_t width, int32_t height);
