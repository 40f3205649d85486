#include "codecs/png_chunks.h"

#include <cstring>

#include <libdeflate.h>

#include "codecs/byte_order.h"
#include "codecs/png_format.h"

namespace {

bool IsType(const uint8_t *type, const char *name) {
  return std::memcmp(type, name, 4) == 0;
}

// Chunk type bytes are ASCII letters (PNG, ISO/IEC 15948, 5.4); bit 5 of the first one clear marks
// a critical chunk.
bool IsLetters(const uint8_t *type) {
  for (int i = 0; i < 4; ++i) {
    uint8_t c = type[i] | 0x20;
    if (c < 'a' || c > 'z')
      return false;
  }
  return true;
}

bool IsCritical(const uint8_t *type) {
  return (type[0] & 0x20) == 0;
}

// The colour type and bit depth pairs of table 11.1 of PNG (ISO/IEC 15948).
bool ValidDepth(uint8_t colorType, uint8_t bitDepth) {
  switch (colorType) {
  case kPngGreyscale:
    return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
  case kPngIndexedColour:
    return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
  case kPngTruecolour:
  case kPngGreyscaleAlpha:
  case kPngTruecolourAlpha:
    return bitDepth == 8 || bitDepth == 16;
  default:
    return false;
  }
}

DecodeFailure ReadHeader(const uint8_t *data, uint32_t length, PngHeader &header) {
  if (length != kPngHeaderBytes)
    return DecodeFailure::kCorrupt;
  header.width = LoadBig32(data);
  header.height = LoadBig32(data + 4);
  header.bitDepth = data[8];
  header.colorType = data[9];
  header.interlaced = data[12] == kPngInterlaceAdam7;
  if (header.width < 1 || header.width > kPngMostDimension || header.height < 1 ||
      header.height > kPngMostDimension || !ValidDepth(header.colorType, header.bitDepth))
    return DecodeFailure::kCorrupt;
  if (data[10] != kPngCompressionDeflate || data[11] != kPngFilterMethodAdaptive ||
      data[12] > kPngInterlaceAdam7)
    return DecodeFailure::kUnsupported;
  return DecodeFailure::kNone;
}

bool ReadPalette(const uint8_t *data, uint32_t length, PngChunks &chunks) {
  // Greyscale images have no palette; for truecolour ones it only suggests colours and is passed
  // over.
  if (chunks.header.colorType == kPngGreyscale || chunks.header.colorType == kPngGreyscaleAlpha)
    return false;
  if (length == 0 || length % 3 != 0 || length > kPngMostPaletteEntries * 3)
    return false;
  for (uint32_t i = 0; i < length; i += 3) {
    chunks.paletteBgr[i] = data[i + 2];
    chunks.paletteBgr[i + 1] = data[i + 1];
    chunks.paletteBgr[i + 2] = data[i];
  }
  return true;
}

// A tRNS chunk's content, kept only when it is well formed for the colour type and comes where
// PNG (ISO/IEC 15948) puts it (after PLTE, before IDAT); libpng passes over the others with a
// warning, and so does this reader. Samples are two bytes whatever the bit depth, of which the
// bit depth's low bits count, as libpng compares them.
void ReadTransparency(const uint8_t *data, uint32_t length, uint32_t paletteEntries,
                      PngChunks &chunks) {
  PngTransparency &transparency = chunks.transparency;
  const PngHeader &header = chunks.header;
  if (transparency.present)
    return;
  const uint16_t mask = static_cast<uint16_t>((1u << header.bitDepth) - 1);
  switch (header.colorType) {
  case kPngIndexedColour:
    if (length == 0 || length > paletteEntries)
      return;
    std::memcpy(transparency.paletteAlpha, data, length);
    break;
  case kPngGreyscale:
    if (length != 2)
      return;
    transparency.transparentSample[0] = static_cast<uint16_t>(LoadBig16(data) & mask);
    break;
  case kPngTruecolour:
    if (length != 6)
      return;
    for (int i = 0; i < 3; ++i)
      transparency.transparentSample[i] = static_cast<uint16_t>(LoadBig16(data + 2 * i) & mask);
    break;
  default:
    return;
  }
  transparency.present = true;
}

} // namespace

DecodeFailure ReadPngChunks(const uint8_t *file, size_t size, PngChunks &chunks) {
  // A file cut inside the signature is still a PNG file's start.
  const size_t signatureBytes = size < 8 ? size : 8;
  if (signatureBytes > 0 && std::memcmp(file, kPngSignature, signatureBytes) != 0)
    return DecodeFailure::kNotThisFormat;
  if (size < 8)
    return DecodeFailure::kTruncated;
  std::memset(chunks.paletteBgr, 0, sizeof chunks.paletteBgr);
  chunks.transparency.present = false;
  std::memset(chunks.transparency.paletteAlpha, 0xFF, sizeof chunks.transparency.paletteAlpha);
  std::memset(chunks.transparency.transparentSample, 0,
              sizeof chunks.transparency.transparentSample);
  chunks.imageData.clear();
  chunks.imageDataBytes = 0;

  bool haveHeader = false;
  uint32_t paletteEntries = 0;
  bool imageDataEnded = false;
  size_t at = 8;
  for (;;) {
    if (size - at < kPngChunkFrameBytes)
      return DecodeFailure::kTruncated;
    const uint32_t length = LoadBig32(file + at);
    const uint8_t *type = file + at + 4;
    const uint8_t *data = type + 4;
    if (length > kPngMostChunkLength || !IsLetters(type))
      return DecodeFailure::kCorrupt;
    if (length > size - at - kPngChunkFrameBytes)
      return DecodeFailure::kTruncated;
    if (libdeflate_crc32(0, type, size_t{length} + 4) != LoadBig32(data + length))
      return DecodeFailure::kCorrupt;
    at += size_t{length} + kPngChunkFrameBytes;

    if (!haveHeader) {
      if (!IsType(type, kPngHeaderChunk))
        return DecodeFailure::kCorrupt;
      const DecodeFailure header = ReadHeader(data, length, chunks.header);
      if (header != DecodeFailure::kNone)
        return header;
      haveHeader = true;
      continue;
    }
    const bool isImageData = IsType(type, kPngImageDataChunk);
    if (!isImageData && !chunks.imageData.empty())
      imageDataEnded = true;
    if (isImageData) {
      if (imageDataEnded || (chunks.header.colorType == kPngIndexedColour && paletteEntries == 0))
        return DecodeFailure::kCorrupt;
      chunks.imageData.push_back(PngSpan{data, length});
      chunks.imageDataBytes += length;
    } else if (IsType(type, kPngEndChunk)) {
      return chunks.imageData.empty() ? DecodeFailure::kCorrupt : DecodeFailure::kNone;
    } else if (IsType(type, kPngPaletteChunk)) {
      if (paletteEntries != 0 || !chunks.imageData.empty() || !ReadPalette(data, length, chunks))
        return DecodeFailure::kCorrupt;
      paletteEntries = length / 3;
    } else if (IsType(type, kPngTransparencyChunk)) {
      if (chunks.imageData.empty() &&
          (chunks.header.colorType != kPngIndexedColour || paletteEntries != 0))
        ReadTransparency(data, length, paletteEntries, chunks);
    } else if (IsType(type, kPngHeaderChunk)) {
      return DecodeFailure::kCorrupt;
    } else if (IsCritical(type)) {
      // A critical chunk this reader does not know: the pixels may depend on it.
      return DecodeFailure::kUnsupported;
    }
  }
}
