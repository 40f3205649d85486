#include "codecs/bmp_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codecs/bmp_format.h"
#include "codecs/byte_order.h"

namespace {

bool KnownBitCount(uint32_t bitCount) {
  return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
         bitCount == 32;
}

// The masks Microsoft's documentation gives a BI_RGB file of 16 and 32 bits: 5-5-5 and 8-8-8.
void DefaultMasks(BmpLayout *layout) {
  if (layout->bitCount == 16) {
    layout->masks[0] = 0x7C00;
    layout->masks[1] = 0x03E0;
    layout->masks[2] = 0x001F;
  } else if (layout->bitCount == 32) {
    layout->masks[0] = 0xFF0000;
    layout->masks[1] = 0xFF00;
    layout->masks[2] = 0xFF;
    layout->masks[3] = 0xFF000000;
    layout->alphaOnlyIfAnyNonZero = true;
  }
}

// The compression's own rules: bit fields for 16 and 32 bits only, each run-length form for its
// one depth and, as Microsoft's documentation says, never top-down. BI_ALPHABITFIELDS (Windows
// CE), BI_JPEG and BI_PNG are refused, as Windows refuses them for a bitmap.
DecodeFailure CheckCompression(const BmpLayout &layout) {
  switch (layout.compression) {
  case kBmpRgb:
    return DecodeFailure::kNone;
  case kBmpBitFields:
    return layout.bitCount == 16 || layout.bitCount == 32 ? DecodeFailure::kNone
                                                          : DecodeFailure::kCorrupt;
  case kBmpRle8:
  case kBmpRle4:
    if (layout.bitCount != (layout.compression == kBmpRle8 ? 8u : 4u) || layout.topDown)
      return DecodeFailure::kCorrupt;
    return DecodeFailure::kNone;
  default:
    return DecodeFailure::kUnsupported;
  }
}

// Reads the file on to byte `end`, keeping what falls inside `kept` and copying all of it to
// `copy` when given; false when the file ends first, or is known to be shorter, which is told
// before anything is read.
bool ReadTo(BmpFileStart &start, uint64_t end, uint8_t *copy = nullptr) {
  if (start.mostBytes != 0 && end > start.mostBytes)
    return false;
  while (start.position < end) {
    ByteSpan span;
    const uint64_t wanted = end - start.position;
    if (!TakeSourceSpan(start.reader, static_cast<size_t>(std::min<uint64_t>(wanted, SIZE_MAX)),
                        &span))
      return false;
    if (start.position < kBmpMostKeptBytes)
      std::memcpy(start.kept + start.position, span.data,
                  std::min<size_t>(span.size, kBmpMostKeptBytes - size_t(start.position)));
    if (copy != nullptr) {
      std::memcpy(copy, span.data, span.size);
      copy += span.size;
    }
    start.position += span.size;
  }
  return true;
}

// The table's entries as blue, green, red triples.
void KeepColourTable(const uint8_t *entries, const BmpLayout &layout, BmpColourTable *table) {
  table->size = layout.paletteSize;
  for (uint32_t i = 0; i < layout.paletteSize; ++i)
    std::memcpy(table->bgr + 3 * size_t{i}, entries + size_t{i} * size_t(layout.paletteEntry), 3);
}

} // namespace

void StartBmpFile(BmpFileStart &start, FileSource source) {
  start.reader = StartSourceReader(source);
  start.mostBytes = source.mostBytes(source.context);
  start.position = 0;
}

DecodeFailure ReadBmpLayout(BmpFileStart &start, BmpLayout *layout, BmpColourTable *table) {
  const uint8_t *data = start.kept;
  if (!ReadTo(start, 2) || data[0] != 'B' || data[1] != 'M')
    return DecodeFailure::kNotThisFormat;
  if (!ReadTo(start, kBmpHeaderSizeAt + 4))
    return DecodeFailure::kTruncated;
  const uint32_t offBits = LoadLittle32(data + kBmpOffBitsAt);
  const uint32_t headerSize = LoadLittle32(data + kBmpHeaderSizeAt);
  if (headerSize != kBmpCoreHeaderBytes && headerSize < kBmpInfoHeaderBytes)
    return DecodeFailure::kUnsupported;
  if (!ReadTo(start, kBmpFileHeaderBytes + uint64_t{headerSize}))
    return DecodeFailure::kTruncated;
  int64_t width = 0;
  int64_t height = 0;
  uint32_t colorsUsed = 0;
  uint32_t sizeImage = 0;
  layout->paletteAt = kBmpFileHeaderBytes + uint64_t{headerSize};
  if (headerSize == kBmpCoreHeaderBytes) {
    width = LoadLittle16(data + kBmpCoreWidthAt);
    height = LoadLittle16(data + kBmpCoreHeightAt);
    layout->bitCount = LoadLittle16(data + kBmpCoreBitCountAt);
    layout->paletteEntry = kBmpTripleBytes;
  } else {
    width = static_cast<int32_t>(LoadLittle32(data + kBmpWidthAt));
    height = static_cast<int32_t>(LoadLittle32(data + kBmpHeightAt));
    layout->bitCount = LoadLittle16(data + kBmpBitCountAt);
    layout->compression = LoadLittle32(data + kBmpCompressionAt);
    sizeImage = LoadLittle32(data + kBmpSizeImageAt);
    colorsUsed = LoadLittle32(data + kBmpColorsUsedAt);
    layout->paletteEntry = kBmpQuadBytes;
  }
  layout->topDown = height < 0;
  if (layout->topDown)
    height = -height;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
    return DecodeFailure::kCorrupt;
  layout->width = static_cast<int32_t>(width);
  layout->height = static_cast<int32_t>(height);
  if (!KnownBitCount(layout->bitCount))
    return DecodeFailure::kUnsupported;
  if (DecodeFailure failure = CheckCompression(*layout); failure != DecodeFailure::kNone)
    return failure;

  if (layout->compression == kBmpBitFields) {
    const bool fourMasks = headerSize >= kBmpHeaderWithAlphaMaskBytes;
    const size_t masksEnd = (fourMasks ? kBmpAlphaMaskAt : kBmpMasksAt + 8) + 4;
    if (!ReadTo(start, masksEnd))
      return DecodeFailure::kTruncated;
    for (int i = 0; i < (fourMasks ? 4 : 3); ++i)
      layout->masks[i] = LoadLittle32(data + kBmpMasksAt + 4 * static_cast<size_t>(i));
    // Windows refuses bit fields that leave a colour out.
    if (layout->masks[0] == 0 || layout->masks[1] == 0 || layout->masks[2] == 0)
      return DecodeFailure::kCorrupt;
    // Masks that follow the header come before the colour table.
    if (masksEnd > layout->paletteAt)
      layout->paletteAt = masksEnd;
  } else {
    DefaultMasks(layout);
  }

  table->size = 0;
  if (layout->bitCount <= 8) {
    layout->paletteSize = colorsUsed != 0 ? colorsUsed : 1u << layout->bitCount;
    if (layout->paletteSize > kBmpMostColors)
      layout->paletteSize = kBmpMostColors;
    uint8_t entries[kBmpMostColors * kBmpQuadBytes];
    if (!ReadTo(start,
                layout->paletteAt + uint64_t{layout->paletteSize} * uint64_t(layout->paletteEntry),
                entries))
      return DecodeFailure::kTruncated;
    KeepColourTable(entries, *layout, table);
  }
  layout->pixelsAt = offBits;
  if (!ReadTo(start, offBits))
    return DecodeFailure::kTruncated;
  // Pixels that start inside the bytes already read are read again from those kept; a header so
  // long that they were not all kept leaves no such pixels to read.
  if (offBits < start.position && start.position > kBmpMostKeptBytes)
    return DecodeFailure::kCorrupt;
  const uint64_t fileBytes = start.mostBytes;
  if (layout->compression == kBmpRle8 || layout->compression == kBmpRle4) {
    // Run-length data are as long as biSizeImage says, which such a file must give.
    if (sizeImage == 0)
      return DecodeFailure::kCorrupt;
    if (fileBytes != 0 && sizeImage > fileBytes - offBits)
      return DecodeFailure::kTruncated;
    layout->encodedBytes = sizeImage;
    return DecodeFailure::kNone;
  }
  // Uncompressed rows: a file of known size must hold every one of them, which bounds the size
  // declared; one of unknown size is refused when its rows run out.
  layout->stride = (static_cast<uint64_t>(width) * layout->bitCount + 31) / 32 * 4;
  if (fileBytes != 0 && layout->stride * static_cast<uint64_t>(height) > fileBytes - offBits)
    return DecodeFailure::kTruncated;
  return DecodeFailure::kNone;
}
