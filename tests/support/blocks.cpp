/*
 * Builds pattern images in DIB memory blocks and copies blocks out into vectors, which stay usable
 * after the block is unlocked or freed. Each function locks the block only while it touches the
 * bytes; the caller keeps ownership of the handle.
 */
#include "tests/support/blocks.h"

#include <cstring>

#include "image/dib.h"

std::vector<uint8_t> BlockBytes(HGLOBAL block) {
  const uint8_t *bytes = static_cast<const uint8_t *>(GlobalLock(block));
  std::vector<uint8_t> copy(bytes, bytes + GlobalSize(block));
  GlobalUnlock(block);
  return copy;
}

std::vector<uint8_t> PixelBytes(HGLOBAL block, int32_t width, int32_t height) {
  const uint8_t *pixels = DibPixels(GlobalLock(block));
  const size_t stride = static_cast<size_t>(DibStride(width));
  std::vector<uint8_t> bytes;
  bytes.reserve(3 * static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    bytes.insert(bytes.end(), pixels + y * stride, pixels + y * stride + 3 * width);
  GlobalUnlock(block);
  return bytes;
}

uint32_t PatternRgb(int32_t x, int32_t y) {
  // Blue carries the column and green the row, each modulo 256: x = 5, y = 2 gives 0x800205.
  return 0x800000u | (static_cast<uint32_t>(y) & 0xFF) << 8 | (static_cast<uint32_t>(x) & 0xFF);
}

HGLOBAL PatternBlock(int32_t width, int32_t height) {
  HGLOBAL block = AllocateDib(width, height);
  uint8_t *pixels = DibPixels(GlobalLock(block));
  for (int32_t row = 0; row < height; ++row) {
    uint8_t *pixel = pixels + static_cast<int64_t>(row) * DibStride(width);
    // Fills the whole row first; the pixels then overwrite all but the padding, which keeps 0xEE.
    std::memset(pixel, 0xEE, static_cast<size_t>(DibStride(width)));
    for (int32_t x = 0; x < width; ++x, pixel += 3) {
      // Memory rows run bottom-up.
      const uint32_t rgb = PatternRgb(x, height - 1 - row);
      pixel[0] = static_cast<uint8_t>(rgb);
      pixel[1] = static_cast<uint8_t>(rgb >> 8);
      pixel[2] = static_cast<uint8_t>(rgb >> 16);
    }
  }
  GlobalUnlock(block);
  return block;
}
