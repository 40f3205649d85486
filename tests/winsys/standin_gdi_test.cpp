// The stand-in GDI behaviours that the clipboard and preview tests rely on to show faults.
#include <cstring>

#include "image/dib.h"
#include "tests/winsys/winsys_fixture.h"

namespace {

class StandinGdiTest : public WinsysTest {};

HWND SomeWindow() {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5000));
}

TEST_F(StandinGdiTest, WindowDrawsAreClippedToTheScreenAndRecorded) {
  StandinSetScreenSize(4, 3);
  HGLOBAL block = AllocateDib(2, 2);
  void *locked = GlobalLock(block);
  uint8_t *pixels = DibPixels(locked);
  // Bottom row: blue, green; top row: red, white.
  const uint8_t bottom[6] = {255, 0, 0, 0, 255, 0};
  const uint8_t top[6] = {0, 0, 255, 255, 255, 255};
  std::memcpy(pixels, bottom, 6);
  std::memcpy(pixels + DibStride(2), top, 6);

  HDC dc = GetDC(SomeWindow());
  const RECT all{0, 0, 4, 3};
  EXPECT_EQ(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 1);
  // Half off the left edge: only the right column lands, at x = 0.
  EXPECT_EQ(SetDIBitsToDevice(dc, -1, 1, 2, 2, 0, 0, 0, 2, pixels,
                              static_cast<const BITMAPINFO *>(locked), DIB_RGB_COLORS),
            2);
  GlobalUnlock(block);
  EXPECT_EQ(ReleaseDC(SomeWindow(), dc), 1);

  HBITMAP surface = StandinWindowSurface(SomeWindow());
  EXPECT_EQ(StandinBitmapPixel(surface, 0, 1), 0xFFFFFFu);
  EXPECT_EQ(StandinBitmapPixel(surface, 0, 2), 0x00FF00u);
  EXPECT_EQ(StandinBitmapPixel(surface, 1, 1), 0u);
  EXPECT_EQ(StandinBitmapPixel(surface, 0, 0), 0u);
  // Another window's surface is untouched.
  EXPECT_EQ(StandinBitmapPixel(StandinWindowSurface(nullptr), 0, 1), 0xCDCDCDu);

  ASSERT_EQ(StandinDibDraws().size(), 1u);
  const StandinDibDraw &draw = StandinDibDraws()[0];
  EXPECT_EQ(draw.window, SomeWindow());
  EXPECT_FALSE(draw.memoryDc);
  EXPECT_EQ(draw.x, -1);
  EXPECT_EQ(draw.y, 1);
  ASSERT_EQ(draw.rows.size(), static_cast<std::size_t>(2 * DibStride(2)));
  EXPECT_EQ(std::memcmp(draw.rows.data() + DibStride(2), top, 6), 0);
  ASSERT_EQ(StandinFills().size(), 1u);
  EXPECT_EQ(StandinFills()[0].rect.right, 4);
  EXPECT_EQ(StandinLiveDcCount(), 0);
}

TEST_F(StandinGdiTest, MemoryDcsKeepWindowsSelectionRules) {
  StandinSetScreenDepth(24);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // A bitmap compatible with a fresh memory DC is monochrome, like its default bitmap.
  HBITMAP mono = CreateCompatibleBitmap(memory, 4, 4);
  EXPECT_EQ(StandinDescribeBitmap(mono).depth, 1);
  HBITMAP colour = CreateCompatibleBitmap(screen, 4, 4);
  EXPECT_EQ(StandinDescribeBitmap(colour).depth, 24);
  // A 32-bit bitmap does not fit a 24-bit screen's memory DC.
  EXPECT_EQ(SelectObject(memory, StandinCreateBitmap(2, 2, 32)), nullptr);

  HGDIOBJ displaced = SelectObject(memory, colour);
  ASSERT_NE(displaced, nullptr);
  EXPECT_EQ(StandinDescribeBitmap(displaced).depth, 1);
  EXPECT_EQ(StandinSelectedBitmapCount(), 1);
  // Selected bitmaps can be neither read nor deleted, nor selected into a second DC.
  HDC other = CreateCompatibleDC(screen);
  EXPECT_EQ(SelectObject(other, colour), nullptr);
  EXPECT_FALSE(DeleteObject(colour));
  uint8_t header[kDibHeaderBytes] = {};
  BITMAPINFOHEADER *info = reinterpret_cast<BITMAPINFOHEADER *>(header);
  info->biSize = sizeof(BITMAPINFOHEADER);
  info->biWidth = 4;
  info->biHeight = 4;
  info->biPlanes = 1;
  info->biBitCount = 24;
  uint8_t bits[4 * 12];
  EXPECT_EQ(
      GetDIBits(screen, colour, 0, 4, bits, reinterpret_cast<BITMAPINFO *>(header), DIB_RGB_COLORS),
      0);

  EXPECT_EQ(SelectObject(memory, displaced), colour);
  EXPECT_EQ(StandinSelectedBitmapCount(), 0);
  EXPECT_EQ(
      GetDIBits(screen, colour, 0, 4, bits, reinterpret_cast<BITMAPINFO *>(header), DIB_RGB_COLORS),
      4);
  // A screen DC is given back with ReleaseDC only, a memory DC with DeleteDC only.
  EXPECT_FALSE(DeleteDC(screen));
  EXPECT_EQ(ReleaseDC(nullptr, memory), 0);
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(StandinLiveDcCount(), 0);
  EXPECT_TRUE(DeleteObject(colour));
  EXPECT_FALSE(StandinDescribeBitmap(colour).exists);
}

TEST_F(StandinGdiTest, GetDIBitsWritesTopDownRowsForANegativeHeightAndNoPadding) {
  HBITMAP bitmap = StandinCreateBitmap(1, 2, 24, {0x010203, 0x040506});
  HDC screen = GetDC(nullptr);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = 1;
  header.biHeight = -2;
  header.biPlanes = 1;
  header.biBitCount = 24;
  uint8_t bits[8];
  std::memset(bits, 0xAA, sizeof bits);
  EXPECT_EQ(GetDIBits(screen, bitmap, 0, 2, bits, reinterpret_cast<BITMAPINFO *>(&header),
                      DIB_RGB_COLORS),
            2);
  const uint8_t expected[8] = {3, 2, 1, 0xAA, 6, 5, 4, 0xAA};
  EXPECT_EQ(std::memcmp(bits, expected, sizeof bits), 0);
  ReleaseDC(nullptr, screen);
}

} // namespace
