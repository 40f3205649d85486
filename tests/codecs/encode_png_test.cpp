#include "codecs/encode_png.h"

#include <gtest/gtest.h>

#include <random>

#include "image/dib.h"
#include "tests/codecs/png_files.h"
#include "tests/support/blocks.h"
#include "tests/support/standin_test.h"

namespace {

class EncodePngTest : public StandinTest {};

// A block of seeded noise, so that every sample differs from its left neighbour by anything;
// its row padding is noise too, which the file must not carry.
HGLOBAL NoiseBlock(int32_t width, int32_t height, uint32_t seed) {
  HGLOBAL block = AllocateDib(width, height);
  uint8_t *pixels = DibPixels(GlobalLock(block));
  std::mt19937 random(seed);
  for (size_t i = 0; i < size_t(DibStride(width)) * size_t(height); ++i)
    pixels[i] = static_cast<uint8_t>(random());
  GlobalUnlock(block);
  return block;
}

void ExpectRoundTrip(HGLOBAL block, int32_t width, int32_t height) {
  const Bytes file = EncodePngFromDib(DibPixels(GlobalLock(block)), width, height);
  GlobalUnlock(block);
  ASSERT_GT(file.size(), 33u) << width << " x " << height;
  // 8-bit RGB, deflate, the five filters, not interlaced.
  const Bytes header(file.begin() + 16, file.begin() + 29);
  EXPECT_EQ(header, HeaderData(uint32_t(width), uint32_t(height), 8, 2, 0))
      << width << " x " << height;
  // libpng checks every CRC and the zlib stream's Adler-32 as it reads.
  const std::optional<BgrPicture> read = ReadPngWithLibpng(file);
  ASSERT_TRUE(read.has_value()) << width << " x " << height;
  EXPECT_EQ(read->width, width);
  EXPECT_EQ(read->height, height);
  EXPECT_EQ(read->bottomUpBgr, PixelBytes(block, width, height)) << width << " x " << height;
}

TEST_F(EncodePngTest, LibpngReadsBackEveryPixel) {
  const struct {
    int32_t width, height;
  } sizes[] = {{1, 1}, {2, 3}, {3, 1}, {4, 2}, {5, 7}, {13, 4}, {640, 3}, {961, 541}};
  uint32_t seed = 1;
  for (const auto &size : sizes) {
    HGLOBAL noise = NoiseBlock(size.width, size.height, seed++);
    ExpectRoundTrip(noise, size.width, size.height);
    GlobalFree(noise);
    HGLOBAL pattern = PatternBlock(size.width, size.height);
    ExpectRoundTrip(pattern, size.width, size.height);
    GlobalFree(pattern);
  }
}

} // namespace
