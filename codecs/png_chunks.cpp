#include "codecs/png_chunks.h"

#include <cstring>

#include <libdeflate.h>

namespace {

uint32_t BigEndian32(const uint8_t *bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
         uint32_t{bytes[3]};
}

bool IsType(const uint8_t *type, const char *name) {
  return std::memcmp(type, name, 4) == 0;
}

// Chunk type bytes are ASCII letters; bit 5 of the first one clear marks a critical chunk.
bool IsLetters(const uint8_t *type) {
  for (int i = 0; i < 4; ++i) {
    uint8_t c = type[i] | 0x20;
    if (c < 'a' || c > 'z')
      return false;
  }
  return true;
}

bool ValidDepth(uint8_t colorType, uint8_t bitDepth) {
  switch (colorType) {
  case 0:
    return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
  case 3:
    return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
  case 2:
  case 4:
  case 6:
    return bitDepth == 8 || bitDepth == 16;
  default:
    return false;
  }
}

bool ReadHeader(const uint8_t *data, uint32_t length, PngHeader &header) {
  if (length != 13)
    return false;
  header.width = BigEndian32(data);
  header.height = BigEndian32(data + 4);
  header.bitDepth = data[8];
  header.colorType = data[9];
  header.interlaced = data[12] == 1;
  // Sizes are 1 to 2^31 - 1; compression and filter method 0 are the only ones defined.
  return header.width >= 1 && header.width <= INT32_MAX && header.height >= 1 &&
         header.height <= INT32_MAX && ValidDepth(header.colorType, header.bitDepth) &&
         data[10] == 0 && data[11] == 0 && data[12] <= 1;
}

bool ReadPalette(const uint8_t *data, uint32_t length, PngChunks &chunks) {
  // Gray images have no palette; for RGB ones it only suggests colours and is passed over.
  if (chunks.header.colorType == 0 || chunks.header.colorType == 4)
    return false;
  if (length == 0 || length % 3 != 0 || length > 256 * 3)
    return false;
  for (uint32_t i = 0; i < length; i += 3) {
    chunks.paletteBgr[i] = data[i + 2];
    chunks.paletteBgr[i + 1] = data[i + 1];
    chunks.paletteBgr[i + 2] = data[i];
  }
  return true;
}

} // namespace

bool ReadPngChunks(const uint8_t *file, size_t size, PngChunks &chunks) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || std::memcmp(file, kSignature, 8) != 0)
    return false;
  std::memset(chunks.paletteBgr, 0, sizeof chunks.paletteBgr);
  chunks.imageData.clear();
  chunks.imageDataBytes = 0;

  bool haveHeader = false;
  bool havePalette = false;
  bool imageDataEnded = false;
  size_t at = 8;
  for (;;) {
    if (size - at < 12)
      return false;
    const uint32_t length = BigEndian32(file + at);
    const uint8_t *type = file + at + 4;
    const uint8_t *data = type + 4;
    if (length > INT32_MAX || length > size - at - 12 || !IsLetters(type))
      return false;
    if (libdeflate_crc32(0, type, size_t{length} + 4) != BigEndian32(data + length))
      return false;
    at += size_t{length} + 12;

    if (!haveHeader) {
      if (!IsType(type, "IHDR") || !ReadHeader(data, length, chunks.header))
        return false;
      haveHeader = true;
      continue;
    }
    const bool isImageData = IsType(type, "IDAT");
    if (!isImageData && !chunks.imageData.empty())
      imageDataEnded = true;
    if (isImageData) {
      if (imageDataEnded || (chunks.header.colorType == 3 && !havePalette))
        return false;
      chunks.imageData.push_back(PngSpan{data, length});
      chunks.imageDataBytes += length;
    } else if (IsType(type, "IEND")) {
      return !chunks.imageData.empty();
    } else if (IsType(type, "PLTE")) {
      if (havePalette || !chunks.imageData.empty() || !ReadPalette(data, length, chunks))
        return false;
      havePalette = true;
    } else if (IsType(type, "IHDR") || (type[0] & 0x20) == 0) {
      // A second header, or a critical chunk this reader does not know: the pixels may depend
      // on it.
      return false;
    }
  }
}
