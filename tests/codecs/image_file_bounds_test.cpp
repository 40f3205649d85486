// The bound on a reply of no declared size, from its file's first bytes: the picture the header
// declares at the format's widest layout and 64 MB, or 64 MB alone until the header is whole.
#include "codecs/image_file_bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using Head = std::vector<uint8_t>;

void PutBig32(Head *head, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    (*head)[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void PutLittle(Head *head, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    (*head)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

Head PngHead(uint32_t width, uint32_t height) {
  Head head = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  head.resize(33);
  PutBig32(&head, 16, width);
  PutBig32(&head, 20, height);
  return head;
}

// A BMP's file header and the start of an info header of `infoBytes` (12: the OS/2 one).
Head BmpHead(uint32_t infoBytes, int32_t width, int32_t height) {
  Head head(54, 0);
  head[0] = 'B';
  head[1] = 'M';
  PutLittle(&head, 14, infoBytes, 4);
  if (infoBytes == 12) {
    PutLittle(&head, 18, static_cast<uint32_t>(width), 2);
    PutLittle(&head, 20, static_cast<uint32_t>(height), 2);
  } else {
    PutLittle(&head, 18, static_cast<uint32_t>(width), 4);
    PutLittle(&head, 22, static_cast<uint32_t>(height), 4);
  }
  return head;
}

// SOI, an APP0 segment of `appBytes` bytes after its length, then a frame header (SOF `marker`).
Head JpegHead(uint8_t marker, uint16_t width, uint16_t height, uint16_t appBytes) {
  Head head = {0xff,
               0xd8,
               0xff,
               0xe0,
               static_cast<uint8_t>((appBytes + 2) >> 8),
               static_cast<uint8_t>(appBytes + 2)};
  head.resize(head.size() + appBytes, 0);
  const Head frame = {0xff,
                      marker,
                      0,
                      17,
                      8,
                      static_cast<uint8_t>(height >> 8),
                      static_cast<uint8_t>(height),
                      static_cast<uint8_t>(width >> 8),
                      static_cast<uint8_t>(width),
                      3};
  head.insert(head.end(), frame.begin(), frame.end());
  return head;
}

struct BoundCase {
  const char *name;
  Head head;
  size_t (*bound)(const uint8_t *, size_t);
  size_t expected;
};

TEST(ImageFileBounds, ThePictureItsHeaderDeclaresAtTheWidestLayoutAnd64Mb) {
  constexpr size_t kSlack = size_t{64} << 20;
  const BoundCase cases[] = {
      {"PNG 320 x 240", PngHead(320, 240), MostPngBytes, (320 * 8 + 1) * 240 + kSlack},
      {"PNG 1 x 60000", PngHead(1, 60000), MostPngBytes, 9 * 60000 + kSlack},
      {"PNG of the largest sides", PngHead(UINT32_MAX, UINT32_MAX), MostPngBytes, SIZE_MAX},
      {"BMP 40-byte header", BmpHead(40, 320, 240), MostBmpBytes, (320 * 4 + 4) * 240 + kSlack},
      {"BMP top-down", BmpHead(124, 7, -3), MostBmpBytes, (7 * 4 + 4) * 3 + kSlack},
      {"BMP 12-byte header", BmpHead(12, 640, 2), MostBmpBytes, (640 * 4 + 4) * 2 + kSlack},
      {"baseline JPEG after an APP0", JpegHead(0xc0, 320, 240, 14), MostJpegBytes,
       320 * 32 * 240 + kSlack},
      {"progressive JPEG after a long APP0", JpegHead(0xc2, 100, 50, 60000), MostJpegBytes,
       100 * 32 * 50 + kSlack},
  };
  for (const BoundCase &c : cases)
    EXPECT_EQ(c.bound(c.head.data(), c.head.size()), c.expected) << c.name;
}

TEST(ImageFileBounds, OnlyTheSlackUntilTheHeaderIsWholeOrWhenItIsNotTheFormats) {
  constexpr size_t kSlack = size_t{64} << 20;
  Head png = PngHead(320, 240);
  Head notPng = png;
  notPng[12] = 'i';
  Head bmp = BmpHead(40, 320, 240);
  Head notBmp = bmp;
  notBmp[1] = 'A';
  Head jpeg = JpegHead(0xc0, 320, 240, 14);
  // DHT (0xc4) is in the range of frame markers but is none.
  Head huffmanFirst = JpegHead(0xc4, 320, 240, 14);
  const BoundCase cases[] = {
      {"PNG cut in IHDR", Head(png.begin(), png.begin() + 23), MostPngBytes, kSlack},
      {"no IHDR first", notPng, MostPngBytes, kSlack},
      {"BMP cut in its height", Head(bmp.begin(), bmp.begin() + 25), MostBmpBytes, kSlack},
      {"no BM", notBmp, MostBmpBytes, kSlack},
      {"JPEG cut in its frame header", Head(jpeg.begin(), jpeg.end() - 2), MostJpegBytes, kSlack},
      {"JPEG with a table where the frame would be", huffmanFirst, MostJpegBytes, kSlack},
      {"nothing", Head{}, MostJpegBytes, kSlack},
  };
  for (const BoundCase &c : cases)
    EXPECT_EQ(c.bound(c.head.data(), c.head.size()), c.expected) << c.name;
}

// A file counted as it comes, its header in pieces of 7 bytes: held to the slack until the header
// is whole, then to the picture it declares (which is more), and refused one byte past that; a
// file of no bound is held to the limit alone.
TEST(ImageFileBounds, AFileCountedAsItComesIsHeldToItsHeadersBound) {
  constexpr size_t kSlack = size_t{64} << 20;
  const Head png = PngHead(10000, 10000);
  const size_t most = (size_t{10000} * 8 + 1) * 10000 + kSlack;
  BoundedFile file = StartBoundedFile(MostPngBytes, SIZE_MAX);
  for (size_t at = 0; at < png.size(); at += 7) {
    ASSERT_TRUE(CountFileBytes(file, png.data() + at, std::min<size_t>(7, png.size() - at)));
    EXPECT_EQ(file.mostBytes, at + 7 < 24 ? kSlack : most) << "after " << at + 7 << " bytes";
  }
  const Head zeros(1 << 20, 0);
  while (file.received + zeros.size() <= most)
    ASSERT_TRUE(CountFileBytes(file, zeros.data(), zeros.size()));
  EXPECT_TRUE(CountFileBytes(file, zeros.data(), most - file.received));
  EXPECT_FALSE(CountFileBytes(file, zeros.data(), 1));

  BoundedFile limited = StartBoundedFile(nullptr, 100);
  EXPECT_TRUE(CountFileBytes(limited, zeros.data(), 100));
  EXPECT_FALSE(CountFileBytes(limited, zeros.data(), 1));
}

} // namespace
