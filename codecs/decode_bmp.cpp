#include "codecs/decode_bmp.h"

#include <algorithm>
#include <cstring>

#include "codecs/bmp_format.h"
#include "codecs/bmp_layout.h"
#include "codecs/bmp_runs.h"
#include "codecs/byte_order.h"
#include "image/dib.h"

namespace {

// Where a mask's channel sits in a pixel: its lowest set bit and the run of bits from there.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int width = 0;
};

Channel ChannelOf(uint32_t mask) {
  Channel channel{mask, 0, 0};
  if (mask == 0)
    return channel;
  while (((mask >> channel.shift) & 1) == 0)
    ++channel.shift;
  while (channel.shift + channel.width < 32 && ((mask >> (channel.shift + channel.width)) & 1) != 0)
    ++channel.width;
  return channel;
}

// A channel's value widened to 8 bits as Windows converts bit-field pixels: a wider channel keeps
// its top 8 bits; a narrower one is placed at the top and repeated once below itself, which
// repeats the high bits into the low ones for 4 to 7 bits (5 bits v: v << 3 | v >> 2) and leaves
// the lowest bits zero for 1 to 3 (1 bit: 0 or 0xC0).
uint8_t Widen(uint32_t pixel, const Channel &channel) {
  if (channel.width == 0)
    return 0;
  // Only the mask's lowest run of bits counts, as Windows reads a mask with a gap in it.
  const uint32_t value =
      static_cast<uint32_t>((pixel >> channel.shift) & ((uint64_t{1} << channel.width) - 1));
  if (channel.width >= 8)
    return static_cast<uint8_t>(value >> (channel.width - 8));
  const uint32_t top = value << (8 - channel.width);
  return static_cast<uint8_t>(top | top >> channel.width);
}

struct Rows {
  uint8_t *colour = nullptr;
  uint8_t *alpha = nullptr; // null: no alpha wanted or carried
  size_t stride = 0;
};

// Uncompressed rows are converted in pieces of at most this many bytes of whole pixels, read in
// place when the file's piece at hand holds them.
constexpr size_t kMostChunkBytes = 4096;

// The next `count` bytes (at least one), in place when one piece of the file holds them, else
// copied to `scratch`; null when the file ends first.
const uint8_t *TakeBytes(SourceReader &reader, size_t count, uint8_t *scratch) {
  ByteSpan span;
  if (!TakeSourceSpan(reader, count, &span))
    return nullptr;
  if (span.size == count)
    return span.data;
  std::memcpy(scratch, span.data, span.size);
  const size_t rest = count - span.size;
  return ReadSourceBytes(reader, scratch + span.size, rest) == rest ? scratch : nullptr;
}

// `count` pixels of an uncompressed row that start at a byte of it into block pixels; true when
// some pixel's alpha value is not zero.
bool ConvertPixels(const BmpLayout &layout, const BmpColourTable &table,
                   const Channel (&channels)[4], const uint8_t *bytes, size_t count, uint8_t *out,
                   uint8_t *alphaOut) {
  const uint32_t bitCount = layout.bitCount;
  bool anyAlpha = false;
  for (size_t x = 0; x < count; ++x, out += 3) {
    if (bitCount == 16 || bitCount == 32) {
      const uint32_t pixel =
          bitCount == 16 ? LoadLittle16(bytes + x * 2) : LoadLittle32(bytes + x * 4);
      out[0] = Widen(pixel, channels[2]);
      out[1] = Widen(pixel, channels[1]);
      out[2] = Widen(pixel, channels[0]);
      if (alphaOut != nullptr) {
        const uint8_t value = Widen(pixel, channels[3]);
        anyAlpha = anyAlpha || value != 0;
        alphaOut[0] = alphaOut[1] = alphaOut[2] = value;
        alphaOut += 3;
      }
    } else {
      // Pixels of 1, 4 and 8 bits fill each byte from its most significant bit.
      const size_t bit = x * bitCount;
      const uint32_t index = (bytes[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
      PutPaletteColour(table, index, out);
    }
  }
  return anyAlpha;
}

// Every uncompressed row, read in the file's order; kNone, or kTruncated when the file ends
// before them. `anyAlpha` tells whether some pixel's alpha value is not zero.
DecodeFailure ConvertRows(SourceReader &reader, const BmpLayout &layout,
                          const BmpColourTable &table, const Rows &rows, bool *anyAlpha) {
  Channel channels[4];
  for (int i = 0; i < 4; ++i)
    channels[i] = ChannelOf(layout.masks[i]);
  const uint32_t bitCount = layout.bitCount;
  const size_t width = static_cast<size_t>(layout.width);
  const uint64_t rowBytes = (uint64_t{width} * bitCount + 7) / 8;
  const uint64_t padding = layout.stride - rowBytes;
  // Whole bytes of whole pixels: 8 / bitCount pixels a byte below 8 bits.
  const size_t chunkPixels =
      bitCount >= 8 ? kMostChunkBytes / (bitCount / 8) : kMostChunkBytes * (8 / bitCount);
  uint8_t scratch[kMostChunkBytes];
  *anyAlpha = false;
  for (int64_t fileRow = 0; fileRow < layout.height; ++fileRow) {
    // Block row y counts from the bottom, as a bottom-up file's rows do.
    const int64_t y = layout.topDown ? layout.height - 1 - fileRow : fileRow;
    const size_t offset = static_cast<size_t>(y) * rows.stride;
    uint8_t *out = rows.colour + offset;
    if (bitCount == 24) {
      // The file's blue-green-red pixels are the block's.
      if (ReadSourceBytes(reader, out, width * 3) != width * 3)
        return DecodeFailure::kTruncated;
    } else {
      uint8_t *alphaOut = rows.alpha != nullptr ? rows.alpha + offset : nullptr;
      for (size_t x = 0; x < width; x += chunkPixels) {
        const size_t count = std::min(chunkPixels, width - x);
        const uint8_t *bytes = TakeBytes(reader, (count * bitCount + 7) / 8, scratch);
        if (bytes == nullptr)
          return DecodeFailure::kTruncated;
        *anyAlpha |= ConvertPixels(layout, table, channels, bytes, count, out + 3 * x,
                                   alphaOut != nullptr ? alphaOut + 3 * x : nullptr);
      }
    }
    if (!SkipSourceBytes(reader, padding))
      return DecodeFailure::kTruncated;
  }
  return DecodeFailure::kNone;
}

bool CarriesAlpha(const BmpLayout &layout) {
  return layout.bitCount == 32 && layout.masks[3] != 0;
}

HGLOBAL Refuse(DecodeFailure reason, DecodeFailure *failure) {
  if (failure != nullptr)
    *failure = reason;
  return nullptr;
}

} // namespace

HGLOBAL DecodeBmpToDib(FileSource source, DecodeFailure *failure, HGLOBAL *alpha) {
  if (alpha != nullptr)
    *alpha = nullptr;
  BmpFileStart start;
  StartBmpFile(start, source);
  BmpLayout layout;
  BmpColourTable table;
  if (DecodeFailure reason = ReadBmpLayout(start, &layout, &table); reason != DecodeFailure::kNone)
    return Refuse(reason, failure);
  const bool wantAlpha = alpha != nullptr && CarriesAlpha(layout);
  // Both blocks must be possible before either is made.
  if (DibBlockBytes(layout.width, layout.height) > INT32_MAX)
    return Refuse(DecodeFailure::kTooLarge, failure);
  HGLOBAL block = AllocateDib(layout.width, layout.height);
  HGLOBAL alphaBlock = wantAlpha ? AllocateDib(layout.width, layout.height) : nullptr;
  if (block == nullptr || (wantAlpha && alphaBlock == nullptr)) {
    if (block != nullptr)
      GlobalFree(block);
    if (alphaBlock != nullptr)
      GlobalFree(alphaBlock);
    return Refuse(DecodeFailure::kNoMemory, failure);
  }
  // Pixels that start inside the bytes already read come first from those kept.
  SourceReader *pixels = &start.reader;
  ReplayedSource replay;
  SourceReader replayReader;
  if (layout.pixelsAt < start.position) {
    const ByteSpan kept{start.kept + layout.pixelsAt,
                        static_cast<size_t>(start.position - layout.pixelsAt)};
    replayReader = StartSourceReader(ReplaySource(replay, kept, start.reader));
    pixels = &replayReader;
  }
  Rows rows;
  rows.colour = DibPixels(GlobalLock(block));
  rows.alpha = alphaBlock != nullptr ? DibPixels(GlobalLock(alphaBlock)) : nullptr;
  rows.stride = static_cast<size_t>(DibStride(layout.width));
  bool anyAlpha = false;
  const DecodeFailure decoded =
      layout.compression == kBmpRle8 || layout.compression == kBmpRle4
          ? ExpandBmpRuns(*pixels, layout, table, rows.colour, rows.stride)
          : ConvertRows(*pixels, layout, table, rows, &anyAlpha);
  GlobalUnlock(block);
  if (alphaBlock != nullptr)
    GlobalUnlock(alphaBlock);
  if (decoded != DecodeFailure::kNone) {
    GlobalFree(block);
    if (alphaBlock != nullptr)
      GlobalFree(alphaBlock);
    return Refuse(decoded, failure);
  }
  // A BI_RGB file's fourth bytes, all zero, are the unused byte of an opaque picture.
  if (alphaBlock != nullptr && layout.alphaOnlyIfAnyNonZero && !anyAlpha) {
    GlobalFree(alphaBlock);
    alphaBlock = nullptr;
  }
  if (alpha != nullptr)
    *alpha = alphaBlock;
  if (failure != nullptr)
    *failure = DecodeFailure::kNone;
  return block;
}

HGLOBAL DecodeBmpToDib(const uint8_t *data, size_t size, DecodeFailure *failure, HGLOBAL *alpha) {
  MemoryFile file;
  return DecodeBmpToDib(MemoryFileSource(file, data, size), failure, alpha);
}
