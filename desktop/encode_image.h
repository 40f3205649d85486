#pragma once

#include "rgb_pixels.h"

// A 24-bit bottom-up BMP file: the form Wine's X11 clipboard bridge takes as a bitmap.
Bytes EncodeBmp(const RgbPixels &image);

// An 8-bit RGB PNG, compressed for speed rather than size: it is made while someone waits to paste.
Bytes EncodePng(const RgbPixels &image);
