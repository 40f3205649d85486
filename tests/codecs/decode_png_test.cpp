#include "codecs/background_decode.h"
#include "codecs/decode_png.h"
#include "codecs/image_decoders.h"
#include "codecs/png_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <png.h>

#include "image/dib.h"
#include "standin/memory_control.h"
#include "tests/codecs/allocation_hooks.h"
#include "tests/codecs/png_files.h"
#include "tests/support/blocks.h"
#include "tests/support/standin_test.h"

namespace {

class DecodePngTest : public StandinTest {};

// A block's pixels, rows bottom-up without padding; the block is freed.
BgrPicture TakePicture(HGLOBAL block) {
  const BITMAPV4HEADER *header = static_cast<const BITMAPV4HEADER *>(GlobalLock(block));
  const int32_t width = header->bV4Width;
  const int32_t height = header->bV4Height;
  GlobalUnlock(block);
  BgrPicture picture{width, height, PixelBytes(block, width, height)};
  GlobalFree(block);
  return picture;
}

// The decoded block's pixels; nothing for a null block.
std::optional<BgrPicture> Decode(const Bytes &file) {
  HGLOBAL block = DecodePngToDib(file.data(), file.size());
  if (block == nullptr)
    return std::nullopt;
  return TakePicture(block);
}

// Everything a decode with both out-parameters gives.
struct Decoded {
  DecodeFailure failure;
  std::optional<BgrPicture> picture;
  std::optional<BgrPicture> alpha;
};

Decoded DecodeWithAlpha(const Bytes &file) {
  Decoded decoded{DecodeFailure::kNotThisFormat, std::nullopt, std::nullopt};
  HGLOBAL alpha = reinterpret_cast<HGLOBAL>(1);
  HGLOBAL block = DecodePngToDib(file.data(), file.size(), &decoded.failure, &alpha);
  if (block != nullptr)
    decoded.picture = TakePicture(block);
  if (alpha != nullptr)
    decoded.alpha = TakePicture(alpha);
  return decoded;
}

// Why a file is refused; kNone when it decodes. Either way no block is left behind, and a refused
// file gives neither block.
DecodeFailure FailureOf(const Bytes &file) {
  const Decoded decoded = DecodeWithAlpha(file);
  EXPECT_EQ(StandinLiveBlockCount(), 0);
  EXPECT_EQ(decoded.picture.has_value(), decoded.failure == DecodeFailure::kNone)
      << DecodeFailureName(decoded.failure);
  if (decoded.failure != DecodeFailure::kNone) {
    EXPECT_FALSE(decoded.alpha.has_value());
  }
  return decoded.failure;
}

// Where two pictures first differ, as a message.
std::string FirstDifference(const BgrPicture &got, const BgrPicture &want) {
  if (got.width != want.width || got.height != want.height)
    return "sizes differ";
  const auto [differs, _] =
      std::mismatch(got.bottomUpBgr.begin(), got.bottomUpBgr.end(), want.bottomUpBgr.begin());
  const size_t at = static_cast<size_t>(differs - got.bottomUpBgr.begin());
  return "first difference at pixel " + std::to_string(at / 3 % size_t(got.width)) + ", " +
         std::to_string(size_t(got.height) - 1 - at / 3 / size_t(got.width)) + " from the top";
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
  if (decoded->bottomUpBgr != expected->bottomUpBgr)
    ADD_FAILURE() << Describe(kind) << ": " << FirstDifference(*decoded, *expected);

  // Asked for alpha, the same colours, and the alpha libpng reads when the file has any.
  const Decoded withAlpha = DecodeWithAlpha(file);
  ASSERT_EQ(withAlpha.failure, DecodeFailure::kNone) << Describe(kind);
  EXPECT_EQ(withAlpha.picture->bottomUpBgr, decoded->bottomUpBgr) << Describe(kind);
  const std::optional<BgrPicture> expectedAlpha = ReadPngAlphaWithLibpng(file);
  const bool hasAlpha = kind.colorType == 4 || kind.colorType == 6 || kind.transparency;
  ASSERT_EQ(expectedAlpha.has_value(), hasAlpha) << Describe(kind);
  ASSERT_EQ(withAlpha.alpha.has_value(), hasAlpha) << Describe(kind);
  if (hasAlpha && withAlpha.alpha->bottomUpBgr != expectedAlpha->bottomUpBgr)
    ADD_FAILURE() << Describe(kind)
                  << ", alpha: " << FirstDifference(*withAlpha.alpha, *expectedAlpha);
  EXPECT_EQ(StandinLiveBlockCount(), 0);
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

// The variants of the PngSuite conformance suite, made by libpng here (the suite itself is not
// packaged for this system): every colour type and bit depth, plain and Adam7, at every size from
// 1 x 1 to 40 x 40 (the suite's s01 to s40), each filter type in turn and libpng's own choice, with
// a tRNS chunk on every other size where the colour type takes one; colours and alpha exactly as
// libpng reads them.
TEST_F(DecodePngTest, PngSuiteVariantsDecodeAsLibpngReadsThem) {
  const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                         PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};
  uint32_t seed = 1000;
  for (const ColourKind &colour : kEveryColourKind)
    for (bool interlaced : {false, true})
      for (uint32_t size = 1; size <= 40; ++size) {
        const bool transparency = size % 2 == 1 && colour.colorType != 4 && colour.colorType != 6;
        ExpectSameAsLibpng(PngKind{colour.colorType, colour.bitDepth, size, size, interlaced,
                                   filters[size % 6], transparency},
                           seed++);
      }
}

// Transparency chunks leave the colours as they are and give the alpha libpng reads, plain and
// interlaced; a picture split over many IDAT chunks, some of them cut inside a row, reads as one
// stream.
TEST_F(DecodePngTest, TransparencyAndManyImageDataChunks) {
  for (const ColourKind &colour : kEveryColourKind) {
    for (bool interlaced : {false, true})
      ExpectSameAsLibpng(
          PngKind{colour.colorType, colour.bitDepth, 37, 23, interlaced, PNG_ALL_FILTERS, true}, 7);
    ExpectSameAsLibpng(
        PngKind{colour.colorType, colour.bitDepth, 301, 67, true, PNG_ALL_FILTERS, false, 97}, 8);
  }
}

// A file of the given chunks, in order, each with its right CRC.
Bytes FileOfChunks(std::initializer_list<std::pair<const char *, Bytes>> chunks) {
  Bytes out = PngSignature();
  for (const auto &[type, data] : chunks)
    AppendChunk(out, type, data);
  return out;
}

// A 2 x 2 RGB file made by hand around the given zlib stream.
Bytes FileWithImageData(const Bytes &imageData, const Bytes &header = HeaderData(2, 2, 8, 2, 0)) {
  return FileOfChunks({{"IHDR", header}, {"IDAT", imageData}, {"IEND", {}}});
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
  EXPECT_EQ(FailureOf(FileWithImageData(Zlib(kTwoRows))), DecodeFailure::kNone);
}

// Every prefix of a file is refused as cut short, and every byte of it changed is refused: the
// signature's as not a PNG file, the others as cut short or corrupt. Never a picture, never a bad
// read.
TEST_F(DecodePngTest, TruncatedOrChangedFilesAreRefused) {
  for (const PngKind &kind : {PngKind{2, 8, 9, 5, false, PNG_ALL_FILTERS, false, 40},
                              PngKind{3, 4, 11, 6, true, PNG_ALL_FILTERS, true}}) {
    const Bytes file = WritePngWithLibpng(kind, 3);
    ASSERT_EQ(FailureOf(file), DecodeFailure::kNone) << Describe(kind);
    for (size_t size = 0; size < file.size(); ++size)
      EXPECT_EQ(FailureOf(Bytes(file.begin(), file.begin() + static_cast<long>(size))),
                DecodeFailure::kTruncated)
          << Describe(kind) << " cut to " << size << " bytes";
    for (size_t at = 0; at < file.size(); ++at) {
      Bytes changed = file;
      changed[at] ^= 0x10;
      const DecodeFailure failure = FailureOf(changed);
      if (at < 8)
        EXPECT_EQ(failure, DecodeFailure::kNotThisFormat) << Describe(kind) << " changed at " << at;
      else
        EXPECT_TRUE(failure == DecodeFailure::kCorrupt || failure == DecodeFailure::kTruncated)
            << Describe(kind) << " changed at " << at << ": " << DecodeFailureName(failure);
    }
  }
}

struct RefusedFile {
  const char *what;
  Bytes file;
  DecodeFailure failure;
};

// Each file refused for its reason; the ones that decode give the colours libpng reads.
void ExpectRefusals(const std::vector<RefusedFile> &cases) {
  for (const RefusedFile &c : cases) {
    EXPECT_EQ(FailureOf(c.file), c.failure) << c.what;
    if (c.failure != DecodeFailure::kNone)
      continue;
    const std::optional<BgrPicture> decoded = Decode(c.file);
    const std::optional<BgrPicture> expected = ReadPngWithLibpng(c.file);
    ASSERT_TRUE(decoded.has_value() && expected.has_value()) << c.what;
    EXPECT_EQ(decoded->bottomUpBgr, expected->bottomUpBgr) << c.what;
  }
}

// Damage that every chunk's CRC hides: in the zlib stream, the rows, or the header. Each header
// case comes with a stream of exactly the length its header would give, so that only the header's
// own check can refuse it.
TEST_F(DecodePngTest, DamageBehindRightCrcsIsRefused) {
  Bytes badAdler = Zlib(kTwoRows);
  badAdler.back() ^= 1;
  Bytes badHeader = Zlib(kTwoRows);
  badHeader[0] = 0x79;
  Bytes badFilter = kTwoRows;
  badFilter[7] = 5;
  Bytes oneRow(kTwoRows.begin(), kTwoRows.begin() + 7);
  Bytes threeRows = kTwoRows;
  threeRows.insert(threeRows.end(), kTwoRows.begin(), kTwoRows.begin() + 7);
  ExpectRefusals({
      {"Adler-32 wrong", FileWithImageData(badAdler), DecodeFailure::kCorrupt},
      {"zlib header wrong", FileWithImageData(badHeader), DecodeFailure::kCorrupt},
      {"filter type 5", FileWithImageData(Zlib(badFilter)), DecodeFailure::kCorrupt},
      {"one row short", FileWithImageData(Zlib(oneRow)), DecodeFailure::kCorrupt},
      {"a row too many", FileWithImageData(Zlib(threeRows)), DecodeFailure::kCorrupt},
      {"Adler-32 cut off", FileWithImageData(Bytes(badAdler.begin(), badAdler.end() - 4)),
       DecodeFailure::kCorrupt},
      // Fourteen bytes of rows cannot come out of no stream at all.
      {"no zlib stream", FileWithImageData({}), DecodeFailure::kTooLarge},
      // Read as not interlaced, the two rows would decode.
      {"interlace method 2", FileWithImageData(Zlib(kTwoRows), HeaderData(2, 2, 8, 2, 2)),
       DecodeFailure::kUnsupported},
      {"width 0", FileWithImageData(Zlib({0, 0}), HeaderData(0, 2, 8, 2, 0)),
       DecodeFailure::kCorrupt},
      {"height 0", FileWithImageData(Zlib({}), HeaderData(2, 0, 8, 2, 0)), DecodeFailure::kCorrupt},
      {"height 2^31", FileWithImageData(Zlib(kTwoRows), HeaderData(2, 0x80000000u, 8, 2, 0)),
       DecodeFailure::kCorrupt},
      {"palette image without palette",
       FileWithImageData(Zlib(Bytes(6, 0)), HeaderData(2, 2, 8, 3, 0)), DecodeFailure::kCorrupt},
  });
  Bytes methods[2] = {HeaderData(2, 2, 8, 2, 0), HeaderData(2, 2, 8, 2, 0)};
  methods[0][10] = 1;
  methods[1][11] = 1;
  ExpectRefusals({
      {"compression method 1", FileWithImageData(Zlib(kTwoRows), methods[0]),
       DecodeFailure::kUnsupported},
      {"filter method 1", FileWithImageData(Zlib(kTwoRows), methods[1]),
       DecodeFailure::kUnsupported},
  });
}

// Every colour type and bit depth pair outside PNG's table 11.1 (ISO/IEC 15948), each 3 x 2 with a
// stream of the length one sample a pixel (or the type's channels) of that depth would take, and a
// palette for colour type 3: the pair alone refuses it.
TEST_F(DecodePngTest, InvalidColourTypeAndBitDepthPairsAreRefused) {
  const int depths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 16, 24, 32};
  for (int colorType = 0; colorType <= 8; ++colorType)
    for (int depth : depths) {
      const bool valid = std::any_of(
          std::begin(kEveryColourKind), std::end(kEveryColourKind),
          [&](const ColourKind &k) { return k.colorType == colorType && k.bitDepth == depth; });
      if (valid)
        continue;
      const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
      const size_t rowBytes = (size_t{3} * size_t(channels) * size_t(depth) + 7) / 8;
      const Bytes header = HeaderData(3, 2, depth, colorType, 0);
      const Bytes stream = Zlib(Bytes(2 * (1 + rowBytes), 0));
      const Bytes file =
          colorType == 3
              ? FileOfChunks(
                    {{"IHDR", header}, {"PLTE", Bytes(6, 7)}, {"IDAT", stream}, {"IEND", {}}})
              : FileOfChunks({{"IHDR", header}, {"IDAT", stream}, {"IEND", {}}});
      EXPECT_EQ(FailureOf(file), DecodeFailure::kCorrupt)
          << "colour type " << colorType << ", bit depth " << depth;
    }
}

// Pictures large enough to be inflated on a thread of their own are refused as the small ones
// are, wherever in them the damage is, and leave no block behind.
TEST_F(DecodePngTest, DamageInPicturesInflatedOnTheirOwnThreadIsRefused) {
  constexpr uint32_t kWidth = 1000;
  constexpr uint32_t kHeight = 600;
  const size_t rowSize = 1 + 3 * kWidth;
  Bytes rows(rowSize * kHeight);
  for (size_t i = 0; i < rows.size(); ++i)
    rows[i] = i % rowSize == 0 ? uint8_t{kPngFilterPaeth} : static_cast<uint8_t>(i * 7);
  const Bytes header = HeaderData(kWidth, kHeight, 8, 2, 0);
  ASSERT_EQ(FailureOf(FileWithImageData(Zlib(rows), header)), DecodeFailure::kNone);
  Bytes lateBadFilter = rows;
  lateBadFilter[rowSize * (kHeight - 3)] = 5;
  Bytes earlyBadFilter = rows;
  earlyBadFilter[rowSize * 2] = 7;
  Bytes badAdler = Zlib(rows);
  badAdler.back() ^= 1;
  ExpectRefusals({
      {"filter type 5 three rows from the end", FileWithImageData(Zlib(lateBadFilter), header),
       DecodeFailure::kCorrupt},
      {"filter type 7 in the third row", FileWithImageData(Zlib(earlyBadFilter), header),
       DecodeFailure::kCorrupt},
      {"one row short", FileWithImageData(Zlib(Bytes(rows.begin(), rows.end() - rowSize)), header),
       DecodeFailure::kCorrupt},
      {"a byte too many",
       FileWithImageData(Zlib([&] {
                           Bytes more = rows;
                           more.push_back(0);
                           return more;
                         }()),
                         header),
       DecodeFailure::kCorrupt},
      {"Adler-32 wrong", FileWithImageData(badAdler, header), DecodeFailure::kCorrupt},
      {"stream cut in the middle",
       FileWithImageData(Bytes(badAdler.begin(), badAdler.begin() + badAdler.size() / 2), header),
       DecodeFailure::kCorrupt},
  });
}

// Files whose chunks come in an order or a kind the format does not allow, and ones that are
// allowed; every stream is of the right length, so the order alone decides.
TEST_F(DecodePngTest, ChunkOrderAndUnknownChunks) {
  const Bytes stream = Zlib(kTwoRows);
  const Bytes half1(stream.begin(), stream.begin() + 5);
  const Bytes half2(stream.begin() + 5, stream.end());
  const Bytes header = HeaderData(2, 2, 8, 2, 0);
  const Bytes paletteHeader = HeaderData(2, 2, 8, 3, 0);
  const Bytes indices = Zlib(Bytes(6, 0));
  const auto file = FileOfChunks;
  ExpectRefusals({
      {"split stream", file({{"IHDR", header}, {"IDAT", half1}, {"IDAT", half2}, {"IEND", {}}}),
       DecodeFailure::kNone},
      {"empty IDAT chunks around the stream's pieces",
       file({{"IHDR", header},
             {"IDAT", {}},
             {"IDAT", half1},
             {"IDAT", {}},
             {"IDAT", half2},
             {"IDAT", {}},
             {"IEND", {}}}),
       DecodeFailure::kNone},
      // libpng passes over data after the stream's end with a warning.
      {"data after the stream's end",
       file({{"IHDR", header}, {"IDAT", stream}, {"IDAT", {1, 2, 3}}, {"IEND", {}}}),
       DecodeFailure::kNone},
      {"unknown ancillary chunks",
       file({{"IHDR", header}, {"teXt", {1}}, {"IDAT", stream}, {"zzZz", {}}, {"IEND", {}}}),
       DecodeFailure::kNone},
      {"suggested palette of an RGB image",
       file({{"IHDR", header}, {"PLTE", {1, 2, 3}}, {"IDAT", stream}, {"IEND", {}}}),
       DecodeFailure::kNone},
      {"palette image",
       file({{"IHDR", paletteHeader}, {"PLTE", {1, 2, 3}}, {"IDAT", indices}, {"IEND", {}}}),
       DecodeFailure::kNone},
      {"unknown critical chunk",
       file({{"IHDR", header}, {"CRIT", {}}, {"IDAT", stream}, {"IEND", {}}}),
       DecodeFailure::kUnsupported},
      {"chunk type not letters",
       file({{"IHDR", header}, {"te1t", {}}, {"IDAT", stream}, {"IEND", {}}}),
       DecodeFailure::kCorrupt},
      {"IDAT chunks apart",
       file({{"IHDR", header}, {"IDAT", half1}, {"teXt", {}}, {"IDAT", half2}, {"IEND", {}}}),
       DecodeFailure::kCorrupt},
      {"header not first", file({{"teXt", {}}, {"IHDR", header}, {"IDAT", stream}, {"IEND", {}}}),
       DecodeFailure::kCorrupt},
      {"second header", file({{"IHDR", header}, {"IHDR", header}, {"IDAT", stream}, {"IEND", {}}}),
       DecodeFailure::kCorrupt},
      {"header of 14 bytes",
       file({{"IHDR",
              [&] {
                Bytes h = header;
                h.push_back(0);
                return h;
              }()},
             {"IDAT", stream},
             {"IEND", {}}}),
       DecodeFailure::kCorrupt},
      {"no IEND", file({{"IHDR", header}, {"IDAT", stream}}), DecodeFailure::kTruncated},
      {"no IDAT", file({{"IHDR", header}, {"IEND", {}}}), DecodeFailure::kCorrupt},
      {"palette of a grey image",
       file({{"IHDR", HeaderData(2, 2, 8, 0, 0)},
             {"PLTE", {1, 2, 3}},
             {"IDAT", Zlib({0, 0, 0, 0, 0, 0})},
             {"IEND", {}}}),
       DecodeFailure::kCorrupt},
      // An RGB image may have a palette, but only before its image data: only that order refuses
      // this one.
      {"palette after IDAT",
       file({{"IHDR", header}, {"IDAT", stream}, {"PLTE", {1, 2, 3}}, {"IEND", {}}}),
       DecodeFailure::kCorrupt},
      {"second palette",
       file({{"IHDR", paletteHeader},
             {"PLTE", {1, 2, 3}},
             {"PLTE", {1, 2, 3}},
             {"IDAT", indices},
             {"IEND", {}}}),
       DecodeFailure::kCorrupt},
      {"palette of 257 entries",
       file({{"IHDR", paletteHeader}, {"PLTE", Bytes(771, 9)}, {"IDAT", indices}, {"IEND", {}}}),
       DecodeFailure::kCorrupt},
      {"palette of 4 bytes",
       file({{"IHDR", paletteHeader}, {"PLTE", Bytes(4, 9)}, {"IDAT", indices}, {"IEND", {}}}),
       DecodeFailure::kCorrupt},
      {"empty palette",
       file({{"IHDR", paletteHeader}, {"PLTE", {}}, {"IDAT", indices}, {"IEND", {}}}),
       DecodeFailure::kCorrupt},
  });
}

// A 16 x 16 picture of 8-bit indices 0 to 255 with a palette of all 256 entries: every entry is
// read, none is refused as one too many.
TEST_F(DecodePngTest, PaletteOf256EntriesDecodes) {
  Bytes palette(256 * 3);
  for (size_t i = 0; i < palette.size(); ++i)
    palette[i] = static_cast<uint8_t>(i * 7 + 3);
  Bytes rows;
  for (int y = 0; y < 16; ++y) {
    rows.push_back(0);
    for (int x = 0; x < 16; ++x)
      rows.push_back(static_cast<uint8_t>(y * 16 + x));
  }
  const Decoded decoded = DecodeWithAlpha(FileOfChunks({{"IHDR", HeaderData(16, 16, 8, 3, 0)},
                                                        {"PLTE", palette},
                                                        {"IDAT", Zlib(rows)},
                                                        {"IEND", {}}}));
  ASSERT_EQ(decoded.failure, DecodeFailure::kNone);
  EXPECT_FALSE(decoded.alpha.has_value());
  for (int index = 0; index < 256; ++index) {
    const size_t top = size_t(index / 16);
    const uint8_t *pixel = decoded.picture->bottomUpBgr.data() + ((15 - top) * 16 + index % 16) * 3;
    EXPECT_EQ(pixel[0], palette[3 * size_t(index) + 2]) << "index " << index;
    EXPECT_EQ(pixel[1], palette[3 * size_t(index) + 1]) << "index " << index;
    EXPECT_EQ(pixel[2], palette[3 * size_t(index)]) << "index " << index;
  }
}

// One row of pixels, made by hand: the file, and what its colour and alpha blocks must hold.
struct HandMadeRow {
  const char *what;
  Bytes header;
  std::vector<std::pair<const char *, Bytes>> chunksBeforeImage;
  Bytes row;   // the unfiltered row, filter byte 0 in front of it added
  Bytes bgr;   // the colour block's pixels
  Bytes alpha; // each pixel's alpha; empty: no alpha block
};

// Alpha, made by hand and checked value by value: alpha channels (16 bits keeping the high byte),
// palette alphas (entries past the tRNS chunk and indices past the palette opaque, those colours
// black), and tRNS colours matched at full depth, a 16-bit sample that differs only in its low
// byte staying opaque.
TEST_F(DecodePngTest, AlphaOfEveryKindOfTransparency) {
  const HandMadeRow cases[] = {
      {"RGBA 8",
       HeaderData(2, 1, 8, 6, 0),
       {},
       {1, 2, 3, 0, 4, 5, 6, 200},
       {3, 2, 1, 6, 5, 4},
       {0, 0, 0, 200, 200, 200}},
      {"RGBA 16",
       HeaderData(2, 1, 16, 6, 0),
       {},
       {1, 9, 2, 9, 3, 9, 0x80, 0xFF, 4, 0, 5, 0, 6, 0, 0xFF, 0},
       {3, 2, 1, 6, 5, 4},
       {0x80, 0x80, 0x80, 0xFF, 0xFF, 0xFF}},
      {"grey and alpha 8",
       HeaderData(2, 1, 8, 4, 0),
       {},
       {7, 0, 8, 0x7F},
       {7, 7, 7, 8, 8, 8},
       {0, 0, 0, 0x7F, 0x7F, 0x7F}},
      {"grey and alpha 16",
       HeaderData(2, 1, 16, 4, 0),
       {},
       {7, 1, 0x12, 0x34, 8, 2, 0xFE, 0xFF},
       {7, 7, 7, 8, 8, 8},
       {0x12, 0x12, 0x12, 0xFE, 0xFE, 0xFE}},
      {"palette, two alphas for three entries, index 3 past the palette",
       HeaderData(4, 1, 8, 3, 0),
       {{"PLTE", {10, 20, 30, 40, 50, 60, 70, 80, 90}}, {"tRNS", {0, 128}}},
       {0, 1, 2, 3},
       {30, 20, 10, 60, 50, 40, 90, 80, 70, 0, 0, 0},
       {0, 0, 0, 128, 128, 128, 255, 255, 255, 255, 255, 255}},
      {"palette of 2 bits with tRNS",
       HeaderData(4, 1, 2, 3, 0),
       {{"PLTE", {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}}, {"tRNS", {9, 8, 7, 6}}},
       {0b00011011},
       {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4},
       {9, 9, 9, 8, 8, 8, 7, 7, 7, 6, 6, 6}},
      {"grey 2 bits, level 2 transparent",
       HeaderData(4, 1, 2, 0, 0),
       {{"tRNS", {0, 2}}},
       {0b00011011},
       {0, 0, 0, 0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xFF, 0xFF, 0xFF},
       {255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255}},
      {"grey 8",
       HeaderData(3, 1, 8, 0, 0),
       {{"tRNS", {0, 0x40}}},
       {0x40, 0x41, 0x40},
       {0x40, 0x40, 0x40, 0x41, 0x41, 0x41, 0x40, 0x40, 0x40},
       {0, 0, 0, 255, 255, 255, 0, 0, 0}},
      {"grey 16, low byte apart",
       HeaderData(3, 1, 16, 0, 0),
       {{"tRNS", {0x12, 0x34}}},
       {0x12, 0x34, 0x12, 0x35, 0x13, 0x34},
       {0x12, 0x12, 0x12, 0x12, 0x12, 0x12, 0x13, 0x13, 0x13},
       {0, 0, 0, 255, 255, 255, 255, 255, 255}},
      {"RGB 8",
       HeaderData(3, 1, 8, 2, 0),
       {{"tRNS", {0, 1, 0, 2, 0, 3}}},
       {1, 2, 3, 1, 2, 4, 3, 2, 1},
       {3, 2, 1, 4, 2, 1, 1, 2, 3},
       {0, 0, 0, 255, 255, 255, 255, 255, 255}},
      {"RGB 16, blue's low byte apart",
       HeaderData(3, 1, 16, 2, 0),
       {{"tRNS", {1, 2, 3, 4, 5, 6}}},
       {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 7, 1, 3, 3, 4, 5, 6},
       {5, 3, 1, 5, 3, 1, 5, 3, 1},
       {0, 0, 0, 255, 255, 255, 255, 255, 255}},
      // libpng passes over each of these with a warning: no alpha, the colours as they are.
      {"tRNS of an RGBA image",
       HeaderData(1, 1, 8, 6, 0),
       {{"tRNS", {0, 1, 0, 2, 0, 3}}},
       {1, 2, 3, 9},
       {3, 2, 1},
       {9, 9, 9}},
      {"grey tRNS of 4 bytes",
       HeaderData(1, 1, 8, 0, 0),
       {{"tRNS", {0, 1, 0, 1}}},
       {1},
       {1, 1, 1},
       {}},
      {"palette tRNS longer than the palette",
       HeaderData(1, 1, 8, 3, 0),
       {{"PLTE", {1, 2, 3}}, {"tRNS", {0, 0}}},
       {0},
       {3, 2, 1},
       {}},
      {"palette tRNS before the palette",
       HeaderData(1, 1, 8, 3, 0),
       {{"tRNS", {0}}, {"PLTE", {1, 2, 3}}},
       {0},
       {3, 2, 1},
       {}},
      {"RGB, no tRNS", HeaderData(1, 1, 8, 2, 0), {}, {1, 2, 3}, {3, 2, 1}, {}},
  };
  for (const HandMadeRow &c : cases) {
    Bytes file = PngSignature();
    AppendChunk(file, "IHDR", c.header);
    for (const auto &[type, data] : c.chunksBeforeImage)
      AppendChunk(file, type, data);
    Bytes row = c.row;
    row.insert(row.begin(), 0);
    AppendChunk(file, "IDAT", Zlib(row));
    AppendChunk(file, "IEND", {});
    const Decoded decoded = DecodeWithAlpha(file);
    ASSERT_EQ(decoded.failure, DecodeFailure::kNone) << c.what;
    EXPECT_EQ(decoded.picture->bottomUpBgr, c.bgr) << c.what;
    ASSERT_EQ(decoded.alpha.has_value(), !c.alpha.empty()) << c.what;
    if (decoded.alpha.has_value()) {
      EXPECT_EQ(decoded.alpha->bottomUpBgr, c.alpha) << c.what;
    }
    // libpng, the reference, agrees.
    const std::optional<BgrPicture> libpngAlpha = ReadPngAlphaWithLibpng(file);
    if (!c.alpha.empty()) {
      ASSERT_TRUE(libpngAlpha.has_value()) << c.what;
      EXPECT_EQ(libpngAlpha->bottomUpBgr, c.alpha) << c.what;
    }
    EXPECT_EQ(ReadPngWithLibpng(file)->bottomUpBgr, c.bgr) << c.what;
    EXPECT_EQ(StandinLiveBlockCount(), 0) << c.what;
  }
}

// Without `alpha`, a file with transparency gives the same colour block; a refused file leaves
// `*alpha` null, whatever it held.
TEST_F(DecodePngTest, AlphaOutParameterIsOptionalAndClearedOnFailure) {
  const Bytes file = WritePngWithLibpng(PngKind{6, 8, 5, 4, false, PNG_ALL_FILTERS, false}, 2);
  DecodeFailure failure = DecodeFailure::kCorrupt;
  HGLOBAL colour = DecodePngToDib(file.data(), file.size(), &failure, nullptr);
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(failure, DecodeFailure::kNone);
  EXPECT_EQ(TakePicture(colour).bottomUpBgr, Decode(file)->bottomUpBgr);
  EXPECT_EQ(StandinLiveBlockCount(), 0);
  const Bytes cut(file.begin(), file.end() - 1);
  HGLOBAL alpha = reinterpret_cast<HGLOBAL>(1);
  EXPECT_EQ(DecodePngToDib(cut.data(), cut.size(), &failure, &alpha), nullptr);
  EXPECT_EQ(alpha, nullptr);
  EXPECT_EQ(failure, DecodeFailure::kTruncated);
}

// A small file declaring a picture too large to hold, or far larger than its data could
// inflate to, fails without asking for the picture's memory; so does a complete file whose
// picture could not be held (a 30000 x 24000 block needs more than 2^31 bytes), before its
// 90 MB of rows are inflated.
TEST_F(DecodePngTest, DeclaredSizeBeyondWhatCanBeHeldFailsBeforeAllocating) {
#if defined(GLIMVAR_ALLOCATION_HOOKS)
  ASSERT_TRUE(InstallAllocationHooks());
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
    EXPECT_EQ(FailureOf(c.file), DecodeFailure::kTooLarge) << c.what;
    EXPECT_LT(largestAllocation.load(), size_t{1} << 20) << c.what;
  }
  const Bytes whole = FileWithImageData(ZlibOfZeros(size_t{24000} * (1 + 30000 / 8)),
                                        HeaderData(30000, 24000, 1, 0, 0));
  largestAllocation = 0;
  EXPECT_EQ(FailureOf(whole), DecodeFailure::kTooLarge);
  EXPECT_LT(largestAllocation.load(), whole.size() + (size_t{1} << 20));
#else
  GTEST_SKIP() << "needs the AddressSanitizer's allocation hooks";
#endif
}

// The inflated rows are never held whole: while a picture whose rows inflate to almost three
// times its image block decodes (16-bit RGBA, 8 bytes a pixel against the block's 3; plain and
// interlaced), the most memory live at once is the block and alpha block and a few batches of rows
// (4 MB against the 16 MB of rows).
TEST_F(DecodePngTest, InflatedRowsAreNotHeldBesideTheBlocks) {
#if defined(GLIMVAR_ALLOCATION_HOOKS)
  ASSERT_TRUE(InstallAllocationHooks());
  constexpr uint32_t kWidth = 2048;
  constexpr uint32_t kHeight = 1024;
  const size_t blockBytes = size_t(DibBlockBytes(kWidth, kHeight));
  for (int interlace : {0, 1}) {
    // Adam7's passes (left, top, steps across and down): rows of the pass's pixels, each with its
    // filter byte.
    const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    size_t inflatedBytes = size_t{kHeight} * (1 + size_t{kWidth} * 8);
    if (interlace == 1) {
      inflatedBytes = 0;
      for (const auto &pass : passes)
        inflatedBytes += size_t{(kHeight - pass[1] + pass[3] - 1) / pass[3]} *
                         (1 + size_t{(kWidth - pass[0] + pass[2] - 1) / pass[2]} * 8);
    }
    const Bytes file = FileWithImageData(ZlibOfZeros(inflatedBytes),
                                         HeaderData(kWidth, kHeight, 16, 6, interlace));
    HGLOBAL alpha = nullptr;
    DecodeFailure failure = DecodeFailure::kCorrupt;
    const size_t before = liveBytes.load();
    mostLiveBytes = before;
    HGLOBAL block = DecodePngToDib(file.data(), file.size(), &failure, &alpha);
    const size_t most = mostLiveBytes.load() - before;
    ASSERT_NE(block, nullptr) << "interlace " << interlace << ": " << DecodeFailureName(failure);
    ASSERT_NE(alpha, nullptr);
    GlobalFree(block);
    GlobalFree(alpha);
    EXPECT_LT(most, 2 * blockBytes + (size_t{4} << 20))
        << "interlace " << interlace << ": blocks of " << blockBytes << " bytes, rows of "
        << inflatedBytes;
  }
#else
  GTEST_SKIP() << "needs the AddressSanitizer's allocation hooks";
#endif
}

// A file handed over in pieces of `pieceBytes` (the last one shorter), its size unknown ahead, as
// a clipboard owner's reply comes when it declares none.
struct PiecedFile {
  std::vector<ByteSpan> spans;
  MemoryPieces memory;
};

FileSource PiecedSource(PiecedFile &pieced, const Bytes &file, size_t pieceBytes) {
  pieced.spans.clear();
  for (size_t at = 0; at < file.size(); at += pieceBytes)
    pieced.spans.push_back(ByteSpan{file.data() + at, std::min(pieceBytes, file.size() - at)});
  pieced.memory = MemoryPieces{pieced.spans.data(), pieced.spans.size(), 0, 0};
  FileSource source = MemoryPiecesSource(pieced.memory);
  source.mostBytes = [](void *) { return uint64_t{0}; };
  return source;
}

Decoded DecodePieces(const Bytes &file, size_t pieceBytes) {
  Decoded decoded{DecodeFailure::kNotThisFormat, std::nullopt, std::nullopt};
  PiecedFile pieced;
  HGLOBAL alpha = reinterpret_cast<HGLOBAL>(1);
  HGLOBAL block = DecodePngToDib(PiecedSource(pieced, file, pieceBytes), &decoded.failure, &alpha);
  if (block != nullptr)
    decoded.picture = TakePicture(block);
  if (alpha != nullptr)
    decoded.alpha = TakePicture(alpha);
  return decoded;
}

// A file decodes the same whatever pieces it comes in and whether its size is known: pieces of
// one byte (every chunk header and CRC split), a few bytes, and more than an IDAT chunk; small
// pictures and one whose rows are inflated on their own thread.
TEST_F(DecodePngTest, PiecesOfAnySizeDecodeAsTheWholeFile) {
  const PngKind kinds[] = {
      {2, 8, 9, 5, false, PNG_ALL_FILTERS, false, 40},
      {3, 4, 11, 6, true, PNG_ALL_FILTERS, true},
      {6, 16, 37, 23, true, PNG_ALL_FILTERS, false, 97},
      {0, 8, 13, 7, false, PNG_ALL_FILTERS, true, 5},
      {2, 8, 700, 600, false, PNG_ALL_FILTERS, false, 8192},
  };
  for (const PngKind &kind : kinds) {
    const Bytes file = WritePngWithLibpng(kind, 11);
    const Decoded whole = DecodeWithAlpha(file);
    ASSERT_EQ(whole.failure, DecodeFailure::kNone) << Describe(kind);
    for (size_t pieceBytes : {size_t{1}, size_t{7}, size_t{4093}, size_t{1} << 20}) {
      if (pieceBytes == 1 && file.size() > 100000)
        continue;
      const Decoded pieced = DecodePieces(file, pieceBytes);
      ASSERT_EQ(pieced.failure, DecodeFailure::kNone) << Describe(kind) << ", " << pieceBytes;
      EXPECT_EQ(pieced.picture->bottomUpBgr, whole.picture->bottomUpBgr)
          << Describe(kind) << ", pieces of " << pieceBytes;
      ASSERT_EQ(pieced.alpha.has_value(), whole.alpha.has_value()) << Describe(kind);
      if (whole.alpha.has_value()) {
        EXPECT_EQ(pieced.alpha->bottomUpBgr, whole.alpha->bottomUpBgr) << Describe(kind);
      }
    }
  }
  EXPECT_EQ(StandinLiveBlockCount(), 0);
}

// Of unknown size, a file cut anywhere is still told as cut short, and one changed anywhere as
// broken, piece by piece as a whole file is.
TEST_F(DecodePngTest, CutOrChangedPiecesAreRefusedAsWholeFilesAre) {
  const Bytes file = WritePngWithLibpng(PngKind{3, 4, 11, 6, true, PNG_ALL_FILTERS, true, 30}, 3);
  for (size_t size = 0; size < file.size(); ++size) {
    const Decoded cut = DecodePieces(Bytes(file.begin(), file.begin() + long(size)), 5);
    EXPECT_EQ(cut.failure, DecodeFailure::kTruncated) << "cut to " << size;
    EXPECT_FALSE(cut.picture.has_value() || cut.alpha.has_value()) << "cut to " << size;
  }
  for (size_t at = 8; at < file.size(); ++at) {
    Bytes changed = file;
    changed[at] ^= 0x10;
    EXPECT_EQ(DecodePieces(changed, 3).failure, DecodeWithAlpha(changed).failure)
        << "changed at " << at;
  }
  EXPECT_EQ(StandinLiveBlockCount(), 0);
}

// A file handed from another thread, piece by piece as a clipboard owner sends it, decodes on
// the decoder's thread to the same block; pieces still coming when it is refused are given back.
TEST_F(DecodePngTest, FileReceivedOnAnotherThreadDecodesAsItComes) {
  const Bytes file =
      WritePngWithLibpng(PngKind{6, 8, 800, 700, false, PNG_ALL_FILTERS, false, 16384}, 5);
  const Decoded whole = DecodeWithAlpha(file);
  ASSERT_EQ(whole.failure, DecodeFailure::kNone);
  for (const bool damaged : {false, true}) {
    Bytes sent = file;
    // The header's CRC: refused with the first piece.
    if (damaged)
      sent[20] ^= 0x01;
    BackgroundDecode decode;
    ASSERT_TRUE(StartBackgroundDecode(decode, DecodePngFile, true));
    bool allTaken = true;
    for (size_t at = 0; at < sent.size(); at += 65536) {
      ASSERT_TRUE(WaitForFilePieceRoom(decode.pieces, 5000));
      allTaken &= AddFilePieceCopy(decode.pieces, sent.data() + at,
                                   std::min<size_t>(65536, sent.size() - at));
      if (damaged && at == 0) {
        for (int i = 0; i < 500 && !FilePiecesAbandoned(decode.pieces); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(FilePiecesAbandoned(decode.pieces));
      }
    }
    HGLOBAL alpha = nullptr;
    HGLOBAL block = FinishBackgroundDecode(decode, &alpha);
    if (damaged) {
      EXPECT_EQ(block, nullptr);
      EXPECT_EQ(alpha, nullptr);
      EXPECT_FALSE(allTaken) << "pieces after the refusal were taken";
      continue;
    }
    ASSERT_NE(block, nullptr);
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(allTaken);
    EXPECT_EQ(TakePicture(block).bottomUpBgr, whole.picture->bottomUpBgr);
    EXPECT_EQ(TakePicture(alpha).bottomUpBgr, whole.alpha->bottomUpBgr);
  }
  EXPECT_EQ(StandinLiveBlockCount(), 0);
}

} // namespace
