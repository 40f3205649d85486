// The BMP decoder against what Windows gives for the same bitmap (measured with Wine's GDI, which
// the Windows program reads clipboard bitmaps through): every depth and header, bit-field
// channels of every width, colour tables, run-length data good and hostile, alpha, and the
// reason each refused file is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "codecs/byte_order.h"
#include "codecs/decode_bmp.h"
#include "codecs/decode_failure.h"
#include "codecs/file_source.h"
#include "codecs/image_decoders.h"
#include "image/dib.h"
#include "standin/memory_control.h"
#include "tests/codecs/allocation_hooks.h"
#include "tests/codecs/bmp_files.h"
#include "tests/codecs/decode_outcome.h"
#include "tests/support/blocks.h"
#include "tests/support/standin_test.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Colours = std::vector<uint32_t>; // 0xRRGGBB, top row first

// 5- and 6-bit channel values 0..31 and 0..63 as Windows widens them to 8 bits.
constexpr uint8_t kFiveBits[32] = {0x00, 0x08, 0x10, 0x18, 0x21, 0x29, 0x31, 0x39, 0x42, 0x4a, 0x52,
                                   0x5a, 0x63, 0x6b, 0x73, 0x7b, 0x84, 0x8c, 0x94, 0x9c, 0xa5, 0xad,
                                   0xb5, 0xbd, 0xc6, 0xce, 0xd6, 0xde, 0xe7, 0xef, 0xf7, 0xff};
// Each entry is v << 2 | v >> 4, the channel's top bits repeated below it: 16 gives 0x40 | 1 =
// 0x41, and 63 gives 0xFF. The five-bit table follows v << 3 | v >> 2 in the same way, so 4 gives
// 0x21.
constexpr uint8_t kSixBits[64] = {
    0x00, 0x04, 0x08, 0x0c, 0x10, 0x14, 0x18, 0x1c, 0x20, 0x24, 0x28, 0x2c, 0x30, 0x34, 0x38, 0x3c,
    0x41, 0x45, 0x49, 0x4d, 0x51, 0x55, 0x59, 0x5d, 0x61, 0x65, 0x69, 0x6d, 0x71, 0x75, 0x79, 0x7d,
    0x82, 0x86, 0x8a, 0x8e, 0x92, 0x96, 0x9a, 0x9e, 0xa2, 0xa6, 0xaa, 0xae, 0xb2, 0xb6, 0xba, 0xbe,
    0xc3, 0xc7, 0xcb, 0xcf, 0xd3, 0xd7, 0xdb, 0xdf, 0xe3, 0xe7, 0xeb, 0xef, 0xf3, 0xf7, 0xfb, 0xff};

// The factor copies the level into all three channels: 0x21 gives 0x212121. The largest level
// gives 0xFFFFFF, so nothing spills into the top byte.
uint32_t Grey(uint8_t level) {
  return uint32_t{level} * 0x010101u;
}

// The block's pixels as 0xRRGGBB, top row first, as the probes of Windows print them.
Colours TopDownColours(HGLOBAL block, int32_t width, int32_t height) {
  const uint8_t *pixels = DibPixels(GlobalLock(block));
  Colours colours;
  // The block holds its bottom row first, so the walk starts at row height - 1 and goes down to 0.
  // The stride, not 3 * width, separates the rows, since each one may end in padding.
  for (int32_t y = height - 1; y >= 0; --y) {
    const uint8_t *row = pixels + static_cast<size_t>(y) * static_cast<size_t>(DibStride(width));
    for (int32_t x = 0; x < width; ++x)
      colours.push_back(uint32_t{row[3 * x + 2]} << 16 | uint32_t{row[3 * x + 1]} << 8 |
                        row[3 * x]);
  }
  GlobalUnlock(block);
  return colours;
}

// Pixels of 16 or 32 bits as the file holds them, each row padded to 4 bytes.
Bytes PixelRow(const std::vector<uint32_t> &values, int bytesEach) {
  // Values go in low byte first, and bits above bytesEach bytes are dropped. Three pixels of 16
  // bits make 6 bytes and get 2 of padding. The result is one row, so a case built from it has a
  // height of 1.
  Bytes row;
  for (uint32_t value : values)
    for (int i = 0; i < bytesEach; ++i)
      row.push_back(static_cast<uint8_t>(value >> (8 * i)));
  while (row.size() % 4 != 0)
    row.push_back(0);
  return row;
}

// The caller owns the blocks in the result and must free them, or pass the result to TakeDecoded,
// which does.
Decoded Decode(const Bytes &file) {
  return DecodeWith(DecodeBmpToDib, file);
}

// A file in memory handed over in pieces, with its size known ahead or not.
struct PiecedFile {
  // The spans point into the Bytes they were cut from and copy nothing, so that vector must
  // outlive this object and must not be resized.
  std::vector<ByteSpan> pieces;
  // Filled in by PiecedSource, not by the functions that cut the pieces, because it holds a
  // pointer to the finished vector's elements.
  MemoryPieces memory{};
};

// Stands in for the size answer of a source that cannot tell its length ahead: 0 here means
// unknown, not an empty file.
uint64_t UnknownSize(void *) {
  return 0;
}

// The source reads through `file`, so `file` must stay in place, its pieces unchanged, until the
// decoding is over. That is why it is taken by reference and the tests keep each PiecedFile in a
// named variable.
FileSource PiecedSource(PiecedFile &file, bool sizeKnown) {
  file.memory = MemoryPieces{file.pieces.data(), file.pieces.size(), 0, 0};
  FileSource source = MemoryPiecesSource(file.memory);
  // Only the size answer is replaced. The bytes still come from the same pieces, so a difference
  // between the two ways of decoding can come only from knowing the length.
  if (!sizeKnown)
    source.mostBytes = UnknownSize;
  return source;
}

// Pieces of `every` bytes (the last one shorter), each followed by an empty piece when asked.
PiecedFile PiecesOf(const Bytes &file, size_t every, bool emptyBetween = false) {
  // Ten bytes in pieces of 3 become 3, 3, 3 and 1; an empty file gives no pieces at all. `every`
  // must be above 0 for a file that is not empty, or the loop would never advance.
  PiecedFile pieced;
  for (size_t at = 0; at < file.size(); at += every) {
    pieced.pieces.push_back({file.data() + at, std::min(every, file.size() - at)});
    if (emptyBetween)
      pieced.pieces.push_back({file.data() + at, 0});
  }
  return pieced;
}

// Pieces that end at each of the offsets given and at the file's end.
PiecedFile PiecesEndingAt(const Bytes &file, std::vector<size_t> ends) {
  // Callers list offsets by meaning, not by size: the end of a 124-byte header, 138, comes before
  // 66 in one list. Cutting needs them in rising order.
  std::sort(ends.begin(), ends.end());
  PiecedFile pieced;
  size_t from = 0;
  for (size_t end : ends) {
    // An offset past the end is pulled back to it, so one list serves files of every length.
    // Repeated offsets then fail the test below and add no piece: ends of 4, 4 and 9 in a 12-byte
    // file give pieces of 4, 5 and 3.
    end = std::min(end, file.size());
    if (end > from)
      pieced.pieces.push_back({file.data() + from, end - from});
    from = std::max(from, end);
  }
  // The rest of the file is added without a test, so the pieces end exactly at its end; this last
  // piece is empty when an offset already reached it.
  pieced.pieces.push_back({file.data() + from, file.size() - from});
  return pieced;
}

// What a decoding gave, every byte of both blocks; the blocks are freed.
struct DecodedBytes {
  // Plain bytes instead of handles, so two decodings can be compared after their blocks are gone.
  // An absent value means that no block was handed over, which is not equal to a block with other
  // contents.
  DecodeFailure failure;
  std::optional<Bytes> colour;
  std::optional<Bytes> alpha;
  // Compares the reason and the full contents of both blocks, so a single differing byte in either
  // makes two decodings unequal.
  bool operator==(const DecodedBytes &) const = default;
};

// GoogleTest finds this by its name and argument type when a comparison fails. Without it, the
// message would be built from the raw members, which for the wide pictures means thousands of
// bytes.
void PrintTo(const DecodedBytes &decoded, std::ostream *out) {
  *out << DecodeFailureName(decoded.failure);
  if (decoded.colour.has_value())
    *out << ", a colour block of " << decoded.colour->size() << " bytes";
  if (decoded.alpha.has_value())
    *out << ", an alpha block of " << decoded.alpha->size() << " bytes";
}

// Takes over both blocks: their bytes are copied out first, then the handles are freed. The
// caller's own copy of the handles must not be used afterwards.
DecodedBytes TakeDecoded(Decoded decoded) {
  DecodedBytes bytes{decoded.failure, std::nullopt, std::nullopt};
  if (decoded.colour != nullptr) {
    bytes.colour = BlockBytes(decoded.colour);
    GlobalFree(decoded.colour);
  }
  if (decoded.alpha != nullptr) {
    bytes.alpha = BlockBytes(decoded.alpha);
    GlobalFree(decoded.alpha);
  }
  return bytes;
}

DecodedBytes DecodeFrom(FileSource source) {
  Decoded decoded;
  // Both results start out wrong on purpose. A decoder that returns without setting them leaves a
  // handle that is not null and a reason that no caller of this function expects, so it cannot
  // pass for one that cleared them.
  decoded.alpha = reinterpret_cast<HGLOBAL>(uintptr_t{1});
  decoded.failure = DecodeFailure::kUnsupported;
  // The result goes into the same struct whose other two members the call writes, so one
  // TakeDecoded turns everything into bytes and frees it.
  decoded.colour = DecodeBmpToDib(source, &decoded.failure, &decoded.alpha);
  return TakeDecoded(decoded);
}

class DecodeBmpTest : public StandinTest {};

struct ColourCase {
  const char *name;
  BmpFileParts parts;
  // One colour for each pixel, width times the height without its sign. The lists are compared
  // whole, so a missing or extra entry fails like a wrong colour.
  Colours want;
};

// The case's colours, from the whole file and from the file a byte a piece of unknown size.
void ExpectColours(const ColourCase &c) {
  SCOPED_TRACE(c.name);
  const Bytes file = MakeBmp(c.parts);
  Decoded decoded = Decode(file);
  // An ASSERT in this helper leaves only the helper, so the caller's loop still goes on to the
  // next case.
  ASSERT_NE(decoded.colour, nullptr) << DecodeFailureName(decoded.failure);
  EXPECT_EQ(decoded.failure, DecodeFailure::kNone);
  // A negative height only tells the order of the rows in the file. The decoded block is read as
  // bottom-up either way, so the number of rows is all that is needed here.
  const int32_t height = c.parts.height < 0 ? -c.parts.height : c.parts.height;
  EXPECT_EQ(TopDownColours(decoded.colour, c.parts.width, height), c.want);
  GlobalFree(decoded.colour);
  // Alpha is only released here; its contents are checked by the tests further down.
  if (decoded.alpha != nullptr)
    GlobalFree(decoded.alpha);
  // One byte a piece puts a boundary inside every multi-byte field, mask, table entry and pixel,
  // so a decoder that expects a whole value in one piece fails here.
  PiecedFile bytes = PiecesOf(file, 1);
  // Null for both the reason and the alpha: a caller that wants neither must still get the same
  // colours.
  HGLOBAL streamed = DecodeBmpToDib(PiecedSource(bytes, false), nullptr, nullptr);
  ASSERT_NE(streamed, nullptr);
  EXPECT_EQ(TopDownColours(streamed, c.parts.width, height), c.want);
  GlobalFree(streamed);
}

TEST_F(DecodeBmpTest, BitFieldChannelsWidenToEightBitsAsWindowsDoes) {
  std::vector<uint32_t> fiveBitGreys, fiveSixFive, fourBitGreys;
  Colours fiveBitWant, fiveSixFiveWant, fourBitWant;
  for (uint32_t v = 0; v < 32; ++v) {
    // The same value goes into all three channels, so the result must be a pure grey: v = 4 gives
    // the pixel 0x1084, which widens to 0x212121. A channel read from the wrong place or widened
    // differently shows up as a tint.
    fiveBitGreys.push_back(v << 10 | v << 5 | v);
    fiveBitWant.push_back(Grey(kFiveBits[v]));
  }
  for (uint32_t v = 0; v < 64; ++v) {
    // Green has 64 values and the other two channels 32, so red and blue run through theirs twice.
    // For v = 33 they hold 1 and green holds 33, which gives 0x088608.
    fiveSixFive.push_back((v & 31) << 11 | v << 5 | (v & 31));
    fiveSixFiveWant.push_back(uint32_t{kFiveBits[v & 31]} << 16 | uint32_t{kSixBits[v]} << 8 |
                              kFiveBits[v & 31]);
  }
  for (uint32_t v = 0; v < 16; ++v) {
    fourBitGreys.push_back(v << 8 | v << 4 | v);
    // Four bits widen by repeating the nibble, which is the same as multiplying by 0x11: 0xA gives
    // 0xAA.
    fourBitWant.push_back(Grey(static_cast<uint8_t>(v * 0x11)));
  }
  // Red of 1 bit, green of 2 and blue of 3, each value of the blue with the others' low bits.
  std::vector<uint32_t> narrow;
  // v = 5 makes red 1, green 1 and blue 5. Repeating each channel once below itself gives red 0x80
  // | 0x40 = 0xC0, green 0x40 | 0x10 = 0x50 and blue 0xA0 | 0x14 = 0xB4, the 0xc050b4 expected
  // below.
  for (uint32_t v = 0; v < 8; ++v)
    narrow.push_back((v & 1) | (v & 3) << 1 | v << 3);
  // Steps of 18 spread eight values over the 7 bits, from 0 to 126. Seven bits widen as v << 1 | v
  // >> 6, so 72 gives 0x91 and 126 gives 0xFD, not 0xFF.
  std::vector<uint32_t> sevenBit, tenBit;
  for (uint32_t v = 0; v < 8; ++v)
    sevenBit.push_back((v * 18) << 14 | (v * 18) << 7 | v * 18);
  // Values on both sides of a step: the lowest two of the ten bits are dropped, not rounded, so 3
  // still gives 0 and 4 gives 1, while 0x3FC already gives 0xFF.
  for (uint32_t v : {0u, 1u, 3u, 4u, 0x3FCu, 0x3FFu})
    tenBit.push_back(v << 20 | v << 10 | v);

  // Three cases need care. With the red mask 0xF0F only the low 0x00F counts, so the pixel 0x0F00
  // is black. Overlapping masks read the same bits twice: 0x123456 gives 0x12 for both red and
  // green. With 18 bits of blue the top 8 count, so 0x20001 >> 10 gives 0x80.
  const ColourCase cases[] = {
      {"16 bits, BI_RGB: 5-5-5",
       {.width = 32, .bitCount = 16, .pixels = PixelRow(fiveBitGreys, 2)},
       fiveBitWant},
      {"16 bits, 5-5-5 bit fields",
       {.width = 32,
        .bitCount = 16,
        .compression = 3,
        .masks = {0x7C00, 0x03E0, 0x001F},
        .pixels = PixelRow(fiveBitGreys, 2)},
       fiveBitWant},
      {"16 bits, 5-6-5 bit fields",
       {.width = 64,
        .bitCount = 16,
        .compression = 3,
        .masks = {0xF800, 0x07E0, 0x001F},
        .pixels = PixelRow(fiveSixFive, 2)},
       fiveSixFiveWant},
      {"16 bits, 5-6-5 bit fields inside a V4 header",
       {.headerSize = 108,
        .width = 64,
        .bitCount = 16,
        .compression = 3,
        .masks = {0xF800, 0x07E0, 0x001F, 0},
        .pixels = PixelRow(fiveSixFive, 2)},
       fiveSixFiveWant},
      {"16 bits, 4-4-4 bit fields",
       {.width = 16,
        .bitCount = 16,
        .compression = 3,
        .masks = {0xF00, 0xF0, 0xF},
        .pixels = PixelRow(fourBitGreys, 2)},
       fourBitWant},
      // Below 4 bits Windows repeats a channel once, so the low bits stay zero.
      {"32 bits, 1-2-3 bit fields",
       {.width = 8,
        .bitCount = 32,
        .compression = 3,
        .masks = {0x1, 0x6, 0x38},
        .pixels = PixelRow(narrow, 4)},
       {0x000000, 0xc05024, 0x00a048, 0xc0f06c, 0x000090, 0xc050b4, 0x00a0d8, 0xc0f0fc}},
      {"32 bits, 7-7-7 bit fields",
       {.width = 8,
        .bitCount = 32,
        .compression = 3,
        .masks = {0x7F << 14, 0x7F << 7, 0x7F},
        .pixels = PixelRow(sevenBit, 4)},
       {0x000000, 0x242424, 0x484848, 0x6c6c6c, 0x919191, 0xb5b5b5, 0xd9d9d9, 0xfdfdfd}},
      {"32 bits, 10-10-10 bit fields: the top 8 bits",
       {.width = 6,
        .bitCount = 32,
        .compression = 3,
        .masks = {0x3FF00000, 0xFFC00, 0x3FF},
        .pixels = PixelRow(tenBit, 4)},
       {0x000000, 0x000000, 0x000000, 0x010101, 0xffffff, 0xffffff}},
      // A mask with a gap: only its lowest run of bits; masks may overlap.
      {"16 bits, a red mask with a gap (0xF0F)",
       {.width = 4,
        .bitCount = 16,
        .compression = 3,
        .masks = {0xF0F, 0x0F0, 0xF000},
        .pixels = PixelRow({0x0F0F, 0x0F00, 0x000F, 0xF0F0}, 2)},
       {0xff0000, 0x000000, 0xff0000, 0x00ffff}},
      {"32 bits, overlapping red and green masks",
       {.width = 2,
        .bitCount = 32,
        .compression = 3,
        .masks = {0xFF0000, 0xFF0000, 0xFF},
        .pixels = PixelRow({0x123456, 0x80}, 4)},
       {0x121256, 0x000080}},
      {"32 bits, 7-7-18 bit fields",
       {.width = 2,
        .bitCount = 32,
        .compression = 3,
        .masks = {0xFE000000, 0x1FC0000, 0x3FFFF},
        .pixels = PixelRow({0xFFFFFFFF, 0x00020001}, 4)},
       {0xffffff, 0x000080}},
      {"32 bits, BI_RGB: blue, green, red and an unused byte",
       {.width = 2, .bitCount = 32, .pixels = {0x01, 0x02, 0x03, 0x00, 0xFE, 0x80, 0x7F, 0x00}},
       {0x030201, 0x7F80FE}},
  };
  for (const ColourCase &c : cases)
    ExpectColours(c);
}

TEST_F(DecodeBmpTest, ColourTablesAreReadAsWindowsReadsThem) {
  std::vector<uint32_t> greys;
  for (uint32_t i = 0; i < 256; ++i)
    greys.push_back(Grey(static_cast<uint8_t>(i)));
  // With 257 entries the pixels start at 54 + 4 * 257 = 1082. A decoder that looked for them after
  // 256 entries, at 1078, would take the red entry for the row's indexes.
  std::vector<uint32_t> greysAndRed = greys;
  greysAndRed.push_back(0xFF0000);
  // Sixteen greys whose two nibbles both equal the index, so a wanted colour of 0x333333 shows at
  // a glance that index 3 was read.
  std::vector<uint32_t> sixteen;
  for (uint32_t i = 0; i < 16; ++i)
    sixteen.push_back(Grey(static_cast<uint8_t>(i * 0x11)));

  // In the 1-bit cases 0xA5 is 10100101, so the row starts red, blue, red, blue. A row of 9 pixels
  // needs 2 bytes and is padded to 4; its ninth pixel is the top bit of the second byte. The core
  // header has no field for the number of colours, so its 4-bit case gives all 16 entries, and
  // index 15 finds the last of them.
  const ColourCase cases[] = {
      // The leftmost pixel in the most significant bit.
      {"1 bit: bit order",
       {.width = 8, .bitCount = 1, .palette = {0x0000FF, 0xFF0000}, .pixels = {0xA5, 0, 0, 0}},
       {0xff0000, 0x0000ff, 0xff0000, 0x0000ff, 0x0000ff, 0xff0000, 0x0000ff, 0xff0000}},
      {"1 bit: a row of 9 pixels crosses into the second byte",
       {.width = 9,
        .height = 2,
        .bitCount = 1,
        .palette = {0x000000, 0xFFFFFF},
        .pixels = {0x80, 0x80, 0, 0, 0x01, 0x00, 0, 0}},
       {0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0xffffff, 0x000000,
        0xffffff, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0xffffff}},
      // The left pixel in the high nibble.
      {"4 bits: nibble order",
       {.width = 4, .bitCount = 4, .palette = sixteen, .pixels = {0x12, 0x3F, 0, 0}},
       {0x111111, 0x222222, 0x333333, 0xffffff}},
      {"4 bits: indexes past a table of 3 are black",
       {.width = 4,
        .bitCount = 4,
        .palette = {0x102030, 0x204060, 0x306090},
        .colorsUsed = 3,
        .pixels = {0x12, 0x9F, 0, 0}},
       {0x204060, 0x306090, 0x000000, 0x000000}},
      {"8 bits: indexes past a table of 2 are black",
       {.width = 4,
        .bitCount = 8,
        .palette = {0x112233, 0x445566},
        .colorsUsed = 2,
        .pixels = {0, 1, 2, 200}},
       {0x112233, 0x445566, 0x000000, 0x000000}},
      // Told 257 colours, Windows reads the first 256.
      {"8 bits: 257 colours declared and given",
       {.width = 4,
        .bitCount = 8,
        .palette = greysAndRed,
        .colorsUsed = 257,
        .pixels = {0, 1, 255, 128}},
       {0x000000, 0x010101, 0xffffff, 0x808080}},
      {"12-byte core header, 8 bits: 3-byte table entries",
       {.headerSize = 12,
        .width = 4,
        .height = 2,
        .bitCount = 8,
        .palette = greys,
        .pixels = {0x10, 0x20, 0x30, 0x40, 0xFF, 0xFE, 0xFD, 0x00}},
       {0xffffff, 0xfefefe, 0xfdfdfd, 0x000000, 0x101010, 0x202020, 0x303030, 0x404040}},
      {"12-byte core header, 4 bits",
       {.headerSize = 12,
        .width = 3,
        .bitCount = 4,
        .palette = {0xFF0000, 0x00FF00, 0x0000FF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x123456},
        .pixels = {0x21, 0xF0, 0, 0}},
       {0x0000ff, 0x00ff00, 0x123456}},
      {"12-byte core header, 24 bits",
       {.headerSize = 12, .width = 1, .bitCount = 24, .pixels = {0x01, 0x02, 0x03, 0}},
       {0x030201}},
  };
  for (const ColourCase &c : cases)
    ExpectColours(c);
}

// 4 x 3 run-length bitmaps, their colour table blue, green, red, white.
BmpFileParts Runs(uint16_t bitCount, const Bytes &runs, int32_t height = 3) {
  // sizeImage stays 0 here, so MakeBmp sets it to the length of the runs. Index 0 is blue, not
  // black, so a pixel that was never drawn cannot be mistaken for one drawn with index 0. Tests
  // change single members of the result to make files that disagree with themselves.
  return {.width = 4,
          .height = height,
          .bitCount = bitCount,
          .compression = bitCount == 8 ? 1u : 2u,
          .palette = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF},
          .colorsUsed = 4,
          .pixels = runs};
}

// One letter a pixel lets a list of twelve be read as a picture of three rows of four, the top row
// first.
constexpr uint32_t K = 0x000000, G = 0x00ff00, R = 0xff0000, W = 0xffffff;

// The data are pairs. A count and an index draw a run; 0, 0 ends the row; 0, 1 ends the bitmap; 0,
// 2 is followed by steps right and up; 0 and a count of 3 or more is followed by that many
// indexes, padded to an even number of bytes. In the first case 2, 1 draws two greens at the
// bottom left, 4, 2 fills the middle row red, and 1, 3 puts one white pixel in the top row.
TEST_F(DecodeBmpTest, RunLengthBitmapsAreDrawnAsWindowsDrawsThem) {
  // Each picture as Windows draws the same bitmap; the rows of the data run from the bottom up.
  const ColourCase cases[] = {
      {"RLE8: runs, ends of line, end of bitmap; pixels no run reaches are black",
       Runs(8, {2, 1, 0, 0, 4, 2, 0, 0, 1, 3, 0, 1}),
       {W, K, K, K, R, R, R, R, G, G, K, K}},
      {"RLE8: a run past the end of its row is cut there",
       Runs(8, {6, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 1}),
       {W, W, W, W, R, R, R, R, G, G, G, G}},
      {"RLE8: runs past the row without an end of line draw nothing",
       Runs(8, {6, 1, 2, 2, 0, 0, 4, 3, 0, 1}),
       {K, K, K, K, W, W, W, W, G, G, G, G}},
      {"RLE8: a delta moves right and up",
       Runs(8, {1, 1, 0, 2, 1, 1, 1, 2, 0, 1}),
       {K, K, K, K, K, K, R, K, G, K, K, K}},
      {"RLE8: a delta past the right edge",
       Runs(8, {1, 1, 0, 2, 9, 0, 1, 2, 0, 1}),
       {K, K, K, K, K, K, K, K, G, K, K, K}},
      {"RLE8: a delta past the top ends the picture",
       Runs(8, {1, 1, 0, 2, 0, 9, 1, 2, 0, 1}),
       {K, K, K, K, K, K, K, K, G, K, K, K}},
      {"RLE8: a delta cut off by the end of the data",
       Runs(8, {1, 1, 0, 2, 1}),
       {K, K, K, K, K, K, K, K, G, K, K, K}},
      {"RLE8: no end marker: the last row since its end of line is not drawn",
       Runs(8, {4, 1, 0, 0, 4, 2}),
       {K, K, K, K, K, K, K, K, G, G, G, G}},
      {"RLE8: absolute runs with their padding, one past the row",
       Runs(8, {0, 3, 1, 2, 3, 0, 0, 0, 0, 5, 1, 2, 3, 1, 2, 0, 0, 0, 0, 1}),
       {K, K, K, K, G, R, W, G, G, R, W, K}},
      {"RLE8: rows past the top are dropped",
       Runs(8, {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 0, 4, 3, 0, 0, 4, 1, 0, 1}),
       {W, W, W, W, R, R, R, R, G, G, G, G}},
      {"RLE8: only the end of the bitmap", Runs(8, {0, 1}), Colours(12, K)},
      {"RLE8: an absolute run cut off by the end of the data", Runs(8, {0, 3, 1, 2}),
       Colours(12, K)},
      {"RLE8: an index past the table is black", Runs(8, {2, 9, 0, 1}), Colours(12, K)},
      {"RLE8: no end marker after two whole rows",
       Runs(8, {4, 1, 0, 0, 4, 2, 0, 0, 2, 3}),
       {K, K, K, K, R, R, R, R, G, G, G, G}},
      {"RLE8: a run after a delta, then no end marker",
       Runs(8, {1, 1, 0, 2, 1, 0, 1, 2}),
       {K, K, K, K, K, K, K, K, G, K, K, K}},
      {"RLE4: an index past the table is black",
       Runs(4, {4, 0x19, 0, 1}),
       {K, K, K, K, K, K, K, K, G, K, G, K}},
      {"RLE4: runs of two alternating indexes, an absolute run of 3 with its padding",
       Runs(4, {3, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 0, 4, 0x33, 0, 1}),
       {W, W, W, W, W, G, R, K, G, R, G, K}},
      {"RLE4: an absolute run of 5 past the row",
       Runs(4, {0, 5, 0x12, 0x31, 0x20, 0, 0, 1}),
       {K, K, K, K, K, K, K, K, G, R, W, G}},
  };
  // The delta case traced: 1, 1 draws column 0 and leaves the position at column 1; 0, 2, 1, 1
  // moves it to column 2 of the next row, where one red pixel follows. In the cases without an end
  // marker, only what came before the last end of line or delta appears: 4, 1, 0, 0, 4, 2 shows
  // its green row but not its red one.
  for (const ColourCase &c : cases)
    ExpectColours(c);
}

struct RefusedCase {
  const char *name;
  Bytes file;
  DecodeFailure reason;
};

// Works on its own copy, so one file can be cut several ways. `missing` must not exceed the file's
// length: the subtraction is unsigned and would wrap to a huge size.
Bytes Cut(Bytes bytes, size_t missing) {
  bytes.resize(bytes.size() - missing);
  return bytes;
}

// Byte 14 is the low byte of the header's size field, whose other bytes are 0 for the sizes used
// here. Only the declared size changes and nothing is moved, so 200 in a file of 70 bytes points
// far past its end.
Bytes WithHeaderSize(Bytes bytes, uint8_t size) {
  bytes[14] = size;
  return bytes;
}

TEST_F(DecodeBmpTest, EachRefusedFileSaysWhyAndLeavesNoBlock) {
  // A row of 2 pixels takes 6 bytes and 2 of padding, so two rows fill exactly these 16. Each
  // variant below changes one thing about this accepted file, so the refusal can be put down to
  // that change.
  const BmpFileParts plain = {.width = 2, .height = 2, .pixels = Bytes(16, 0x40)};
  BmpFileParts noPixels = plain;
  noPixels.pixels.clear();
  BmpFileParts zeroWidth = plain;
  zeroWidth.width = 0;
  BmpFileParts twoBits = plain;
  twoBits.bitCount = 2;
  BmpFileParts jpeg = plain;
  jpeg.compression = 4;
  BmpFileParts png = plain;
  png.compression = 5;
  const BmpFileParts alphaFields = {.width = 1,
                                    .bitCount = 32,
                                    .compression = 6,
                                    .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                                    .pixels = {1, 2, 3, 4}};
  BmpFileParts fields24 = plain;
  fields24.compression = 3;
  fields24.masks = {0xFF0000, 0xFF00, 0xFF};
  BmpFileParts rleTopDown = Runs(8, {4, 1, 0, 1}, -3);
  BmpFileParts rleNoSize = Runs(8, {4, 1, 0, 1});
  // Without this MakeBmp would fill in the length of the runs, and the missing size could not be
  // tested.
  rleNoSize.keepZeroSizeImage = true;
  BmpFileParts rleSizePastFile = Runs(8, {4, 1, 0, 1});
  // One more than the 4 bytes of runs that the file holds.
  rleSizePastFile.sizeImage = 5;
  BmpFileParts rle8Of4Bits = Runs(8, {4, 1, 0, 1});
  // Changed after Runs has chosen the compression, so the file still says RLE8 while its pixels
  // have 4 bits. The next case is the reverse.
  rle8Of4Bits.bitCount = 4;
  BmpFileParts rle4Of8Bits = Runs(4, {4, 1, 0, 1});
  rle4Of8Bits.bitCount = 8;
  // 200 declared entries would take 800 bytes and end at offset 854, but the file has only 66
  // bytes.
  BmpFileParts shortTable = {
      .width = 1, .bitCount = 8, .palette = {0, 0}, .colorsUsed = 200, .pixels = {0, 0, 0, 0}};
  const BmpFileParts fields = {.width = 1,
                               .bitCount = 16,
                               .compression = 3,
                               .masks = {0xF800, 0x07E0, 0x001F},
                               .pixels = {0, 0, 0, 0}};
  BmpFileParts noRed = fields;
  noRed.masks[0] = 0;
  BmpFileParts noMasks = fields;
  noMasks.masks = {0, 0, 0};
  // For run-length data the length of the file says nothing about the size of the picture, so this
  // file is complete as it stands. It is refused for its dimensions: 60000 x 60000 at 3 bytes a
  // pixel is 10.8 billion bytes.
  BmpFileParts hugeRle = Runs(8, {0, 1});
  hugeRle.width = 60000;
  hugeRle.height = 60000;

  // The lengths cut off are sums of parts. 16 + 40 removes the pixels and the bitmap header and
  // leaves the 14-byte file header; 4 + 6 removes the pixels and half of the 12 bytes of masks.
  const RefusedCase cases[] = {
      {"not a BMP", Bytes{'P', 'K', 3, 4}, DecodeFailure::kNotThisFormat},
      {"one byte", Bytes{'B'}, DecodeFailure::kNotThisFormat},
      {"the file header alone", Cut(MakeBmp(plain), 16 + 40), DecodeFailure::kTruncated},
      {"a header of 20 bytes", WithHeaderSize(MakeBmp(plain), 20), DecodeFailure::kUnsupported},
      {"a header longer than the file", WithHeaderSize(MakeBmp(plain), 200),
       DecodeFailure::kTruncated},
      {"width 0", MakeBmp(zeroWidth), DecodeFailure::kCorrupt},
      {"2 bits a pixel", MakeBmp(twoBits), DecodeFailure::kUnsupported},
      {"BI_JPEG", MakeBmp(jpeg), DecodeFailure::kUnsupported},
      {"BI_PNG", MakeBmp(png), DecodeFailure::kUnsupported},
      {"BI_ALPHABITFIELDS", MakeBmp(alphaFields), DecodeFailure::kUnsupported},
      {"bit fields of 24 bits", MakeBmp(fields24), DecodeFailure::kCorrupt},
      {"bit fields without a red mask", MakeBmp(noRed), DecodeFailure::kCorrupt},
      {"bit fields of zero masks", MakeBmp(noMasks), DecodeFailure::kCorrupt},
      {"bit fields cut in the masks", Cut(MakeBmp(fields), 4 + 6), DecodeFailure::kTruncated},
      {"no pixel bytes", MakeBmp(noPixels), DecodeFailure::kTruncated},
      {"the last pixel byte missing", Cut(MakeBmp(plain), 1), DecodeFailure::kTruncated},
      {"a colour table shorter than declared", MakeBmp(shortTable), DecodeFailure::kTruncated},
      // Microsoft's documentation: a top-down bitmap cannot be compressed.
      {"top-down run-length data", MakeBmp(rleTopDown), DecodeFailure::kCorrupt},
      {"run-length data without their size", MakeBmp(rleNoSize), DecodeFailure::kCorrupt},
      {"run-length data shorter than their size", MakeBmp(rleSizePastFile),
       DecodeFailure::kTruncated},
      {"RLE8 of 4 bits a pixel", MakeBmp(rle8Of4Bits), DecodeFailure::kCorrupt},
      {"RLE4 of 8 bits a pixel", MakeBmp(rle4Of8Bits), DecodeFailure::kCorrupt},
      {"run-length data declaring 60000 x 60000", MakeBmp(hugeRle), DecodeFailure::kTooLarge},
  };
  for (const RefusedCase &c : cases) {
    SCOPED_TRACE(c.name);
    StandinResetAll();
    Decoded decoded = Decode(c.file);
    EXPECT_EQ(decoded.colour, nullptr);
    EXPECT_EQ(decoded.alpha, nullptr);
    EXPECT_EQ(decoded.failure, c.reason) << DecodeFailureName(decoded.failure);
    EXPECT_EQ(StandinLiveBlockCount(), 0);
    // Not even the small first block of one was made.
    EXPECT_TRUE(StandinLockEvents().empty());
  }
}

TEST_F(DecodeBmpTest, ATinyRunLengthFileCostsItsBlockAndNoMore) {
  // Two rows of data and the end of the bitmap, declaring 6000 x 5000.
  BmpFileParts parts = Runs(8, {255, 1, 255, 2, 0, 0, 3, 3, 0, 1});
  // Only the declared size grows. The runs still draw just 510 pixels of the bottom row and 3 of
  // the next, so nearly the whole picture has to come out black without any data for it.
  parts.width = 6000;
  parts.height = 5000;
  const Bytes file = MakeBmp(parts);
  // 54 bytes of headers, 16 of colour table and 10 of runs make 80.
  ASSERT_LT(file.size(), 100u);
  Decoded decoded = Decode(file);
  ASSERT_NE(decoded.colour, nullptr) << DecodeFailureName(decoded.failure);
  EXPECT_EQ(decoded.alpha, nullptr);
  // One block, of the picture's size, and nothing else made on the way.
  EXPECT_EQ(StandinLiveBlockCount(), 1);
  // A block of any other size would betray a working copy, such as the picture expanded to 8-bit
  // indexes first. The full block takes 18000 * 5000 = 90 million bytes of pixels and its header.
  for (const StandinLockEvent &event : StandinLockEvents())
    EXPECT_TRUE(event.size == kDibHeaderBytes ||
                event.size == static_cast<SIZE_T>(DibBlockBytes(6000, 5000)))
        << event.size;
  const uint8_t *pixels = DibPixels(GlobalLock(decoded.colour));
  const size_t stride = static_cast<size_t>(DibStride(6000));
  // y counts from the bottom, as the block stores its rows, so row 0 is the first one the runs
  // draw.
  auto rgb = [&](size_t x, size_t y) {
    const uint8_t *p = pixels + y * stride + 3 * x;
    return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  };
  // The probes sit on both sides of each edge: 255 greens fill columns 0 to 254, 255 reds fill 255
  // to 509, and column 510 was never drawn. The last probe is the final pixel of the top row, the
  // far end of the block.
  EXPECT_EQ(rgb(0, 0), G);
  EXPECT_EQ(rgb(254, 0), G);
  EXPECT_EQ(rgb(255, 0), R);
  EXPECT_EQ(rgb(509, 0), R);
  EXPECT_EQ(rgb(510, 0), K);
  EXPECT_EQ(rgb(2, 1), W);
  EXPECT_EQ(rgb(3, 1), K);
  EXPECT_EQ(rgb(5999, 4999), K);
  GlobalUnlock(decoded.colour);
  GlobalFree(decoded.colour);
}

struct AlphaCase {
  const char *name;
  BmpFileParts parts;
  // Kept apart from the list below, because an alpha of all zeros is a valid result and differs
  // from having no alpha at all.
  bool carriesAlpha;
  std::vector<uint8_t> alpha; // of each pixel, top row first
};

// Two rules meet here. Without an alpha mask, the fourth bytes of a BI_RGB file count as alpha
// only if at least one is not zero. With a mask in a V4 or V5 header they count even when all are
// zero, which makes the picture fully transparent.
TEST_F(DecodeBmpTest, ThirtyTwoBitFilesHandOverTheirAlpha) {
  // Two pixels: blue-green-red 10 20 30 and 40 50 60, with the fourth bytes given.
  auto pixels = [](uint8_t first, uint8_t second) {
    return Bytes{0x10, 0x20, 0x30, first, 0x40, 0x50, 0x60, second};
  };
  const std::vector<uint32_t> rgba = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  // The 4-bit alpha mask 0x0F000000 is widened like a colour channel: 0x0F becomes 0xFF and 0x08
  // becomes 0x88. Each case has the same colour bytes, so a single expected pair of colours serves
  // all of them.
  const AlphaCase cases[] = {
      {"BI_RGB, every fourth byte zero: opaque",
       {.width = 2, .bitCount = 32, .pixels = pixels(0, 0)},
       false,
       {}},
      {"BI_RGB, fourth bytes not all zero: alpha",
       {.width = 2, .bitCount = 32, .pixels = pixels(0, 0x80)},
       true,
       {0, 0x80}},
      {"V5 bit fields with an alpha mask: alpha, zero too",
       {.headerSize = 124,
        .width = 2,
        .bitCount = 32,
        .compression = 3,
        .masks = rgba,
        .pixels = pixels(0, 0)},
       true,
       {0, 0}},
      {"V4 bit fields with an alpha mask of 4 bits",
       {.headerSize = 108,
        .width = 2,
        .bitCount = 32,
        .compression = 3,
        .masks = {0xFF0000, 0xFF00, 0xFF, 0x0F000000},
        .pixels = pixels(0x0F, 0x08)},
       true,
       {0xFF, 0x88}},
      {"bit fields after a 40-byte header: three masks, no alpha",
       {.width = 2,
        .bitCount = 32,
        .compression = 3,
        .masks = {0xFF0000, 0xFF00, 0xFF},
        .pixels = pixels(0x12, 0x34)},
       false,
       {}},
      {"V5 bit fields with a zero alpha mask",
       {.headerSize = 124,
        .width = 2,
        .bitCount = 32,
        .compression = 3,
        .masks = {0xFF0000, 0xFF00, 0xFF, 0},
        .pixels = pixels(0x12, 0x34)},
       false,
       {}},
      {"24 bits",
       {.width = 2, .bitCount = 24, .pixels = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0}},
       false,
       {}},
  };
  for (const AlphaCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakeBmp(c.parts);
    Decoded decoded = Decode(file);
    ASSERT_NE(decoded.colour, nullptr) << DecodeFailureName(decoded.failure);
    // The colour is the same whether or not alpha is asked for.
    EXPECT_EQ(TopDownColours(decoded.colour, 2, 1), (Colours{0x302010, 0x605040}));
    // Asks for no alpha, so the decoder takes the path on which the fourth bytes have nowhere to
    // go.
    HGLOBAL alone = DecodeBmpToDib(file.data(), file.size());
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(TopDownColours(alone, 2, 1), (Colours{0x302010, 0x605040}));
    GlobalFree(alone);
    if (c.carriesAlpha) {
      ASSERT_NE(decoded.alpha, nullptr);
      // The alpha block is an ordinary picture with the alpha repeated in red, green and blue, so
      // 0x80 is expected as 0x808080 and the colour helper can read it.
      Colours want;
      for (uint8_t a : c.alpha)
        want.push_back(Grey(a));
      EXPECT_EQ(TopDownColours(decoded.alpha, 2, 1), want);
      GlobalFree(decoded.alpha);
    } else {
      EXPECT_EQ(decoded.alpha, nullptr);
    }
    GlobalFree(decoded.colour);
    EXPECT_EQ(StandinLiveBlockCount(), 0);
  }
}

TEST_F(DecodeBmpTest, AlphaOfATopDownFileFollowsItsRows) {
  // 1 x 2 top-down: the top pixel half transparent, the bottom one opaque.
  const Bytes file =
      MakeBmp({.width = 1, .height = -2, .bitCount = 32, .pixels = {1, 2, 3, 0x80, 4, 5, 6, 0xFF}});
  Decoded decoded = Decode(file);
  ASSERT_NE(decoded.colour, nullptr);
  ASSERT_NE(decoded.alpha, nullptr);
  EXPECT_EQ(TopDownColours(decoded.colour, 1, 2), (Colours{0x030201, 0x060504}));
  // Both blocks are stored bottom-up, so a top-down file has to be flipped in both. If only the
  // colours were flipped, these two alphas would come out in the opposite order.
  EXPECT_EQ(TopDownColours(decoded.alpha, 1, 2), (Colours{Grey(0x80), Grey(0xFF)}));
  GlobalFree(decoded.colour);
  GlobalFree(decoded.alpha);
}

// Bytes of a repeatable pattern, for pixels and indexes.
Bytes PatternBytes(size_t count, uint32_t seed) {
  Bytes bytes(count);
  // The steps below are an xorshift, which never leaves 0 once it is there; the + 1 keeps a seed
  // of 0 from starting at it. The same seed always gives the same bytes, so a failure can be
  // repeated, and a longer request begins with the bytes of a shorter one.
  uint32_t state = seed * 2654435761u + 1;
  for (uint8_t &byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The top byte of the 32-bit state is kept, one byte for each round.
    byte = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

// Rows of `height` for a picture `width` wide at `bitCount`, each padded to 4 bytes.
Bytes PatternRows(int32_t width, int32_t height, uint16_t bitCount, uint32_t seed) {
  // Rounds the row's bits up to whole groups of 32: 13 pixels of 1 bit give 4 bytes, and 5 pixels
  // of 24 bits, which need 15, give 16. The padding is filled with pattern bytes as well, not
  // zeros.
  const size_t stride = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
  return PatternBytes(stride * static_cast<size_t>(height < 0 ? -height : height), seed);
}

std::vector<uint32_t> PatternPalette(size_t entries) {
  std::vector<uint32_t> palette;
  // The seed is fixed, so a palette of 16 is the beginning of one of 256.
  const Bytes bytes = PatternBytes(entries * 3, 7);
  for (size_t i = 0; i < entries; ++i)
    palette.push_back(uint32_t{bytes[3 * i]} << 16 | uint32_t{bytes[3 * i + 1]} << 8 |
                      bytes[3 * i + 2]);
  return palette;
}

uint32_t PixelsAtOf(const Bytes &file) {
  return LoadLittle32(&file[10]);
}

// The file with its pixels declared to start at `offBits`, nothing else changed.
Bytes WithPixelsAt(Bytes file, uint32_t offBits) {
  // No byte moves, so the offset may point into the headers or the colour table, and the row is
  // then made of whatever those bytes hold.
  StoreLittle32(&file[10], offBits);
  return file;
}

// The file with `gap` bytes of 0x5A between its colour table and its pixels.
Bytes WithGapBeforePixels(Bytes file, size_t gap) {
  const uint32_t offBits = PixelsAtOf(file);
  // The old offset is read before this insertion and the gap goes in exactly there, so the headers
  // and table stay where they were. The offset and the file size are then raised to match, which
  // keeps the file consistent.
  file.insert(file.begin() + offBits, gap, 0x5A);
  StoreLittle32(&file[10], offBits + static_cast<uint32_t>(gap));
  StoreLittle32(&file[2], static_cast<uint32_t>(file.size()));
  return file;
}

// A BI_RGB file's 40-byte header made `extra` bytes longer (zeros), as no Windows header is.
Bytes WithLongerHeader(Bytes file, size_t extra) {
  // Offset 54 is the end of a 40-byte header, so the zeros become its tail. The header size, pixel
  // offset and file size all have to grow with it: 5960 extra bytes make a header of 6000. It
  // suits only files without masks, since those would be pushed away from offset 54.
  file.insert(file.begin() + 54, extra, 0);
  StoreLittle32(&file[14], LoadLittle32(&file[14]) + static_cast<uint32_t>(extra));
  StoreLittle32(&file[10], PixelsAtOf(file) + static_cast<uint32_t>(extra));
  StoreLittle32(&file[2], static_cast<uint32_t>(file.size()));
  return file;
}

struct StreamCase {
  const char *name;
  Bytes file;
  // Whether every shorter file is refused: not so when the rows start inside the headers.
  bool cutsRefused = true;
};

// Files of every layout, a few of them with rows wider than the decoder converts at once.
std::vector<StreamCase> StreamCases() {
  const std::vector<uint32_t> rgba = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  const std::vector<uint32_t> four = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
  // Traced: three greens, then an absolute run of red, white and green with one padding byte, and
  // the end of the line. The delta moves 2 right and 1 up, which skips a row; four reds and an end
  // of line follow, then a full row of white. With the end marker this uses every kind of code.
  const Bytes rle8 = {3, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 2, 1, 4, 2, 0, 0, 8, 3, 0, 1};
  // The absolute run of 5 indexes takes 3 bytes and one of padding. It starts at column 4 of 8, so
  // its fifth index falls past the edge of the row and must be dropped while its bytes are still
  // consumed.
  const Bytes rle4 = {4, 0x12, 0, 5, 0x31, 0x23, 0x10, 0, 0,    0, 0,
                      2, 1,    1, 3, 0x30, 0,    0,    8, 0x21, 0, 1};
  // The data go on past the end of the bitmap, as far as their declared size.
  Bytes rle8AndMore = rle8;
  // MakeBmp takes the declared size from the data, so it becomes 28 here instead of 22. The file
  // is then incomplete if even one byte after the end marker is missing, which the test that cuts
  // files relies on.
  rle8AndMore.insert(rle8AndMore.end(), {5, 5, 0, 0, 7, 7});
  Bytes alphaRows = PatternRows(4, 3, 32, 10);
  alphaRows[3] = 0x80; // some fourth byte not zero
  BmpFileParts tableOf16 = {.width = 4,
                            .height = 2,
                            .bitCount = 8,
                            .palette = PatternPalette(16),
                            .colorsUsed = 16,
                            .pixels = Bytes{15, 0, 3, 9, 1, 2, 14, 5}};
  // The table takes 54 to 117 and the pixels follow at 118. Moved back by 4, the two rows are the
  // last table entry and the first four pixel bytes. The final four bytes are then not needed,
  // which is why this case does not expect every cut to be refused.
  const Bytes inTable = MakeBmp(tableOf16);
  return {
      {"1 bit", MakeBmp({.width = 13,
                         .height = 5,
                         .bitCount = 1,
                         .palette = PatternPalette(2),
                         .pixels = PatternRows(13, 5, 1, 1)})},
      {"4 bits", MakeBmp({.width = 9,
                          .height = 4,
                          .bitCount = 4,
                          .palette = PatternPalette(16),
                          .pixels = PatternRows(9, 4, 4, 2)})},
      {"8 bits, a table of 200", MakeBmp({.width = 7,
                                          .height = 3,
                                          .bitCount = 8,
                                          .palette = PatternPalette(200),
                                          .colorsUsed = 200,
                                          .pixels = PatternRows(7, 3, 8, 3)})},
      {"8 bits, core header", MakeBmp({.headerSize = 12,
                                       .width = 5,
                                       .height = 3,
                                       .bitCount = 8,
                                       .palette = PatternPalette(256),
                                       .pixels = PatternRows(5, 3, 8, 4)})},
      {"16 bits",
       MakeBmp({.width = 5, .height = 3, .bitCount = 16, .pixels = PatternRows(5, 3, 16, 5)})},
      {"16 bits, 5-6-5 bit fields after a 40-byte header",
       MakeBmp({.width = 6,
                .height = 3,
                .bitCount = 16,
                .compression = 3,
                .masks = {0xF800, 0x07E0, 0x001F},
                .pixels = PatternRows(6, 3, 16, 6)})},
      {"24 bits", MakeBmp({.width = 5, .height = 4, .pixels = PatternRows(5, 4, 24, 7)})},
      {"24 bits, top-down",
       MakeBmp({.width = 5, .height = -4, .pixels = PatternRows(5, 4, 24, 8)})},
      {"24 bits, V4 header, a gap before the pixels",
       WithGapBeforePixels(
           MakeBmp(
               {.headerSize = 108, .width = 3, .height = 2, .pixels = PatternRows(3, 2, 24, 9)}),
           37)},
      {"32 bits, BI_RGB with alpha",
       MakeBmp({.width = 4, .height = 3, .bitCount = 32, .pixels = alphaRows})},
      {"32 bits, V5 bit fields with alpha, top-down",
       MakeBmp({.headerSize = 124,
                .width = 3,
                .height = -3,
                .bitCount = 32,
                .compression = 3,
                .masks = rgba,
                .pixels = PatternRows(3, 3, 32, 11)})},
      {"1 bit, rows of 33000 pixels", MakeBmp({.width = 33000,
                                               .height = 2,
                                               .bitCount = 1,
                                               .palette = PatternPalette(2),
                                               .pixels = PatternRows(33000, 2, 1, 12)})},
      {"8 bits, rows of 5000 pixels", MakeBmp({.width = 5000,
                                               .height = 2,
                                               .bitCount = 8,
                                               .palette = PatternPalette(256),
                                               .pixels = PatternRows(5000, 2, 8, 13)})},
      {"24 bits, rows of 2000 pixels",
       MakeBmp({.width = 2000, .height = 2, .pixels = PatternRows(2000, 2, 24, 14)})},
      {"32 bits with alpha, rows of 1100 pixels",
       MakeBmp({.headerSize = 124,
                .width = 1100,
                .height = -2,
                .bitCount = 32,
                .compression = 3,
                .masks = rgba,
                .pixels = PatternRows(1100, 2, 32, 15)})},
      {"RLE8", MakeBmp({.width = 8,
                        .height = 4,
                        .bitCount = 8,
                        .compression = 1,
                        .palette = four,
                        .colorsUsed = 4,
                        .pixels = rle8})},
      {"RLE4", MakeBmp({.width = 8,
                        .height = 4,
                        .bitCount = 4,
                        .compression = 2,
                        .palette = four,
                        .colorsUsed = 4,
                        .pixels = rle4})},
      {"RLE8, bytes after the end of the bitmap", MakeBmp({.width = 8,
                                                           .height = 4,
                                                           .bitCount = 8,
                                                           .compression = 1,
                                                           .palette = four,
                                                           .colorsUsed = 4,
                                                           .pixels = rle8AndMore})},
      {"RLE8 without an end marker", MakeBmp({.width = 8,
                                              .height = 4,
                                              .bitCount = 8,
                                              .compression = 1,
                                              .palette = four,
                                              .colorsUsed = 4,
                                              .pixels = {8, 1, 0, 0, 5, 2}})},
      {"RLE8, a gap before the data", WithGapBeforePixels(MakeBmp({.width = 8,
                                                                   .height = 4,
                                                                   .bitCount = 8,
                                                                   .compression = 1,
                                                                   .palette = four,
                                                                   .colorsUsed = 4,
                                                                   .pixels = rle8}),
                                                          5)},
      {"24 bits, a header of 6000 bytes",
       WithLongerHeader(MakeBmp({.width = 3, .height = 2, .pixels = PatternRows(3, 2, 24, 16)}),
                        5960)},
      {"8 bits, rows that start inside the colour table",
       WithPixelsAt(inTable, PixelsAtOf(inTable) - 4), false},
      {"24 bits, rows that start at the file's first byte",
       WithPixelsAt(MakeBmp({.width = 2, .height = 2, .pixels = PatternRows(2, 2, 24, 17)}), 0),
       false},
  };
}

// The decodings a file's pieces are compared across: pieces of 1, 3 (with empty pieces between)
// and 7 bytes and the whole file, each with the size known ahead and not.
std::vector<std::pair<std::string, PiecedFile>> PieceSplits(const Bytes &file) {
  // The pieces point into `file`, which must outlive the list returned. The empty pieces check
  // that a piece without bytes is not taken for the end of the file.
  return {{"pieces of 1", PiecesOf(file, 1)},
          {"pieces of 3 and empty ones", PiecesOf(file, 3, true)},
          {"pieces of 7", PiecesOf(file, 7)},
          {"one piece", PiecesOf(file, file.size())}};
}

TEST_F(DecodeBmpTest, PiecesOfAnySizeGiveTheWholeFilesPixels) {
  for (const StreamCase &c : StreamCases()) {
    SCOPED_TRACE(c.name);
    const DecodedBytes whole = TakeDecoded(Decode(c.file));
    // The decoding in one go is the yardstick for everything below, so it has to succeed first;
    // otherwise two equal refusals would count as a match.
    ASSERT_EQ(whole.failure, DecodeFailure::kNone) << DecodeFailureName(whole.failure);
    ASSERT_TRUE(whole.colour.has_value());
    for (bool sizeKnown : {true, false}) {
      SCOPED_TRACE(sizeKnown ? "size known" : "size unknown");
      // Not const, because PiecedSource writes to the PiecedFile it is given.
      for (auto &[name, pieces] : PieceSplits(c.file))
        EXPECT_EQ(DecodeFrom(PiecedSource(pieces, sizeKnown)), whole) << name;
      // Two pieces split at every byte of the headers and the first pixels: every boundary between
      // the file header, the bitmap header, the masks, the colour table and the rows.
      const size_t lastSplit = std::min<size_t>(c.file.size() - 1, PixelsAtOf(c.file) + 16);
      // Starts at 1 and stops before the file's end, so both pieces hold at least one byte. With
      // pixels at offset 54, and bytes enough after them, the splits run from 1 to 70.
      for (size_t split = 1; split <= lastSplit; ++split) {
        PiecedFile pieces = PiecesEndingAt(c.file, {split});
        ASSERT_EQ(DecodeFrom(PiecedSource(pieces, sizeKnown)), whole) << "split at " << split;
      }
      // And all of those boundaries in one file.
      const uint32_t headerEnd = 14 + LoadLittle32(&c.file[14]);
      // 2 ends the signature, 14 the file header and 18 the field with the header's size. 66 ends
      // three masks that follow a 40-byte header, since 54 + 12 = 66, and 70 is one 4-byte value
      // further. Offsets that mean nothing in a given layout are just more places to cut.
      PiecedFile atBoundaries = PiecesEndingAt(
          c.file, {2, 14, 18, headerEnd, 66, 70, PixelsAtOf(c.file), PixelsAtOf(c.file) + 4});
      EXPECT_EQ(DecodeFrom(PiecedSource(atBoundaries, sizeKnown)), whole);
    }
    // The capture's decoder reads the same.
    PiecedFile pieces = PiecesOf(c.file, 7);
    // Not null to begin with, so a file without alpha passes only if the decoder clears it.
    HGLOBAL alpha = reinterpret_cast<HGLOBAL>(uintptr_t{1});
    HGLOBAL colour = DecodeBmpFile(PiecedSource(pieces, false), &alpha);
    // DecodeBmpFile hands back no reason, so kNone is put in by hand to make the comparison one of
    // the two blocks alone.
    EXPECT_EQ(TakeDecoded({colour, alpha, DecodeFailure::kNone}), whole);
    EXPECT_EQ(StandinLiveBlockCount(), 0);
  }
}

// The lengths a file is cut to: every one up to 64 bytes into its pixels and in its last 64, and
// in between every one of a small file and every 61st of a larger one.
std::vector<size_t> CutLengths(const Bytes &file) {
  const size_t size = file.size();
  // 61 shares no factor with 3 or 4, so the cuts in the middle of a larger file fall at changing
  // places within a pixel and within a 4-byte group. A step of 60 would meet the same place each
  // time.
  const size_t step = size <= 2048 ? 1 : 61;
  std::vector<size_t> lengths;
  for (size_t length = 0; length < size; ++length)
    if (length <= PixelsAtOf(file) + 64 || length + 64 >= size || length % step == 0)
      lengths.push_back(length);
  return lengths;
}

TEST_F(DecodeBmpTest, AFileCutAtAnyLengthIsRefusedInPiecesToo) {
  for (const StreamCase &c : StreamCases()) {
    // When the rows start inside the headers, the bytes at the end of the file may not belong to
    // the picture, so a shorter file can still be whole.
    if (!c.cutsRefused)
      continue;
    SCOPED_TRACE(c.name);
    for (size_t length : CutLengths(c.file)) {
      // A copy of exactly this length, not a view of the longer file, so the sanitizers can notice
      // a read past the cut.
      const Bytes cut(c.file.begin(), c.file.begin() + static_cast<ptrdiff_t>(length));
      // With fewer than 2 bytes the signature is not complete, so the file is not known to be a
      // BMP. From 2 on, each cut must be told as a shortage, wherever it falls.
      const DecodedBytes refused{length < 2 ? DecodeFailure::kNotThisFormat
                                            : DecodeFailure::kTruncated,
                                 std::nullopt, std::nullopt};
      ASSERT_EQ(TakeDecoded(Decode(cut)), refused) << "cut to " << length;
      // With the size unknown, the decoder learns that bytes are missing only when the pieces run
      // out, which can be after its block was made. The count below checks that such a block was
      // freed.
      PiecedFile pieces = PiecesOf(cut, 7);
      ASSERT_EQ(DecodeFrom(PiecedSource(pieces, false)), refused) << "cut to " << length;
      ASSERT_EQ(StandinLiveBlockCount(), 0);
    }
  }
}

// The colours of the 24-bit pixels a file's bytes from `at` make, 0xRRGGBB.
Colours ColoursOfBytes(const Bytes &file, size_t at, size_t count) {
  Colours colours;
  // Reads one unbroken row, blue first, so the file must hold 3 * count bytes from `at` on. It
  // takes the wanted colours from the file itself, which spares the test from writing out what its
  // headers contain.
  for (size_t i = 0; i < count; ++i, at += 3)
    colours.push_back(uint32_t{file[at + 2]} << 16 | uint32_t{file[at + 1]} << 8 | file[at]);
  return colours;
}

// Rows declared to start inside the bytes before them are read from those bytes, as from a whole
// file; a header too long to be kept whole cannot hold them.
TEST_F(DecodeBmpTest, RowsDeclaredInsideTheHeadersAreReadFromThem) {
  const Bytes plain = MakeBmp({.width = 2, .height = 1, .pixels = PatternRows(2, 1, 24, 18)});
  // The row is now the file header itself. Its first pixel is 'B', 'M' and the low byte of the
  // file size, 62, which gives 0x3E4D42; the next three bytes are the zeros above that size, so
  // the second pixel is black.
  const Bytes atStart = WithPixelsAt(plain, 0);
  const Bytes longHeader = WithLongerHeader(plain, 100);
  // The 100 extra header bytes take offsets 54 to 153, so a row at 60 lies among their zeros and
  // both pixels are black.
  const Bytes inLongHeader = WithPixelsAt(longHeader, 60);
  const std::vector<uint32_t> palette = PatternPalette(16);
  const Bytes table = MakeBmp(
      {.width = 4, .bitCount = 8, .palette = palette, .colorsUsed = 16, .pixels = {1, 2, 3, 4}});
  // The last entry's blue, green, red and zero byte are the row's indexes.
  const Bytes inTable = WithPixelsAt(table, PixelsAtOf(table) - 4);
  // Its blue, green and red are the first three indexes. The fourth byte of an entry is 0, which
  // is why the last wanted colour is palette[0].
  const uint32_t last = palette[15];
  // Indexes past the table of 16 are black.
  auto entry = [&](uint32_t index) { return index < 16 ? palette[index] : 0; };
  const struct {
    const char *name;
    Bytes file;
    Colours want;
  } cases[] = {
      {"at the file's first byte", atStart, ColoursOfBytes(atStart, 0, 2)},
      {"inside a header of 140 bytes", inLongHeader, ColoursOfBytes(inLongHeader, 60, 2)},
      {"at the colour table's last entry",
       inTable,
       {entry(last & 0xFF), entry(last >> 8 & 0xFF), entry(last >> 16), palette[0]}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (bool sizeKnown : {true, false}) {
      // In pieces of one byte, the row is made of bytes that were handed over before the decoder
      // reached the end of the headers, so it has to have kept them.
      PiecedFile pieces = PiecesOf(c.file, 1);
      HGLOBAL block = DecodeBmpToDib(PiecedSource(pieces, sizeKnown), nullptr, nullptr);
      ASSERT_NE(block, nullptr);
      // Every picture here is one row high, so the number of colours wanted is also its width.
      EXPECT_EQ(TopDownColours(block, static_cast<int32_t>(c.want.size()), 1), c.want);
      GlobalFree(block);
    }
  }
  // The header is now 6040 bytes long, against the 140 that decode above. A long header alone is
  // no reason to refuse: the stream cases include one of 6000 bytes whose rows follow it in the
  // usual way.
  const Bytes inHugeHeader = WithPixelsAt(WithLongerHeader(plain, 6000), 60);
  for (bool sizeKnown : {true, false}) {
    PiecedFile pieces = PiecesOf(inHugeHeader, 5);
    EXPECT_EQ(DecodeFrom(PiecedSource(pieces, sizeKnown)),
              (DecodedBytes{DecodeFailure::kCorrupt, std::nullopt, std::nullopt}));
  }
  EXPECT_EQ(StandinLiveBlockCount(), 0);
}

// The capture hands a file over in pieces: while an uncompressed file decodes from them, the most
// memory live at once is its blocks and a little, never the file beside them. A file of unknown
// size that declares a large picture and ends early costs its block and no more; one that
// declares a picture no block can hold costs nothing.
TEST_F(DecodeBmpTest, StreamedRowsAreNotHeldBesideTheBlocks) {
#if defined(GLIMVAR_ALLOCATION_HOOKS)
  // The counters read below mean something only once the hooks are in place, so nothing is
  // measured without them.
  ASSERT_TRUE(InstallAllocationHooks());
  // 64 KiB leaves room for small buffers but not for a copy of a file: the smallest picture in the
  // table below has more than 1.5 million bytes of rows.
  constexpr size_t kLittle = size_t{64} << 10;
  const struct {
    const char *name;
    BmpFileParts parts;
  } cases[] = {
      {"24 bits", {.width = 1500, .height = 1000, .pixels = PatternRows(1500, 1000, 24, 20)}},
      {"24 bits, top-down",
       {.width = 1500, .height = -1000, .pixels = PatternRows(1500, 1000, 24, 21)}},
      {"32 bits with alpha",
       {.width = 1024, .height = 768, .bitCount = 32, .pixels = PatternRows(1024, 768, 32, 22)}},
      {"16 bits",
       {.width = 1024, .height = 768, .bitCount = 16, .pixels = PatternRows(1024, 768, 16, 23)}},
      {"8 bits",
       {.width = 2000,
        .height = 1000,
        .bitCount = 8,
        .palette = PatternPalette(256),
        .pixels = PatternRows(2000, 1000, 8, 24)}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakeBmp(c.parts);
    PiecedFile pieces = PiecesOf(file, size_t{64} << 10);
    // Taken after the file and its pieces were made, so they belong to the starting level and not
    // to what the decoding costs. Starting the high mark from the same level makes the difference
    // further down the decoding's own peak.
    const size_t before = liveBytes.load();
    mostLiveBytes = before;
    HGLOBAL alpha = nullptr;
    HGLOBAL block = DecodeBmpFile(PiecedSource(pieces, false), &alpha);
    // Read at once, before anything else in this test can allocate and raise the mark.
    const size_t most = mostLiveBytes.load() - before;
    ASSERT_NE(block, nullptr);
    const int32_t height = c.parts.height < 0 ? -c.parts.height : c.parts.height;
    // The alpha block is as large as the colour block, so a file with alpha may cost twice as
    // much. The check after this makes sure that only the 32-bit case gets that allowance.
    const size_t blocks = size_t(DibBlockBytes(c.parts.width, height)) * (alpha ? 2 : 1);
    EXPECT_EQ(alpha != nullptr, c.parts.bitCount == 32);
    GlobalFree(block);
    if (alpha != nullptr)
      GlobalFree(alpha);
    // For the 24-bit picture the rows take 4500 * 1000 = 4.5 million bytes, about as much as the
    // block. Holding the file as well would nearly double the peak and go far over the limit.
    EXPECT_LT(most, blocks + kLittle)
        << "blocks of " << blocks << " bytes, a file of " << file.size();
  }
  // 4000 x 3000 at 24 bits, with a hundred bytes of its 36 MB of rows.
  const Bytes start = MakeBmp({.width = 4000, .height = 3000, .pixels = PatternBytes(100, 25)});
  // Unlike the files above, this one ends almost at once: 54 bytes of headers and 100 of rows make
  // 22 pieces of 7.
  PiecedFile pieces = PiecesOf(start, 7);
  const size_t before = liveBytes.load();
  mostLiveBytes = before;
  // Two marks are watched here: the peak of everything live at once, and the largest single
  // request, which would also show a buffer sized from the declared picture.
  largestAllocation = 0;
  EXPECT_EQ(DecodeFrom(PiecedSource(pieces, false)),
            (DecodedBytes{DecodeFailure::kTruncated, std::nullopt, std::nullopt}));
  const size_t blockBytes = size_t(DibBlockBytes(4000, 3000));
  // Room for the one block of 36 million bytes and its header, though the file is refused in the
  // end. The block may be made because nothing tells ahead that the rows are missing.
  EXPECT_LT(mostLiveBytes.load() - before, blockBytes + kLittle);
  EXPECT_LT(largestAllocation.load(), blockBytes + kLittle);
  EXPECT_EQ(StandinLiveBlockCount(), 0);
  // 60000 x 60000 with no rows at all: no block can hold it, which is told before any allocation
  // when nothing tells that the rows are missing.
  const Bytes hugeFile = MakeBmp({.width = 60000, .height = 60000});
  PiecedFile huge = PiecesOf(hugeFile, 7);
  largestAllocation = 0;
  // The size is unknown here, so the dimensions decide and the reason is kTooLarge. A file of this
  // declared size that is decoded whole from memory is refused as truncated instead, since its
  // length already shows that the rows cannot be there.
  EXPECT_EQ(DecodeFrom(PiecedSource(huge, false)),
            (DecodedBytes{DecodeFailure::kTooLarge, std::nullopt, std::nullopt}));
  // Nothing near the size of a picture was ever requested, so the refusal came before the attempt
  // to make a block and not from its failure.
  EXPECT_LT(largestAllocation.load(), kLittle);
#else
  GTEST_SKIP() << "needs the AddressSanitizer's allocation hooks";
#endif
}

} // namespace
