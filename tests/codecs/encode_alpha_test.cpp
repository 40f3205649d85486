// The encoders' forms with alpha: the PNG file read back by libpng as 8-bit RGBA, the 32-bit BMP
// file's headers and pixels byte by byte, and both read back by the product's decoders, against
// the colour and alpha blocks they were made of, at widths of every row padding.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "codecs/decode_bmp.h"
#include "codecs/decode_png.h"
#include "codecs/encode_bmp.h"
#include "codecs/encode_png.h"
#include "image/dib.h"
#include "tests/codecs/png_files.h"
#include "tests/support/blocks.h"
#include "tests/support/standin_test.h"

namespace {

// A block of seeded noise, its row padding too, which no file may carry; an alpha block holds
// its noise in all three bytes of a pixel, the padding apart.
HGLOBAL NoiseBlock(int32_t width, int32_t height, uint32_t seed, bool alpha) {
  HGLOBAL block = AllocateDib(width, height);
  uint8_t *pixels = DibPixels(GlobalLock(block));
  std::mt19937 random(seed);
  const size_t stride = static_cast<size_t>(DibStride(width));
  for (size_t i = 0; i < stride * size_t(height); ++i)
    pixels[i] = static_cast<uint8_t>(random());
  if (alpha)
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        uint8_t *p = pixels + size_t(y) * stride + 3 * size_t(x);
        p[1] = p[2] = p[0];
      }
  GlobalUnlock(block);
  return block;
}

// Pixel (x, y) of a block, y counted from the bottom: blue, green, red, and the alpha block's.
struct Bgra {
  uint8_t b, g, r, a;
  bool operator==(const Bgra &) const = default;
};
Bgra PixelOf(HGLOBAL colour, HGLOBAL alpha, int32_t width, int32_t x, int32_t y) {
  const size_t at = size_t(y) * size_t(DibStride(width)) + 3 * size_t(x);
  const uint8_t *c = DibPixels(GlobalLock(colour)) + at;
  const uint8_t *a = DibPixels(GlobalLock(alpha)) + at;
  const Bgra pixel{c[0], c[1], c[2], a[0]};
  GlobalUnlock(alpha);
  GlobalUnlock(colour);
  return pixel;
}

uint32_t Little(const Bytes &file, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = value << 8 | file.at(at + size_t(i));
  return value;
}

class EncodeAlphaTest : public StandinTest {};

const struct {
  int32_t width, height;
} kSizes[] = {{1, 1}, {2, 3}, {3, 1}, {4, 2}, {5, 7}, {13, 4}, {640, 3}, {257, 129}};

TEST_F(EncodeAlphaTest, PngWithAlphaReadsBackAsEveryPixelsColourAndAlpha) {
  uint32_t seed = 10;
  for (const auto &size : kSizes) {
    HGLOBAL colour = NoiseBlock(size.width, size.height, seed++, false);
    HGLOBAL alpha = NoiseBlock(size.width, size.height, seed++, true);
    const Bytes file = EncodePngFromDib(DibPixels(GlobalLock(colour)), size.width, size.height,
                                        DibPixels(GlobalLock(alpha)));
    GlobalUnlock(alpha);
    GlobalUnlock(colour);
    ASSERT_GT(file.size(), 33u) << size.width << " x " << size.height;
    // 8-bit RGBA, deflate, the five filters, not interlaced.
    EXPECT_EQ(Bytes(file.begin() + 16, file.begin() + 29),
              HeaderData(uint32_t(size.width), uint32_t(size.height), 8, 6, 0))
        << size.width << " x " << size.height;
    // libpng checks every CRC and the zlib stream's Adler-32 as it reads.
    const std::optional<BgrPicture> read = ReadPngWithLibpng(file);
    const std::optional<BgrPicture> readAlpha = ReadPngAlphaWithLibpng(file);
    ASSERT_TRUE(read.has_value() && readAlpha.has_value()) << size.width << " x " << size.height;
    EXPECT_EQ(read->width, size.width);
    EXPECT_EQ(read->height, size.height);
    EXPECT_EQ(read->bottomUpBgr, PixelBytes(colour, size.width, size.height))
        << size.width << " x " << size.height;
    EXPECT_EQ(readAlpha->bottomUpBgr, PixelBytes(alpha, size.width, size.height))
        << size.width << " x " << size.height;
    GlobalFree(colour);
    GlobalFree(alpha);
  }
}

TEST_F(EncodeAlphaTest, BmpWithAlphaIsA32BitV5FileOfBitFieldsBottomUp) {
  uint32_t seed = 100;
  for (const auto &size : kSizes) {
    HGLOBAL colour = NoiseBlock(size.width, size.height, seed++, false);
    HGLOBAL alpha = NoiseBlock(size.width, size.height, seed++, true);
    const Bytes file = EncodeBmpWithAlpha(DibPixels(GlobalLock(colour)),
                                          DibPixels(GlobalLock(alpha)), size.width, size.height);
    GlobalUnlock(alpha);
    GlobalUnlock(colour);
    const size_t pixelBytes = 4 * size_t(size.width) * size_t(size.height);
    ASSERT_EQ(file.size(), 14 + 124 + pixelBytes);
    const struct {
      size_t at;
      int count;
      uint32_t value;
      const char *what;
    } fields[] = {
        {0, 2, 'B' | 'M' << 8, "signature"},
        {2, 4, uint32_t(file.size()), "file size"},
        {6, 4, 0, "reserved"},
        {10, 4, 138, "pixels' offset"},
        {14, 4, 124, "header size"},
        {18, 4, uint32_t(size.width), "width"},
        {22, 4, uint32_t(size.height), "height, positive: bottom-up"},
        {26, 2, 1, "planes"},
        {28, 2, 32, "bits per pixel"},
        {30, 4, 3, "BI_BITFIELDS"},
        {34, 4, uint32_t(pixelBytes), "image size"},
        {46, 4, 0, "colours used"},
        {54, 4, 0x00FF0000, "red mask"},
        {58, 4, 0x0000FF00, "green mask"},
        {62, 4, 0x000000FF, "blue mask"},
        {66, 4, 0xFF000000, "alpha mask"},
        {70, 4, 0x73524742, "colour space sRGB"},
        {122, 4, 4, "intent: pictures"},
        {126, 4, 0, "no profile"},
        {130, 4, 0, "no profile size"},
    };
    for (const auto &field : fields)
      EXPECT_EQ(Little(file, field.at, field.count), field.value)
          << field.what << ", " << size.width << " x " << size.height;
    for (int32_t y = 0; y < size.height; ++y)
      for (int32_t x = 0; x < size.width; ++x) {
        const uint8_t *bgra = &file[138 + (size_t(y) * size.width + x) * 4];
        ASSERT_EQ((Bgra{bgra[0], bgra[1], bgra[2], bgra[3]}),
                  PixelOf(colour, alpha, size.width, x, y))
            << size.width << " x " << size.height << " at " << x << ", " << y;
      }
    GlobalFree(colour);
    GlobalFree(alpha);
  }
}

TEST_F(EncodeAlphaTest, TheDecodersReadBothFilesBackWithTheirAlpha) {
  // What the Linux program serves, read by what it captures with: a result pasted into the next
  // run keeps colour and alpha to the byte.
  uint32_t seed = 1000;
  for (const auto &size : kSizes) {
    HGLOBAL colour = NoiseBlock(size.width, size.height, seed++, false);
    HGLOBAL alpha = NoiseBlock(size.width, size.height, seed++, true);
    const uint8_t *rows = DibPixels(GlobalLock(colour));
    const uint8_t *alphaRows = DibPixels(GlobalLock(alpha));
    const Bytes png = EncodePngFromDib(rows, size.width, size.height, alphaRows);
    const Bytes bmp = EncodeBmpWithAlpha(rows, alphaRows, size.width, size.height);
    GlobalUnlock(alpha);
    GlobalUnlock(colour);
    for (const bool isPng : {true, false}) {
      const char *what = isPng ? "PNG" : "BMP";
      HGLOBAL readAlpha = nullptr;
      HGLOBAL read = isPng ? DecodePngToDib(png.data(), png.size(), nullptr, &readAlpha)
                           : DecodeBmpToDib(bmp.data(), bmp.size(), nullptr, &readAlpha);
      ASSERT_NE(read, nullptr) << what << ", " << size.width << " x " << size.height;
      ASSERT_NE(readAlpha, nullptr) << what << ", " << size.width << " x " << size.height;
      for (int32_t y = 0; y < size.height; ++y)
        for (int32_t x = 0; x < size.width; ++x)
          ASSERT_EQ(PixelOf(read, readAlpha, size.width, x, y),
                    PixelOf(colour, alpha, size.width, x, y))
              << what << ", " << size.width << " x " << size.height << " at " << x << ", " << y;
      GlobalFree(read);
      GlobalFree(readAlpha);
    }
    GlobalFree(colour);
    GlobalFree(alpha);
  }
}

} // namespace
