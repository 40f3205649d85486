#include "codecs/encode_png.h"

#include <gtest/gtest.h>

#include <random>

#include "codecs/decode_png.h"
#include "image/dib.h"
#include "tests/codecs/png_files.h"
#include "tests/support/blocks.h"
#include "tests/support/standin_test.h"

namespace {

class EncodePngTest : public StandinTest {};

// What a picture holds, each meeting another part of the encoder: noise, which no code shrinks
// (stored blocks); the test pattern; a desktop of flat panels, rows repeated in bands, thin lines
// and shading (runs, rows equal to the one above, both filters); a photo of shading with noise
// (literals of every value, few repeats).
enum class Content { kNoise, kPattern, kDesktop, kPhoto };

uint8_t DesktopSample(int32_t x, int32_t y, int channel, uint32_t noise) {
  if ((y / 7) % 5 == 0)
    return static_cast<uint8_t>(x * (channel + 1) + y / 7); // shading along the row
  if (x % 97 == 3)
    return 0x30; // a thin vertical line
  if ((x / 40 + y / 30) % 3 == 0)
    return static_cast<uint8_t>(noise); // marks, repeated for every row of a band
  return static_cast<uint8_t>(0xE0 + channel * 8);
}

// A block of the content; its row padding is noise, which the file must not carry.
HGLOBAL ContentBlock(Content content, int32_t width, int32_t height, uint32_t seed) {
  if (content == Content::kPattern)
    return PatternBlock(width, height);
  HGLOBAL block = AllocateDib(width, height);
  uint8_t *pixels = DibPixels(GlobalLock(block));
  std::mt19937 random(seed);
  const size_t stride = size_t(DibStride(width));
  std::vector<uint32_t> bandNoise(size_t(width) * 3);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t *row = pixels + size_t(height - 1 - y) * stride;
    if (y % 30 == 0)
      for (uint32_t &n : bandNoise)
        n = random();
    for (size_t i = 0; i < stride; ++i) {
      const int32_t x = int32_t(i / 3);
      const int channel = int(i % 3);
      if (content == Content::kNoise || x >= width)
        row[i] = static_cast<uint8_t>(random());
      else if (content == Content::kDesktop)
        row[i] = DesktopSample(x, y, channel, bandNoise[i]);
      else
        row[i] = static_cast<uint8_t>(128 + (x + 2 * y) / 16 % 64 + int(random() % 9) - 4);
    }
  }
  GlobalUnlock(block);
  return block;
}

const char *Name(Content content) {
  switch (content) {
  case Content::kNoise:
    return "noise";
  case Content::kPattern:
    return "pattern";
  case Content::kDesktop:
    return "desktop";
  case Content::kPhoto:
    return "photo";
  }
  return "";
}

void ExpectRoundTrip(Content content, int32_t width, int32_t height, uint32_t seed) {
  const std::string what =
      std::string(Name(content)) + " " + std::to_string(width) + " x " + std::to_string(height);
  HGLOBAL block = ContentBlock(content, width, height, seed);
  const Bytes file = EncodePngFromDib(DibPixels(GlobalLock(block)), width, height);
  GlobalUnlock(block);
  ASSERT_GT(file.size(), 33u) << what;
  // 8-bit RGB, deflate, the five filters, not interlaced.
  const Bytes header(file.begin() + 16, file.begin() + 29);
  EXPECT_EQ(header, HeaderData(uint32_t(width), uint32_t(height), 8, 2, 0)) << what;
  const Bytes pixels = PixelBytes(block, width, height);
  // libpng checks every CRC and the zlib stream's Adler-32 as it reads.
  const std::optional<BgrPicture> read = ReadPngWithLibpng(file);
  ASSERT_TRUE(read.has_value()) << what;
  EXPECT_EQ(read->width, width) << what;
  EXPECT_EQ(read->height, height) << what;
  EXPECT_TRUE(read->bottomUpBgr == pixels) << what << ": libpng reads other pixels";
  HGLOBAL decoded = DecodePngToDib(file.data(), file.size());
  ASSERT_NE(decoded, nullptr) << what;
  EXPECT_TRUE(PixelBytes(decoded, width, height) == pixels) << what << ": the decoder differs";
  GlobalFree(decoded);
  GlobalFree(block);
}

// The rows are deflated in segments of whole rows of about 128 KB, side by side on threads:
// sizes at a segment's ends (a 4000-pixel row is 12001 bytes, 10 rows a segment; a 1-pixel row
// 4 bytes, 32768 rows), rows that are a segment each or longer, rows just within and beyond the
// 32 KB a match can reach back, odd widths, and the largest results.
TEST_F(EncodePngTest, LibpngAndTheDecoderReadBackEveryPixel) {
  const struct {
    int32_t width, height;
  } sizes[] = {{1, 1},     {2, 3},     {3, 1},     {4, 2},     {5, 7},      {13, 4},    {640, 3},
               {961, 541}, {4000, 10}, {4000, 11}, {4000, 21}, {1, 32768},  {1, 32769}, {3, 10923},
               {10922, 4}, {10923, 4}, {43690, 3}, {43691, 2}, {1999, 1001}};
  uint32_t seed = 1;
  for (const auto &size : sizes)
    for (Content content : {Content::kNoise, Content::kPattern, Content::kDesktop, Content::kPhoto})
      ExpectRoundTrip(content, size.width, size.height, seed++);
}

TEST_F(EncodePngTest, LargestResultsReadBack) {
  ExpectRoundTrip(Content::kDesktop, 4000, 4000, 7);
  ExpectRoundTrip(Content::kPhoto, 3999, 3001, 8);
  ExpectRoundTrip(Content::kNoise, 4000, 3000, 9);
}

// Segments are cut by size alone, whatever the threads do: the same block makes the same file.
TEST_F(EncodePngTest, SameFileEveryTime) {
  HGLOBAL block = ContentBlock(Content::kPhoto, 2001, 1500, 3);
  const uint8_t *rows = DibPixels(GlobalLock(block));
  const Bytes first = EncodePngFromDib(rows, 2001, 1500);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(EncodePngFromDib(rows, 2001, 1500) == first);
  GlobalUnlock(block);
  GlobalFree(block);
}

} // namespace
