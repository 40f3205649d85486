#include "codecs/decode_bmp.h"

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

// One uncompressed file row into block rows; true when some pixel's alpha value is not zero.
bool ConvertRow(const uint8_t *data, const BmpLayout &layout, const Channel (&channels)[4],
                const uint8_t *row, uint8_t *out, uint8_t *alphaOut) {
  const uint32_t bitCount = layout.bitCount;
  if (bitCount == 24) {
    std::memcpy(out, row, static_cast<size_t>(layout.width) * 3);
    return false;
  }
  bool anyAlpha = false;
  for (int64_t x = 0; x < layout.width; ++x, out += 3) {
    if (bitCount == 16 || bitCount == 32) {
      const uint32_t pixel = bitCount == 16 ? LoadLittle16(row + x * 2) : LoadLittle32(row + x * 4);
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
      const int64_t bit = x * bitCount;
      const uint32_t index = (row[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
      PutPaletteColour(data, layout, index, out);
    }
  }
  return anyAlpha;
}

// Every uncompressed row; true when some pixel's alpha value is not zero.
bool ConvertRows(const uint8_t *data, const BmpLayout &layout, const Rows &rows) {
  Channel channels[4];
  for (int i = 0; i < 4; ++i)
    channels[i] = ChannelOf(layout.masks[i]);
  bool anyAlpha = false;
  for (int64_t y = 0; y < layout.height; ++y) {
    // Block row y counts from the bottom, as a bottom-up file's rows do.
    const int64_t fileRow = layout.topDown ? layout.height - 1 - y : y;
    const size_t offset = static_cast<size_t>(y) * rows.stride;
    anyAlpha |= ConvertRow(data, layout, channels,
                           data + layout.pixelsAt + layout.stride * static_cast<uint64_t>(fileRow),
                           rows.colour + offset, rows.alpha ? rows.alpha + offset : nullptr);
  }
  return anyAlpha;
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

HGLOBAL DecodeBmpToDib(const uint8_t *data, size_t size, DecodeFailure *failure, HGLOBAL *alpha) {
  if (alpha != nullptr)
    *alpha = nullptr;
  BmpLayout layout;
  if (DecodeFailure reason = ReadBmpLayout(data, size, &layout); reason != DecodeFailure::kNone)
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
  Rows rows;
  rows.colour = DibPixels(GlobalLock(block));
  rows.alpha = alphaBlock != nullptr ? DibPixels(GlobalLock(alphaBlock)) : nullptr;
  rows.stride = static_cast<size_t>(DibStride(layout.width));
  bool anyAlpha = false;
  if (layout.compression == kBmpRle8 || layout.compression == kBmpRle4)
    ExpandBmpRuns(data, layout, rows.colour, rows.stride);
  else
    anyAlpha = ConvertRows(data, layout, rows);
  GlobalUnlock(block);
  if (alphaBlock != nullptr) {
    GlobalUnlock(alphaBlock);
    // A BI_RGB file's fourth bytes, all zero, are the unused byte of an opaque picture.
    if (layout.alphaOnlyIfAnyNonZero && !anyAlpha) {
      GlobalFree(alphaBlock);
      alphaBlock = nullptr;
    }
    *alpha = alphaBlock;
  }
  if (failure != nullptr)
    *failure = DecodeFailure::kNone;
  return block;
}
