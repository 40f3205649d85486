// GDI objects: bitmaps, device contexts, selection, stock objects and rectangle fills. The DIB
// transfers are in gdi_dib.cpp; the model is described in gdi_control.h.
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "platform/win32_api.h"
#include "standin/areas.h"
#include "standin/fault.h"
#include "standin/gdi_control.h"
#include "standin/gdi_state.h"
#include "standin/trace.h"

using standin_gdi::Bitmap;
using standin_gdi::Dc;

namespace {

// Keeps a small GDI in memory: one static state maps invented handles to bitmaps and device
// contexts, and windows to the bitmaps they draw on. The Win32 functions look handles up through
// FindBitmap and FindDc, check the rules of selection and deletion, and update the maps. Drawing
// goes from a device context through DrawTarget to a bitmap, then pixel by pixel through WriteRgb,
// which converts the colour to the bitmap's depth. A selected bitmap and its memory DC refer to
// each other, and SelectObject and DeleteDC keep both ends in step.
constexpr int64_t kMaxStoredPixels = int64_t{64} << 20;
constexpr std::size_t kRecordsKept = 16;
// At 16 bits this reads back changed: 0xCD narrows to 25, 51 and 25 in the 5-6-5 word, which widen
// to 0xCECFCE. Compare unpainted areas with that value at this depth.
constexpr uint32_t kUnpaintedRgb = 0xCDCDCD;

// Stock brushes by GetStockObject index: white, light grey, grey, dark grey, black, hollow.
constexpr int kStockBrushCount = 6;
constexpr int kHollowBrush = 5;
constexpr uint32_t kStockBrushRgb[kStockBrushCount] = {0xFFFFFF, 0xC0C0C0, 0x808080,
                                                       0x404040, 0x000000, 0};

struct GdiState {
  // FindBitmap hands out pointers to these elements. A std::map keeps them valid until that
  // element is erased, even while other bitmaps are added.
  std::map<HGDIOBJ, Bitmap> bitmaps;
  std::map<HDC, Dc> dcs;
  std::map<HWND, HBITMAP> surfaces;
  HBITMAP stockBitmap = nullptr;
  // NewHandleValue adds 16 before returning, so the first handle is 0x40000010. Stock brush
  // handles lie below, from 0x3F000000 to 0x3F000050, and cannot clash with it.
  uintptr_t nextHandle = 0x40000000;
  int screenDepth = 32;
  int32_t screenWidth = 1024;
  int32_t screenHeight = 768;
  int dcsDeletedWithSelection = 0;
  std::vector<StandinDibDraw> dibDraws;
  std::vector<StandinFill> fills;
};

GdiState state;

uintptr_t NewHandleValue() {
  state.nextHandle += 16;
  return state.nextHandle;
}

HGDIOBJ StockBrush(int index) {
  return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x3F000000 + 16 * index));
}

// The stock index of a brush handle, or -1.
int StockBrushIndex(HGDIOBJ handle) {
  // Brushes have no stored object, so a handle is recognised by computing the possible values
  // again.
  for (int i = 0; i < kStockBrushCount; ++i)
    if (StockBrush(i) == handle)
      return i;
  return -1;
}

bool SupportedDepth(int depth) {
  return depth == 1 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

uint32_t Widen5(uint32_t v) {
  // Filling the vacated low bits from the top ones lets full intensity survive: 31 gives 248 | 7 =
  // 255, where the shift alone would stop at 248.
  return v << 3 | v >> 2;
}

uint32_t Widen6(uint32_t v) {
  return v << 2 | v >> 4;
}

uint32_t PaletteRgb(const RGBQUAD &entry) {
  return uint32_t{entry.rgbRed} << 16 | uint32_t{entry.rgbGreen} << 8 | entry.rgbBlue;
}

uint32_t RgbFromValue(const Bitmap &bitmap, uint32_t value) {
  switch (bitmap.depth) {
  case 1:
    if (bitmap.palette.size() >= 2)
      return PaletteRgb(bitmap.palette[value & 1]);
    return (value & 1) ? 0xFFFFFF : 0;
  case 8:
    // An index past the end of the palette reads as black.
    return value < bitmap.palette.size() ? PaletteRgb(bitmap.palette[value]) : 0;
  case 16:
    return Widen5(value >> 11 & 31) << 16 | Widen6(value >> 5 & 63) << 8 | Widen5(value & 31);
  default:
    return value & 0xFFFFFF;
  }
}

uint32_t ValueFromRgb(const Bitmap &bitmap, uint32_t rgb) {
  const uint32_t r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
  switch (bitmap.depth) {
  case 1:
    return r + g + b >= 384 ? 1 : 0;
  case 8: {
    uint32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    // The strict comparison below keeps the lowest index on a tie, and an empty palette leaves
    // index 0.
    for (std::size_t i = 0; i < bitmap.palette.size(); ++i) {
      const RGBQUAD &p = bitmap.palette[i];
      // Widening the entry to int64_t makes the differences signed. In uint32_t, an entry of 10
      // against a wanted 20 would wrap instead of giving -10.
      const int64_t dr = int64_t{p.rgbRed} - r, dg = int64_t{p.rgbGreen} - g,
                    db = int64_t{p.rgbBlue} - b;
      const int64_t distance = dr * dr + dg * dg + db * db;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = static_cast<uint32_t>(i);
      }
    }
    return best;
  }
  case 16:
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
  default:
    return rgb & 0xFFFFFF;
  }
}

// A new bitmap filled with `fillRgb` (or the given values), registered under a new handle.
HBITMAP NewBitmap(int32_t width, int32_t height, int depth, std::vector<uint32_t> values,
                  std::vector<RGBQUAD> palette, uint32_t fillRgb) {
  Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.depth = depth;
  bitmap.palette = std::move(palette);
  // 8192 x 8192 is exactly the limit and gets pixels; one more row and it gets none. The product
  // is taken in 64 bits because two int32_t sizes can overflow 32. An empty `values` marks a
  // bitmap without pixels, which ReadRgb and WriteRgb test for.
  const bool stored = width >= 1 && height >= 1 && int64_t{width} * height <= kMaxStoredPixels;
  if (stored) {
    // Depth and palette must be set by now, since ValueFromRgb reads both to turn the colour into
    // a stored value.
    if (values.empty())
      values.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                    ValueFromRgb(bitmap, fillRgb));
    bitmap.values = std::move(values);
  }
  HBITMAP handle = reinterpret_cast<HBITMAP>(NewHandleValue());
  state.bitmaps[handle] = std::move(bitmap);
  return handle;
}

HBITMAP StockBitmap() {
  // Made on first use and then shared by the memory DCs, until StandinResetGdi clears the handle.
  if (state.stockBitmap == nullptr) {
    state.stockBitmap = NewBitmap(1, 1, 1, {}, {}, 0);
    state.bitmaps[state.stockBitmap].stock = true;
  }
  return state.stockBitmap;
}

HDC NewDc(Dc dc) {
  HDC handle = reinterpret_cast<HDC>(NewHandleValue());
  state.dcs[handle] = dc;
  return handle;
}

template <typename Record> void Keep(std::vector<Record> &records, Record record) {
  // Once the list is full, the seventeenth record pushes out the first, so the oldest one kept
  // stays at the front.
  records.push_back(std::move(record));
  if (records.size() > kRecordsKept)
    records.erase(records.begin());
}

} // namespace

namespace standin_gdi {

Bitmap *FindBitmap(HGDIOBJ handle) {
  auto it = state.bitmaps.find(handle);
  return it == state.bitmaps.end() ? nullptr : &it->second;
}

Dc *FindDc(HDC handle) {
  auto it = state.dcs.find(handle);
  return it == state.dcs.end() ? nullptr : &it->second;
}

// A window or screen DC gets its surface here, created on the spot at first use. A memory DC with
// nothing else selected draws into the shared stock bitmap.
Bitmap *DrawTarget(const Dc &dc) {
  return FindBitmap(dc.memory ? dc.selected : StandinWindowSurface(dc.window));
}

uint32_t ReadRgb(const Bitmap &bitmap, int32_t x, int32_t y) {
  // A bitmap without pixels reads as value 0, still passed through its palette. Coordinates are
  // not checked here or in WriteRgb, so callers must clip first: x equal to the width would land
  // on the next row.
  if (bitmap.values.empty())
    return RgbFromValue(bitmap, 0);
  return RgbFromValue(bitmap, bitmap.values[static_cast<std::size_t>(y) * bitmap.width + x]);
}

void WriteRgb(Bitmap &bitmap, int32_t x, int32_t y, uint32_t rgb) {
  if (!bitmap.values.empty())
    bitmap.values[static_cast<std::size_t>(y) * bitmap.width + x] = ValueFromRgb(bitmap, rgb);
}

void RecordDibDraw(StandinDibDraw draw) {
  Keep(state.dibDraws, std::move(draw));
}

} // namespace standin_gdi

using standin_gdi::DrawTarget;
using standin_gdi::FindBitmap;
using standin_gdi::FindDc;
using standin_gdi::ReadRgb;
using standin_gdi::WriteRgb;

// ---- Win32 -------------------------------------------------------------------------------------

HDC WINAPI GetDC(HWND hWnd) {
  StandinTrace("GetDC");
  // Asked before anything is created, so an injected failure leaves no DC behind to be counted as
  // live.
  if (StandinCallFails(StandinCall::GetDC))
    return nullptr;
  return NewDc(Dc{false, hWnd, true, state.screenDepth, nullptr});
}

int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
  StandinTrace("ReleaseDC");
  Dc *dc = FindDc(hDC);
  // The window must be the one given to GetDC. StandinOpenWindowDC leaves fromGetDC false, which
  // keeps its DCs from being given back here.
  if (dc == nullptr || dc->memory || !dc->fromGetDC || dc->window != hWnd)
    return 0;
  state.dcs.erase(hDC);
  return 1;
}

HDC WINAPI CreateCompatibleDC(HDC hdc) {
  StandinTrace("CreateCompatibleDC");
  if (StandinCallFails(StandinCall::CreateCompatibleDC))
    return nullptr;
  int depth = state.screenDepth;
  if (hdc != nullptr) {
    Dc *like = FindDc(hdc);
    if (like == nullptr)
      return nullptr;
    // The depth comes from the given DC and not from the current screen, so the two still match if
    // the screen depth was changed in between.
    depth = like->deviceDepth;
  }
  return NewDc(Dc{true, nullptr, false, depth, StockBitmap()});
}

BOOL WINAPI DeleteDC(HDC hdc) {
  StandinTrace("DeleteDC");
  Dc *dc = FindDc(hdc);
  if (dc == nullptr || !dc->memory)
    return FALSE;
  // Deletion goes ahead with a bitmap still selected, but is counted. Clearing selectedInto frees
  // the bitmap; otherwise DeleteObject and SelectObject would go on refusing it.
  if (dc->selected != state.stockBitmap) {
    ++state.dcsDeletedWithSelection;
    if (Bitmap *bitmap = FindBitmap(dc->selected))
      bitmap->selectedInto = nullptr;
  }
  state.dcs.erase(hdc);
  return TRUE;
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  StandinTrace("CreateCompatibleBitmap");
  if (StandinCallFails(StandinCall::CreateCompatibleBitmap))
    return nullptr;
  Dc *dc = FindDc(hdc);
  if (dc == nullptr || cx < 0 || cy < 0)
    return nullptr;
  // As on Windows, a zero size gives a 1 x 1 monochrome bitmap.
  if (cx == 0 || cy == 0)
    return NewBitmap(1, 1, 1, {}, {}, kUnpaintedRgb);
  // An oversized request fails here, whereas StandinCreateBitmap accepts one without values as a
  // mere description.
  if (int64_t{cx} * cy > kMaxStoredPixels)
    return nullptr;
  int depth = dc->deviceDepth;
  std::vector<RGBQUAD> palette;
  // A DC fresh from CreateCompatibleDC holds the stock bitmap, so passing it here gives a
  // monochrome result. Pass a screen or window DC to get the screen's depth.
  if (dc->memory) {
    const Bitmap *selected = FindBitmap(dc->selected);
    depth = selected->depth;
    palette = selected->palette;
  }
  return NewBitmap(cx, cy, depth, {}, std::move(palette), kUnpaintedRgb);
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  StandinTrace("SelectObject");
  Dc *dc = FindDc(hdc);
  Bitmap *bitmap = FindBitmap(h);
  if (dc == nullptr || bitmap == nullptr || bitmap->surface || !dc->memory)
    return nullptr;
  // Reselecting a bitmap into the DC that already holds it is allowed. The stock bitmap may be in
  // many DCs at once and is exempt.
  if (!bitmap->stock && bitmap->selectedInto != nullptr && bitmap->selectedInto != hdc)
    return nullptr;
  if (bitmap->depth != 1 && bitmap->depth != dc->deviceDepth)
    return nullptr;
  HGDIOBJ displaced = dc->selected;
  // Clear the old owner before setting the new one: when a bitmap is reselected into its own DC
  // both are the same object, and the reverse order would leave it marked as unselected.
  if (Bitmap *previous = FindBitmap(displaced); previous != nullptr && !previous->stock)
    previous->selectedInto = nullptr;
  dc->selected = static_cast<HBITMAP>(h);
  if (!bitmap->stock)
    bitmap->selectedInto = hdc;
  return displaced;
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  StandinTrace("DeleteObject");
  // Deleting a stock object reports success and removes nothing: brushes have no entry, and the
  // stock bitmap is kept further down.
  if (StockBrushIndex(ho) >= 0)
    return TRUE;
  Bitmap *bitmap = FindBitmap(ho);
  // To delete a selected bitmap, the caller must first select another in its place or delete the
  // DC.
  if (bitmap == nullptr || bitmap->surface || bitmap->selectedInto != nullptr)
    return FALSE;
  if (!bitmap->stock)
    state.bitmaps.erase(ho);
  return TRUE;
}

HGDIOBJ WINAPI GetStockObject(int i) {
  StandinTrace("GetStockObject");
  return i >= 0 && i < kStockBrushCount ? StockBrush(i) : nullptr;
}

int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv) {
  StandinTrace("GetObjectA");
  if (StandinCallFails(StandinCall::GetObjectA))
    return 0;
  const Bitmap *bitmap = FindBitmap(h);
  if (bitmap == nullptr)
    return 0;
  // A null buffer asks for the size needed, whatever `c` says, but the handle must still name a
  // bitmap.
  if (pv == nullptr)
    return sizeof(BITMAP);
  if (c < static_cast<int>(sizeof(BITMAP)))
    return 0;
  BITMAP record;
  std::memset(&record, 0, sizeof record);
  record.bmType = 0;
  record.bmWidth = bitmap->width;
  record.bmHeight = bitmap->height;
  // Device bitmaps keep their rows aligned to 16 bits.
  const int64_t widthBytes = (int64_t{bitmap->width} * bitmap->depth + 15) / 16 * 2;
  // Width 3 at 24 bits is 72 bits, rounded up to 5 words or 10 bytes, where a DIB row would take
  // 12. The clamp serves bitmaps that are only descriptions, whose width may be negative or give
  // more bytes than a LONG holds.
  record.bmWidthBytes = static_cast<LONG>(std::clamp<int64_t>(widthBytes, 0, INT32_MAX));
  record.bmPlanes = 1;
  record.bmBitsPixel = static_cast<WORD>(bitmap->depth);
  record.bmBits = nullptr;
  std::memcpy(pv, &record, sizeof record);
  return sizeof(BITMAP);
}

int WINAPI FillRect(HDC hDC, const RECT *lprc, HBRUSH hbr) {
  StandinTrace("FillRect");
  Dc *dc = FindDc(hDC);
  const int brush = StockBrushIndex(hbr);
  int result = 0;
  // Success depends on the DC, rectangle pointer and brush alone; a hollow brush or a rectangle
  // wholly outside the target still returns 1.
  if (dc != nullptr && lprc != nullptr && brush >= 0) {
    result = 1;
    Bitmap *target = DrawTarget(*dc);
    if (target != nullptr && brush != kHollowBrush) {
      // Right and bottom are exclusive: a rectangle from -5 to 10 fills columns 0 to 9 of a wide
      // enough target. An empty or inverted one makes the loops run zero times.
      const int32_t left = std::max<int32_t>(lprc->left, 0);
      const int32_t top = std::max<int32_t>(lprc->top, 0);
      const int32_t right = std::min<int32_t>(lprc->right, target->width);
      const int32_t bottom = std::min<int32_t>(lprc->bottom, target->height);
      for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x)
          WriteRgb(*target, x, y, kStockBrushRgb[brush]);
    }
  }
  // Failed calls are recorded too, and a null rectangle appears as all zeros.
  RECT rect{};
  if (lprc != nullptr)
    rect = *lprc;
  Keep(state.fills, StandinFill{hDC, dc != nullptr && dc->memory,
                                dc != nullptr ? dc->window : nullptr, rect, hbr, result});
  return result;
}

// ---- Controls ----------------------------------------------------------------------------------

void StandinSetScreenDepth(int bitsPerPixel) {
  state.screenDepth = bitsPerPixel;
}

void StandinSetScreenSize(int32_t width, int32_t height) {
  state.screenWidth = width;
  state.screenHeight = height;
}

int32_t StandinScreenWidth() {
  return state.screenWidth;
}

int32_t StandinScreenHeight() {
  return state.screenHeight;
}

HBITMAP StandinCreateBitmap(int32_t width, int32_t height, int depth, std::vector<uint32_t> values,
                            std::vector<RGBQUAD> palette) {
  if (!SupportedDepth(depth))
    return nullptr;
  // Without values even a negative size passes, and NewBitmap decides whether pixels are kept.
  // With values the count must match: 2 x 3 takes exactly 6.
  if (!values.empty() &&
      (width < 1 || height < 1 || static_cast<int64_t>(values.size()) != int64_t{width} * height ||
       int64_t{width} * height > kMaxStoredPixels))
    return nullptr;
  return NewBitmap(width, height, depth, std::move(values), std::move(palette), 0);
}

StandinBitmapInfo StandinDescribeBitmap(HGDIOBJ bitmap) {
  const Bitmap *found = FindBitmap(bitmap);
  if (found == nullptr)
    return StandinBitmapInfo{false, 0, 0, 0, nullptr};
  return StandinBitmapInfo{true, found->width, found->height, found->depth, found->selectedInto};
}

std::vector<uint32_t> StandinBitmapValues(HBITMAP bitmap) {
  const Bitmap *found = FindBitmap(bitmap);
  return found == nullptr ? std::vector<uint32_t>{} : found->values;
}

std::vector<uint8_t> StandinBitmapRows24(HBITMAP bitmap) {
  const Bitmap *found = FindBitmap(bitmap);
  std::vector<uint8_t> rows;
  if (found == nullptr || found->values.empty())
    return rows;
  rows.reserve(found->values.size() * 3);
  // Starting at the last row gives the bottom-up order. Within a pixel the low byte goes first, so
  // 0x112233 becomes 33 22 11.
  for (int32_t y = found->height - 1; y >= 0; --y) {
    for (int32_t x = 0; x < found->width; ++x) {
      const uint32_t rgb = ReadRgb(*found, x, y);
      rows.push_back(static_cast<uint8_t>(rgb));
      rows.push_back(static_cast<uint8_t>(rgb >> 8));
      rows.push_back(static_cast<uint8_t>(rgb >> 16));
    }
  }
  return rows;
}

uint32_t StandinBitmapPixel(HBITMAP bitmap, int32_t x, int32_t y) {
  const Bitmap *found = FindBitmap(bitmap);
  // The value returned here cannot be mistaken for a colour, since ReadRgb leaves the top byte
  // clear.
  if (found == nullptr || x < 0 || y < 0 || x >= found->width || y >= found->height)
    return 0xFFFFFFFF;
  return ReadRgb(*found, x, y);
}

void StandinDestroyBitmap(HBITMAP bitmap) {
  const Bitmap *found = FindBitmap(bitmap);
  if (found != nullptr && !found->stock && !found->surface)
    state.bitmaps.erase(bitmap);
}

int StandinLiveBitmapCount() {
  int live = 0;
  for (const auto &entry : state.bitmaps)
    live += entry.second.stock || entry.second.surface ? 0 : 1;
  return live;
}

int StandinLiveDcCount() {
  return static_cast<int>(state.dcs.size());
}

int StandinSelectedBitmapCount() {
  int selected = 0;
  // The memory test matters: screen and window DCs hold a null selection, which would otherwise
  // count as differing from the stock bitmap.
  for (const auto &entry : state.dcs)
    selected += entry.second.memory && entry.second.selected != state.stockBitmap ? 1 : 0;
  return selected;
}

int StandinDcsDeletedWithSelection() {
  return state.dcsDeletedWithSelection;
}

HDC StandinOpenWindowDC(HWND window) {
  // With fromGetDC false, ReleaseDC rejects this DC; it has to go back through
  // StandinCloseWindowDC.
  return NewDc(Dc{false, window, false, state.screenDepth, nullptr});
}

BOOL StandinCloseWindowDC(HWND window, HDC dc) {
  Dc *found = FindDc(dc);
  if (found == nullptr || found->memory || found->fromGetDC || found->window != window)
    return FALSE;
  state.dcs.erase(dc);
  return TRUE;
}

HBITMAP StandinWindowSurface(HWND window) {
  auto it = state.surfaces.find(window);
  if (it != state.surfaces.end())
    return it->second;
  // Size and depth are fixed at this moment, so set up the screen before the first drawing on a
  // window or query of its surface.
  HBITMAP surface =
      NewBitmap(state.screenWidth, state.screenHeight, state.screenDepth, {}, {}, kUnpaintedRgb);
  // The flag keeps the surface out of SelectObject, DeleteObject and the live count.
  state.bitmaps[surface].surface = true;
  state.surfaces[window] = surface;
  return surface;
}

const std::vector<StandinDibDraw> &StandinDibDraws() {
  return state.dibDraws;
}

const std::vector<StandinFill> &StandinFills() {
  return state.fills;
}

void StandinResetGdi() {
  // Handles keep counting up, so one kept from before the reset never names a new object.
  const uintptr_t nextHandle = state.nextHandle;
  // Screen size and depth return to their defaults as well, and the stock bitmap will be made anew
  // under a fresh handle.
  state = GdiState{};
  state.nextHandle = nextHandle;
}
