// The full-screen preview of the Linux program.
#pragma once

#include <X11/Xlib.h>
#include <cstdint>

// Shows the result full-screen on the monitor holding the pointer, above other windows, centred
// 1:1 on black, until a key press or a left click. `rows` are the DIB's bottom-up 24-bit BGR
// rows of DibStride(width) bytes. With `alphaRows`, an alpha block's rows of the same layout
// (each pixel's alpha in its first byte), the result is drawn over a grey checkerboard of
// kCheckerSquare-pixel squares, which shows where it is transparent whatever its colours.
// False when the window cannot be created. The window's code is in the preview's module, loaded
// on the first call (window_modules.h).
bool ShowPreview(Display *display, const uint8_t *rows, int32_t width, int32_t height,
                 const uint8_t *alphaRows = nullptr);

// The checkerboard under a result with alpha: squares of this many pixels from the image's
// top-left corner, the first one light.
constexpr int32_t kCheckerSquare = 8;
constexpr uint8_t kCheckerLight = 0x99;
constexpr uint8_t kCheckerDark = 0x66;
