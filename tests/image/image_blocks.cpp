/*
 * Builds test pictures by asking a function for the colour of each pixel, and reads single
 * channels back with the same address arithmetic. Each function locks the block only while it
 * touches the pixels.
 */
#include "image_blocks.h"

#include <random>

#include "image/dib.h"

HGLOBAL MakeBlock(int32_t width, int32_t height,
                  const std::function<Bgr(int32_t, int32_t)> &colour) {
  HGLOBAL block = AllocateDib(width, height);
  // A failed allocation is handed on as null before anything is locked.
  if (block == nullptr)
    return nullptr;
  uint8_t *pixels = DibPixels(GlobalLock(block));
  const int32_t stride = DibStride(width);
  // The row-by-row order matters to MakeRandomBlock, whose function ignores the coordinates and
  // draws the next number.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const Bgr c = colour(x, y);
      uint8_t *p = pixels + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x);
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  GlobalUnlock(block);
  return block;
}

HGLOBAL MakeRandomBlock(int32_t width, int32_t height, uint32_t seed) {
  std::mt19937 random(seed);
  return MakeBlock(width, height, [&](int32_t, int32_t) {
    // One draw serves all three channels; its top byte goes unused.
    const uint32_t bits = random();
    return Bgr{static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
               static_cast<uint8_t>(bits >> 16)};
  });
}

uint8_t ChannelAt(HGLOBAL block, int32_t width, int32_t x, int32_t y, int k) {
  const uint8_t *pixels = DibPixels(GlobalLock(block));
  const uint8_t value =
      pixels[static_cast<size_t>(y) * DibStride(width) + 3 * static_cast<size_t>(x) + k];
  GlobalUnlock(block);
  return value;
}
