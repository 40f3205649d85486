// Building source blocks and reading result blocks in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/win32.h"
#include "tests/support/blocks.h"

// A colour as the block stores it: blue, green, red.
struct Bgr {
  uint8_t b, g, r;
};

// A new block whose pixel (x, y) (y counted in memory order) gets colour(x, y). Padding bytes
// keep the allocator's fill.
HGLOBAL MakeBlock(int32_t width, int32_t height,
                  const std::function<Bgr(int32_t, int32_t)> &colour);

// A block of random pixel bytes from the given seed.
HGLOBAL MakeRandomBlock(int32_t width, int32_t height, uint32_t seed);

// Channel k of pixel (x, y) of a block of the given width.
uint8_t ChannelAt(HGLOBAL block, int32_t width, int32_t x, int32_t y, int k);
