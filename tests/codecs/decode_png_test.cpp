#include "codecs/decode_png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <png.h>

#include "image/dib.h"
#include "tests/codecs/png_files.h"
#include "tests/support/blocks.h"
#include "tests/support/standin_test.h"

#if defined(__SANITIZE_ADDRESS__)
// The AddressSanitizer runtime's allocation hooks (its allocator_interface.h, which GCC does not
// install): called on every allocation and release.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*allocated)(const volatile void *,
                                                                           size_t),
                                                         void (*released)(const volatile void *));
#endif

namespace {

class DecodePngTest : public StandinTest {};

// The decoded block's pixels, rows bottom-up without padding; nothing for a null block.
std::optional<BgrPicture> Decode(const Bytes &file) {
  HGLOBAL block = DecodePngToDib(file.data(), file.size());
  if (block == nullptr)
    return std::nullopt;
  const BITMAPV4HEADER *header = static_cast<const BITMAPV4HEADER *>(GlobalLock(block));
  const int32_t width = header->bV4Width;
  const int32_t height = header->bV4Height;
  GlobalUnlock(block);
  BgrPicture picture{width, height, PixelBytes(block, width, height)};
  GlobalFree(block);
  return picture;
}

void ExpectSameAsLibpng(const PngKind &kind, uint32_t seed) {
  const Bytes file = WritePngWithLibpng(kind, seed);
  ASSERT_FALSE(file.empty()) << Describe(kind);
  const std::optional<BgrPicture> expected = ReadPngWithLibpng(file);
  ASSERT_TRUE(expected.has_value()) << Describe(kind);
  const std::optional<BgrPicture> decoded = Decode(file);
  ASSERT_TRUE(decoded.has_value()) << Describe(kind);
  EXPECT_EQ(decoded->width, expected->width) << Describe(kind);
  EXPECT_EQ(decoded->height, expected->height) << Describe(kind);
  if (decoded->bottomUpBgr == expected->bottomUpBgr)
    return;
  const auto [differs, _] = std::mismatch(decoded->bottomUpBgr.begin(), decoded->bottomUpBgr.end(),
                                          expected->bottomUpBgr.begin());
  const size_t at = static_cast<size_t>(differs - decoded->bottomUpBgr.begin());
  ADD_FAILURE() << Describe(kind) << ": first difference at pixel " << at / 3 % kind.width << ", "
                << kind.height - 1 - at / 3 / kind.width << " from the top";
}

struct ColourKind {
  int colorType;
  int bitDepth;
};
constexpr ColourKind kEveryColourKind[] = {{0, 1}, {0, 2},  {0, 4},  {0, 8}, {0, 16},
                                           {2, 8}, {2, 16}, {3, 1},  {3, 2}, {3, 4},
                                           {3, 8}, {4, 8},  {4, 16}, {6, 8}, {6, 16}};

// Every colour type and depth, plain and interlaced, each filter type alone and libpng's own
// choice among them, widths that end inside a byte and heights that leave interlace passes empty.
TEST_F(DecodePngTest, EveryKindDecodesAsLibpngReadsIt) {
  const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                         PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};
  const uint32_t widths[] = {1, 3, 5, 13, 64};
  const uint32_t heights[] = {1, 2, 9};
  uint32_t seed = 1;
  for (const ColourKind &colour : kEveryColourKind)
    for (bool interlaced : {false, true})
      for (int filter : filters)
        for (uint32_t width : widths)
          for (uint32_t height : heights)
            ExpectSameAsLibpng(PngKind{colour.colorType, colour.bitDepth, width, height, interlaced,
                                       filter, false},
                               seed++);
}

// Transparency chunks change nothing (the colours stay), and a picture split over many IDAT
// chunks, some of them cut inside a row, reads as one stream.
TEST_F(DecodePngTest, TransparencyAndManyImageDataChunks) {
  for (const ColourKind &colour : kEveryColourKind) {
    ExpectSameAsLibpng(
        PngKind{colour.colorType, colour.bitDepth, 37, 23, false, PNG_ALL_FILTERS, true}, 7);
    ExpectSameAsLibpng(
        PngKind{colour.colorType, colour.bitDepth, 301, 67, true, PNG_ALL_FILTERS, false, 97}, 8);
  }
}

// A 2 x 2 RGB file made by hand around the given zlib stream.
Bytes FileWithImageData(const Bytes &imageData, const Bytes &header = HeaderData(2, 2, 8, 2, 0)) {
  Bytes file = PngSignature();
  AppendChunk(file, "IHDR", header);
  AppendChunk(file, "IDAT", imageData);
  AppendChunk(file, "IEND", {});
  return file;
}

// Two rows: the top one with the Sub filter, the bottom one with Paeth.
const Bytes kTwoRows = {1, 10, 20, 30, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6};

TEST_F(DecodePngTest, HandMadeFileDecodes) {
  const std::optional<BgrPicture> decoded = Decode(FileWithImageData(Zlib(kTwoRows)));
  ASSERT_TRUE(decoded.has_value());
  // Top row (10, 20, 30), (11, 22, 33); below it Paeth takes the pixel above, then the left one:
  // (11, 22, 33), (15, 27, 39).
  const Bytes bottomUpBgr = {33, 22, 11, 39, 27, 15, 30, 20, 10, 33, 22, 11};
  EXPECT_EQ(decoded->bottomUpBgr, bottomUpBgr);
}

// Every prefix of a file and every byte of it changed: never a picture, never a bad read.
TEST_F(DecodePngTest, TruncatedOrChangedFilesGiveNull) {
  for (const PngKind &kind : {PngKind{2, 8, 9, 5, false, PNG_ALL_FILTERS, false, 40},
                              PngKind{3, 4, 11, 6, true, PNG_ALL_FILTERS, true}}) {
    const Bytes file = WritePngWithLibpng(kind, 3);
    ASSERT_TRUE(Decode(file).has_value()) << Describe(kind);
    for (size_t size = 0; size < file.size(); ++size)
      EXPECT_FALSE(Decode(Bytes(file.begin(), file.begin() + size)).has_value())
          << Describe(kind) << " cut to " << size << " bytes";
    for (size_t at = 0; at < file.size(); ++at) {
      Bytes changed = file;
      changed[at] ^= 0x10;
      EXPECT_FALSE(Decode(changed).has_value()) << Describe(kind) << " changed at " << at;
    }
  }
}

TEST_F(DecodePngTest, DamageBehindRightCrcsGivesNull) {
  Bytes badAdler = Zlib(kTwoRows);
  badAdler.back() ^= 1;
  Bytes badHeader = Zlib(kTwoRows);
  badHeader[0] = 0x79;
  Bytes badFilter = kTwoRows;
  badFilter[7] = 5;
  Bytes oneRow(kTwoRows.begin(), kTwoRows.begin() + 7);
  Bytes threeRows = kTwoRows;
  threeRows.insert(threeRows.end(), kTwoRows.begin(), kTwoRows.begin() + 7);
  const struct {
    const char *what;
    Bytes file;
  } cases[] = {
      {"Adler-32 wrong", FileWithImageData(badAdler)},
      {"zlib header wrong", FileWithImageData(badHeader)},
      {"filter type 5", FileWithImageData(Zlib(badFilter))},
      {"one row short", FileWithImageData(Zlib(oneRow))},
      {"a row too many", FileWithImageData(Zlib(threeRows))},
      {"no zlib stream", FileWithImageData({})},
      {"bit depth 4 for RGB", FileWithImageData(Zlib(kTwoRows), HeaderData(2, 2, 4, 2, 0))},
      {"colour type 5", FileWithImageData(Zlib(kTwoRows), HeaderData(2, 2, 8, 5, 0))},
      {"interlace method 2", FileWithImageData(Zlib(kTwoRows), HeaderData(2, 2, 8, 2, 2))},
      {"width 0", FileWithImageData(Zlib(kTwoRows), HeaderData(0, 2, 8, 2, 0))},
      {"height 2^31", FileWithImageData(Zlib(kTwoRows), HeaderData(2, 0x80000000u, 8, 2, 0))},
      {"palette image without palette",
       FileWithImageData(Zlib({0, 0, 0, 0}), HeaderData(2, 2, 8, 3, 0))},
  };
  for (const auto &c : cases)
    EXPECT_FALSE(Decode(c.file).has_value()) << c.what;
}

// Files whose chunks come in an order or a kind the format does not allow.
TEST_F(DecodePngTest, ChunkOrderAndUnknownChunks) {
  const Bytes stream = Zlib(kTwoRows);
  const Bytes half1(stream.begin(), stream.begin() + 5);
  const Bytes half2(stream.begin() + 5, stream.end());
  auto file = [](std::initializer_list<std::pair<const char *, Bytes>> chunks) {
    Bytes out = PngSignature();
    for (const auto &[type, data] : chunks)
      AppendChunk(out, type, data);
    return out;
  };
  const Bytes header = HeaderData(2, 2, 8, 2, 0);
  const struct {
    const char *what;
    Bytes file;
    bool decodes;
  } cases[] = {
      {"split stream", file({{"IHDR", header}, {"IDAT", half1}, {"IDAT", half2}, {"IEND", {}}}),
       true},
      {"unknown ancillary chunks",
       file({{"IHDR", header}, {"teXt", {1}}, {"IDAT", stream}, {"zzZz", {}}, {"IEND", {}}}), true},
      {"suggested palette of an RGB image",
       file({{"IHDR", header}, {"PLTE", {1, 2, 3}}, {"IDAT", stream}, {"IEND", {}}}), true},
      {"unknown critical chunk",
       file({{"IHDR", header}, {"CRIT", {}}, {"IDAT", stream}, {"IEND", {}}}), false},
      {"chunk type not letters",
       file({{"IHDR", header}, {"te1t", {}}, {"IDAT", stream}, {"IEND", {}}}), false},
      {"IDAT chunks apart",
       file({{"IHDR", header}, {"IDAT", half1}, {"teXt", {}}, {"IDAT", half2}, {"IEND", {}}}),
       false},
      {"header not first", file({{"teXt", {}}, {"IHDR", header}, {"IDAT", stream}, {"IEND", {}}}),
       false},
      {"second header", file({{"IHDR", header}, {"IHDR", header}, {"IDAT", stream}, {"IEND", {}}}),
       false},
      {"no IEND", file({{"IHDR", header}, {"IDAT", stream}}), false},
      {"no IDAT", file({{"IHDR", header}, {"IEND", {}}}), false},
      {"palette of a gray image",
       file({{"IHDR", HeaderData(2, 2, 8, 0, 0)},
             {"PLTE", {1, 2, 3}},
             {"IDAT", Zlib({0, 0, 0, 0, 0, 0})},
             {"IEND", {}}}),
       false},
      {"palette after IDAT",
       file({{"IHDR", HeaderData(2, 2, 8, 3, 0)},
             {"IDAT", Zlib({0, 0, 0, 0, 0, 0})},
             {"PLTE", {1, 2, 3}},
             {"IEND", {}}}),
       false},
      {"palette of 257 entries",
       file({{"IHDR", HeaderData(2, 2, 8, 3, 0)},
             {"PLTE", Bytes(771, 9)},
             {"IDAT", Zlib({0, 0, 0, 0, 0, 0})},
             {"IEND", {}}}),
       false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Decode(c.file).has_value(), c.decodes) << c.what;
}

#if defined(__SANITIZE_ADDRESS__)
std::atomic<size_t> largestAllocation{0};
void NoteAllocation(const volatile void *, size_t size) {
  size_t seen = largestAllocation.load();
  while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
  }
}
void NoteRelease(const volatile void *) {}
#endif

// A small file declaring a picture too large to hold, or far larger than its data could
// inflate to, fails without asking for the picture's memory; so does a complete file whose
// picture could not be held (a 30000 x 24000 block needs more than 2^31 bytes), before its
// 90 MB of rows are inflated.
TEST_F(DecodePngTest, DeclaredSizeBeyondWhatCanBeHeldFailsBeforeAllocating) {
#if defined(__SANITIZE_ADDRESS__)
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteRelease) != 0;
  ASSERT_TRUE(installed);
  const Bytes tinyStream = Zlib(Bytes(64, 0));
  const struct {
    const char *what;
    Bytes file;
  } cases[] = {
      {"60000 x 60000 RGB", FileWithImageData(tinyStream, HeaderData(60000, 60000, 8, 2, 0))},
      {"2^31-1 x 1 RGBA", FileWithImageData(tinyStream, HeaderData(INT32_MAX, 1, 8, 6, 0))},
      {"20000 x 20000 gray of 1 bit",
       FileWithImageData(tinyStream, HeaderData(20000, 20000, 1, 0, 0))},
      {"9000 x 9000 RGB, interlaced",
       FileWithImageData(tinyStream, HeaderData(9000, 9000, 8, 2, 1))},
  };
  for (const auto &c : cases) {
    ASSERT_LT(c.file.size(), 200u) << c.what;
    largestAllocation = 0;
    EXPECT_FALSE(Decode(c.file).has_value()) << c.what;
    EXPECT_LT(largestAllocation.load(), size_t{1} << 20) << c.what;
  }
  const Bytes whole = FileWithImageData(ZlibOfZeros(size_t{24000} * (1 + 30000 / 8)),
                                        HeaderData(30000, 24000, 1, 0, 0));
  largestAllocation = 0;
  EXPECT_FALSE(Decode(whole).has_value());
  EXPECT_LT(largestAllocation.load(), whole.size() + (size_t{1} << 20));
#else
  GTEST_SKIP() << "needs the AddressSanitizer's allocation hooks";
#endif
}

} // namespace
