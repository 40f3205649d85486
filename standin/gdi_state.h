// The stand-in GDI's objects, shared by its source files (not for tests: they use gdi_control.h).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32_api.h"
#include "standin/gdi_control.h"

namespace standin_gdi {

struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
  int depth = 1;
  std::vector<uint32_t> values; // top-down, one per pixel; empty when it keeps no pixels
  std::vector<RGBQUAD> palette;
  HDC selectedInto = nullptr; // memory DC, for bitmaps other than the stock one
  bool stock = false;         // the default bitmap of every memory DC
  bool surface = false;       // what a window or the screen shows
};

struct Dc {
  bool memory = false;
  HWND window = nullptr;      // screen and window DCs
  bool fromGetDC = false;     // GetDC rather than BeginPaint
  int deviceDepth = 32;       // the screen's depth when the DC was made
  HBITMAP selected = nullptr; // memory DCs
};

Bitmap *FindBitmap(HGDIOBJ handle);
Dc *FindDc(HDC handle);
// The bitmap a DC draws into: the selected one of a memory DC, else its window's surface.
Bitmap *DrawTarget(const Dc &dc);

uint32_t ReadRgb(const Bitmap &bitmap, int32_t x, int32_t y);
void WriteRgb(Bitmap &bitmap, int32_t x, int32_t y, uint32_t rgb);

void RecordDibDraw(StandinDibDraw draw);

} // namespace standin_gdi
