// Test controls and queries for the stand-in's GDI: bitmaps, device contexts and drawing.
//
// Model:
// - A bitmap has a width, a height, a depth (1, 8, 16, 24 or 32 bits per pixel) and one value per
//   pixel in its own format, rows top-down: 1 = 0/1 (black/white unless a two-entry palette is
//   given), 8 = palette index, 16 = 5-6-5 word (red in the top five bits), 24 and 32 = 0xRRGGBB
//   (the top byte of a 32-bit value is ignored). Reading a channel back widens it by repeating its
//   top bits (5 bits v -> v << 3 | v >> 2, 6 bits v -> v << 2 | v >> 4); drawing narrows it by
//   dropping the low bits. Drawing into 1 bit gives white when r + g + b >= 384, into 8 bits the
//   nearest palette entry.
// - The screen DC (GetDC(nullptr)) and window DCs (GetDC(window), BeginPaint) draw onto a surface
//   of the screen's size and depth, one per window (the null window is the screen itself), created
//   on first use and filled with 0xCDCDCD so that unpainted areas show.
// - A memory DC starts with the stock 1 x 1 monochrome bitmap selected; SelectObject accepts a
//   bitmap only into a memory DC, only when it is selected nowhere else, and only when it is
//   monochrome or of the screen's depth. CreateCompatibleBitmap takes its depth from the DC: the
//   screen's for screen and window DCs, the selected bitmap's for a memory DC.
// - GetDIBits and SetDIBitsToDevice handle 24-bit BI_RGB DIBs described by a BITMAPINFOHEADER or
//   BITMAPV4HEADER (positive height = bottom-up, negative = top-down) with DIB_RGB_COLORS; the DIB
//   width must equal the bitmap's, and for GetDIBits its height too. GetDIBits fails for a bitmap
//   selected into a DC, as Windows requires. Both write exactly 3 x width bytes of each row, never
//   the padding. SetDIBitsToDevice clips to its target and returns the number of scan lines it was
//   given that lie in the DIB, whatever the clipping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32_api.h"

// ---- Screen ------------------------------------------------------------------------------------
// 16, 24 or 32 (the default); applies to DCs and surfaces created afterwards.
void StandinSetScreenDepth(int bitsPerPixel);
// Default 1024 x 768; applies to surfaces created afterwards.
void StandinSetScreenSize(int32_t width, int32_t height);

// ---- Bitmaps -----------------------------------------------------------------------------------
// A new bitmap, as another program would make it (not traced). `values` holds width x height
// values top-down, or is empty for all zeros; a bitmap of more than 64 Mi pixels, or of a width or
// height below 1, keeps no pixels at all and reads as zeros (a description only). `palette` is
// used at depths 1 and 8. Returns null for an unsupported depth or a wrong count of values.
HBITMAP StandinCreateBitmap(int32_t width, int32_t height, int depth,
                            std::vector<uint32_t> values = {}, std::vector<RGBQUAD> palette = {});

struct StandinBitmapInfo {
  bool exists; // created and not deleted
  int32_t width;
  int32_t height;
  int depth;
  HDC selectedInto; // the memory DC it is selected into, or null
};
StandinBitmapInfo StandinDescribeBitmap(HGDIOBJ bitmap);
// The bitmap's own values, top-down (empty when it keeps no pixels or does not exist).
std::vector<uint32_t> StandinBitmapValues(HBITMAP bitmap);
// The bitmap as 24-bit DIB rows: bottom-up, 3 x width bytes per row (blue, green, red), unpadded.
std::vector<uint8_t> StandinBitmapRows24(HBITMAP bitmap);
// One pixel as 0xRRGGBB, x from the left and y from the top.
uint32_t StandinBitmapPixel(HBITMAP bitmap, int32_t x, int32_t y);
// Bitmaps created (by CreateCompatibleBitmap or StandinCreateBitmap) and not yet deleted.
int StandinLiveBitmapCount();

// ---- Device contexts ---------------------------------------------------------------------------
// DCs handed out and not given back: GetDC without ReleaseDC, CreateCompatibleDC without DeleteDC,
// BeginPaint without EndPaint.
int StandinLiveDcCount();
// Memory DCs that have a bitmap other than their default selected.
int StandinSelectedBitmapCount();
// Memory DCs deleted while a bitmap other than their default was still selected.
int StandinDcsDeletedWithSelection();
// The surface that the DCs of `window` (null: the screen) draw onto, readable with the bitmap
// queries above. Not counted as a live bitmap.
HBITMAP StandinWindowSurface(HWND window);

// ---- Drawing records ---------------------------------------------------------------------------
struct StandinDibDraw {
  HDC dc;
  bool memoryDc;
  HWND window; // for screen and window DCs; null for the screen and for memory DCs
  int x;
  int y;
  DWORD width;
  DWORD height;
  int xSrc;
  int ySrc;
  UINT startScan;
  UINT lines;
  const void *bits;
  BITMAPINFOHEADER header;
  std::vector<uint8_t> rows; // the scan lines passed, stride bytes each (left empty above 16 MiB)
  int result;
};
// The last 16 SetDIBitsToDevice calls, oldest first.
const std::vector<StandinDibDraw> &StandinDibDraws();

struct StandinFill {
  HDC dc;
  bool memoryDc;
  HWND window;
  RECT rect;
  HBRUSH brush;
  int result;
};
// The last 16 FillRect calls, oldest first.
const std::vector<StandinFill> &StandinFills();
