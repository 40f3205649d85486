// Transfers between 24-bit DIB rows and bitmaps: GetDIBits and SetDIBitsToDevice.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/win32_api.h"
#include "standin/areas.h"
#include "standin/fault.h"
#include "standin/gdi_control.h"
#include "standin/gdi_state.h"
#include "standin/trace.h"

using standin_gdi::Bitmap;
using standin_gdi::Dc;
using standin_gdi::DrawTarget;
using standin_gdi::FindBitmap;
using standin_gdi::FindDc;
using standin_gdi::ReadRgb;
using standin_gdi::RecordDibDraw;
using standin_gdi::WriteRgb;

namespace {

// Moves pixels between 24-bit rows in the caller's memory and stored bitmaps, leaving depth
// conversion to ReadRgb and WriteRgb. Both directions first have ReadDibLayout check the header
// and reduce it to width, row count, direction and stride. GetDIBits demands matching sizes and
// fills the caller's buffer. SetDIBitsToDevice clips instead, draws on whatever DrawTarget finds
// for the DC, and records each call, failed or not.
constexpr int64_t kMaxRecordedRowBytes = int64_t{16} << 20;

struct DibLayout {
  int32_t width;
  int32_t height; // rows, always positive
  bool bottomUp;
  int64_t stride;
};

// Only what the program passes is understood: uncompressed 24-bit rows.
bool ReadDibLayout(const BITMAPINFO *info, BITMAPINFOHEADER *header, DibLayout *layout) {
  if (info == nullptr)
    return false;
  // The longer headers accepted below begin with the same fields, so copying this much is enough
  // for each of them.
  std::memcpy(header, info, sizeof *header);
  if (header->biSize != 40 && header->biSize != 108 && header->biSize != 124)
    return false;
  if (header->biPlanes != 1 || header->biBitCount != 24 || header->biCompression != BI_RGB)
    return false;
  // INT32_MIN is refused because negating it for a top-down DIB would overflow.
  if (header->biWidth < 1 || header->biHeight == 0 || header->biHeight == INT32_MIN)
    return false;
  layout->width = header->biWidth;
  layout->bottomUp = header->biHeight > 0;
  layout->height = layout->bottomUp ? header->biHeight : -header->biHeight;
  // Rows are padded to 4 bytes: width 3 is 72 bits, rounded up to 3 double words, so 12 bytes with
  // 3 of padding.
  layout->stride = (int64_t{layout->width} * 24 + 31) / 32 * 4;
  return true;
}

uint32_t RgbAt(const uint8_t *row, int64_t x) {
  const uint8_t *pixel = row + 3 * x;
  return uint32_t{pixel[2]} << 16 | uint32_t{pixel[1]} << 8 | pixel[0];
}

} // namespace

int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits,
                     LPBITMAPINFO lpbmi, UINT usage) {
  StandinTrace("GetDIBits");
  // Comes before the argument checks, so a call with bad arguments still counts towards the
  // countdown.
  if (StandinCallFails(StandinCall::GetDIBits))
    return 0;
  const Bitmap *bitmap = FindBitmap(hbm);
  BITMAPINFOHEADER header;
  DibLayout dib;
  // ReadDibLayout stands last, and getting past this test means that it has filled `dib`. The DC
  // only has to exist; its contents are not used.
  if (FindDc(hdc) == nullptr || bitmap == nullptr || bitmap->surface || lpvBits == nullptr ||
      usage != DIB_RGB_COLORS || !ReadDibLayout(lpbmi, &header, &dib))
    return 0;
  // Windows requires that the bitmap be selected into no DC.
  if (bitmap->stock || bitmap->selectedInto != nullptr)
    return 0;
  if (dib.width != bitmap->width || dib.height != bitmap->height)
    return 0;
  if (start >= static_cast<UINT>(dib.height))
    return 0;
  // The check above keeps the subtraction from wrapping. With 10 rows, start 8 and 5 lines asked
  // for, 2 are copied.
  const UINT rows = std::min<UINT>(cLines, static_cast<UINT>(dib.height) - start);
  uint8_t *bits = static_cast<uint8_t *>(lpvBits);
  for (UINT i = 0; i < rows; ++i) {
    const int32_t scan = static_cast<int32_t>(start + i);
    // Scan 0 of a bottom-up DIB is the bottom row, so in a bitmap 10 high scan 8 is y = 1.
    const int32_t y = dib.bottomUp ? bitmap->height - 1 - scan : scan;
    // Indexed by `i` and not by `scan`: the first line asked for lands at the start of the buffer,
    // whatever `start` is.
    uint8_t *row = bits + static_cast<int64_t>(i) * dib.stride;
    for (int32_t x = 0; x < dib.width; ++x) {
      const uint32_t rgb = ReadRgb(*bitmap, x, y);
      row[3 * x] = static_cast<uint8_t>(rgb);
      row[3 * x + 1] = static_cast<uint8_t>(rgb >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(rgb >> 16);
    }
  }
  return static_cast<int>(rows);
}

int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                             UINT StartScan, UINT cLines, const VOID *lpvBits,
                             const BITMAPINFO *lpbmi, UINT ColorUse) {
  StandinTrace("SetDIBitsToDevice");
  const Dc *dc = FindDc(hdc);
  StandinDibDraw draw{hdc,
                      dc != nullptr && dc->memory,
                      dc != nullptr ? dc->window : nullptr,
                      xDest,
                      yDest,
                      w,
                      h,
                      xSrc,
                      ySrc,
                      StartScan,
                      cLines,
                      lpvBits,
                      {},
                      {},
                      0};
  BITMAPINFOHEADER header;
  DibLayout dib;
  const bool readable = lpbmi != nullptr && ReadDibLayout(lpbmi, &header, &dib);
  // Copied even when the layout was rejected, so the record shows the header that was passed.
  if (lpbmi != nullptr)
    std::memcpy(&draw.header, lpbmi, sizeof draw.header);
  // The injector is asked first, so the call is counted whatever the arguments. It comes after the
  // header has been read because a failed call is recorded with it.
  if (StandinCallFails(StandinCall::SetDIBitsToDevice) || dc == nullptr || !readable ||
      lpvBits == nullptr || ColorUse != DIB_RGB_COLORS) {
    RecordDibDraw(std::move(draw));
    return 0;
  }

  // The scan lines passed: StartScan onwards, as many as lie in the DIB.
  const int64_t first = StartScan;
  const int64_t count = first >= dib.height ? 0 : std::min<int64_t>(cLines, dib.height - first);
  const uint8_t *bits = static_cast<const uint8_t *>(lpvBits);
  // Whole strides are copied, so the caller's buffer must include the padding of the last row too.
  // Above the limit only the record goes without rows; drawing continues.
  if (count * dib.stride <= kMaxRecordedRowBytes)
    draw.rows.assign(bits, bits + count * dib.stride);

  if (Bitmap *target = DrawTarget(*dc); target != nullptr && count > 0) {
    // Columns that lie both in the DIB and in the target.
    const int64_t dxBegin = std::max<int64_t>({0, -int64_t{xSrc}, -int64_t{xDest}});
    // `dx` counts from the left edge of the destination rectangle. With xDest -2, xSrc 0 and both
    // w and the DIB 10 wide, it runs from 2 to 9 and fills target columns 0 to 7. If nothing
    // overlaps, the end is not above the beginning and no column is drawn.
    const int64_t dxEnd =
        std::min<int64_t>({int64_t{w}, int64_t{dib.width} - xSrc, int64_t{target->width} - xDest});
    // Rows are clipped to the target alone here; the test on `scan` below keeps them within the
    // lines passed.
    const int64_t dyBegin = std::max<int64_t>(0, -int64_t{yDest});
    const int64_t dyEnd = std::min<int64_t>(int64_t{h}, int64_t{target->height} - yDest);
    for (int64_t dy = dyBegin; dy < dyEnd; ++dy) {
      // Bottom-up DIBs measure ySrc from the bottom row, top-down ones from the top row.
      const int64_t scan = dib.bottomUp ? int64_t{ySrc} + int64_t{h} - 1 - dy : int64_t{ySrc} + dy;
      // This lets a picture be sent in bands with the same rectangle. Bottom-up with ySrc 0 and h
      // 10, a band of scans 4 to 6 touches only dy 5 down to 3.
      if (scan < first || scan >= first + count)
        continue;
      // `bits` points at scan `first`, not at scan 0 of the DIB.
      const uint8_t *row = bits + (scan - first) * dib.stride;
      for (int64_t dx = dxBegin; dx < dxEnd; ++dx)
        WriteRgb(*target, static_cast<int32_t>(xDest + dx), static_cast<int32_t>(yDest + dy),
                 RgbAt(row, xSrc + dx));
    }
  }
  const int result = static_cast<int>(count);
  draw.result = result;
  RecordDibDraw(std::move(draw));
  return result;
}
