// Reads the clipboard back the way another program would.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/wine/rgb_image.h"

struct ClipboardContents {
  bool opened = false;
  std::vector<UINT> formats; // in the order EnumClipboardFormats gives them
  bool hasBitmap = false;
  int bitmapBitsPerPixel = 0; // of the CF_BITMAP itself
  RgbImage bitmap;            // CF_BITMAP through GetDIBits as 24-bit rows
  bool hasText = false;
  std::string text;
};

// Without pixels only the bitmap's depth and size are read (bitmap.width and bitmap.height).
ClipboardContents ReadClipboard(bool withPixels = true);

// The bitmap's pixels as 24-bit rows, through the screen device context.
bool ReadBitmapRows(HBITMAP bitmap, RgbImage *image);
