#include "codecs/decode_bmp.h"

#include <cstring>

#include "image/dib.h"

namespace {

uint32_t Little(const uint8_t *data, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = value << 8 | data[at + static_cast<size_t>(i)];
  return value;
}

// One channel of a bit-field pixel, scaled to 0..255 as a field of that width spans it.
uint8_t Field(uint32_t pixel, uint32_t mask) {
  if (mask == 0)
    return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0)
    ++shift;
  uint32_t width = 0;
  while (shift + width < 32 && ((mask >> (shift + width)) & 1) != 0)
    ++width;
  uint64_t most = (uint64_t{1} << width) - 1;
  uint64_t value = (pixel & mask) >> shift;
  return static_cast<uint8_t>((value * 255 + most / 2) / most);
}

// What the headers say about the pixels, checked against the file's size.
struct BmpLayout {
  int32_t width = 0;
  int32_t height = 0;
  bool topDown = false;
  uint32_t bitCount = 0;
  uint32_t masks[3] = {0, 0, 0};
  size_t paletteAt = 0;
  uint32_t paletteSize = 0;
  int paletteEntry = 4;
  size_t pixelsAt = 0;
  uint64_t stride = 0;
};

bool ReadLayout(const uint8_t *data, size_t size, BmpLayout *layout) {
  if (size < 26 || data[0] != 'B' || data[1] != 'M')
    return false;
  uint32_t offBits = Little(data, 10, 4);
  uint32_t headerSize = Little(data, 14, 4);
  int64_t width = 0;
  int64_t height = 0;
  uint32_t compression = 0;
  uint32_t colorsUsed = 0;
  layout->paletteAt = 14 + size_t{headerSize};
  if (headerSize == 12) {
    width = Little(data, 18, 2);
    height = static_cast<int16_t>(Little(data, 20, 2));
    layout->bitCount = Little(data, 24, 2);
    layout->paletteEntry = 3;
  } else if (headerSize >= 40 && size >= 14 + size_t{headerSize}) {
    width = static_cast<int32_t>(Little(data, 18, 4));
    height = static_cast<int32_t>(Little(data, 22, 4));
    layout->bitCount = Little(data, 28, 2);
    compression = Little(data, 30, 4);
    colorsUsed = Little(data, 46, 4);
  } else {
    return false;
  }
  layout->topDown = height < 0;
  if (layout->topDown)
    height = -height;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
    return false;
  layout->width = static_cast<int32_t>(width);
  layout->height = static_cast<int32_t>(height);

  uint32_t bitCount = layout->bitCount;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32)
    return false;
  if (compression == 3 || compression == 6) {
    if (bitCount != 16 && bitCount != 32)
      return false;
    // The masks follow a 40-byte header; larger headers hold them inside, at the same place.
    constexpr size_t masksAt = 54;
    if (size < masksAt + 12)
      return false;
    for (int i = 0; i < 3; ++i)
      layout->masks[i] = Little(data, masksAt + 4 * static_cast<size_t>(i), 4);
    if (headerSize == 40)
      layout->paletteAt += 12;
  } else if (compression != 0) {
    return false;
  } else if (bitCount == 16) {
    layout->masks[0] = 0x7C00;
    layout->masks[1] = 0x03E0;
    layout->masks[2] = 0x001F;
  } else if (bitCount == 32) {
    layout->masks[0] = 0xFF0000;
    layout->masks[1] = 0xFF00;
    layout->masks[2] = 0xFF;
  }
  if (bitCount <= 8) {
    layout->paletteSize = colorsUsed != 0 ? colorsUsed : 1u << bitCount;
    if (layout->paletteSize > 256 ||
        layout->paletteAt + size_t{layout->paletteSize} * layout->paletteEntry > size)
      return false;
  }
  // Uncompressed rows: the file must hold every one of them, which bounds the size declared.
  layout->stride = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
  layout->pixelsAt = offBits;
  return offBits <= size && layout->stride * static_cast<uint64_t>(height) <= size - offBits;
}

void ConvertRow(const uint8_t *data, const BmpLayout &layout, const uint8_t *row, uint8_t *out) {
  if (layout.bitCount == 24) {
    std::memcpy(out, row, static_cast<size_t>(layout.width) * 3);
    return;
  }
  for (int64_t x = 0; x < layout.width; ++x, out += 3) {
    if (layout.bitCount == 16 || layout.bitCount == 32) {
      uint32_t pixel = layout.bitCount == 16
                           ? uint32_t{row[x * 2]} | uint32_t{row[x * 2 + 1]} << 8
                           : uint32_t{row[x * 4]} | uint32_t{row[x * 4 + 1]} << 8 |
                                 uint32_t{row[x * 4 + 2]} << 16 | uint32_t{row[x * 4 + 3]} << 24;
      out[0] = Field(pixel, layout.masks[2]);
      out[1] = Field(pixel, layout.masks[1]);
      out[2] = Field(pixel, layout.masks[0]);
    } else {
      int64_t bit = x * layout.bitCount;
      uint32_t index =
          (row[bit / 8] >> (8 - layout.bitCount - bit % 8)) & ((1u << layout.bitCount) - 1);
      // An index past the palette is the file's fault; the first entry stands in.
      if (index >= layout.paletteSize)
        index = 0;
      const uint8_t *entry = data + layout.paletteAt + size_t{index} * layout.paletteEntry;
      out[0] = entry[0];
      out[1] = entry[1];
      out[2] = entry[2];
    }
  }
}

} // namespace

HGLOBAL DecodeBmpToDib(const uint8_t *data, size_t size) {
  BmpLayout layout;
  if (!ReadLayout(data, size, &layout))
    return nullptr;
  HGLOBAL block = AllocateDib(layout.width, layout.height);
  if (block == nullptr)
    return nullptr;
  uint8_t *pixels = DibPixels(GlobalLock(block));
  const size_t stride = static_cast<size_t>(DibStride(layout.width));
  for (int64_t y = 0; y < layout.height; ++y) {
    // Block row y counts from the bottom, as a bottom-up file's rows do.
    int64_t fileRow = layout.topDown ? layout.height - 1 - y : y;
    ConvertRow(data, layout,
               data + layout.pixelsAt + layout.stride * static_cast<uint64_t>(fileRow),
               pixels + static_cast<size_t>(y) * stride);
  }
  GlobalUnlock(block);
  return block;
}
