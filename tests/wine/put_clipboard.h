// Puts what a user's program would leave on the clipboard. Each call replaces everything on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

#include "tests/wine/rgb_image.h"

enum class BitmapForm {
  Device,      // CF_BITMAP: a device-dependent bitmap of the given depth
  Independent, // CF_DIB: a packed DIB of the given depth (with a colour table up to 8 bits); the
               // system derives CF_BITMAP from it
};

// The header of 24-bit bottom-up rows of that size, as RgbImage holds them.
BITMAPINFOHEADER Header24(int32_t width, int32_t height);

// Depth 0 with Device means the screen's own format (CreateCompatibleBitmap). Palette depths take
// their colours from PaletteColour, so the image must hold only those.
bool PutBitmap(const RgbImage &image, BitmapForm form, int bitsPerPixel);
// Puts these bytes, whatever they say, as the clipboard's CF_DIB.
bool PutDibBytes(const std::vector<uint8_t> &bytes);

struct DibBlock {
  UINT format; // CF_DIB or CF_DIBV5
  std::vector<uint8_t> bytes;
};
// Puts each block, whatever it says, in this order, as an owner that offers both DIB formats does.
bool PutDibBlocks(const std::vector<DibBlock> &blocks);
bool PutBitmapAndText(const RgbImage &image, const std::string &text);
bool PutText(const std::string &text);
bool PutNothing();

// The bitmap in the screen's format, as the holder renders it on request.
HBITMAP MakeScreenBitmap(const RgbImage &image);
