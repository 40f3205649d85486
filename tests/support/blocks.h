// Making and reading DIB image blocks in the tests, natively and as Windows code.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32.h"

// Every byte of a block, header and padding included.
std::vector<uint8_t> BlockBytes(HGLOBAL block);

// The pixel bytes of a block, 3 × width per row, rows in memory order (bottom-up), padding left
// out: the layout StandinBitmapRows24 gives for a bitmap.
std::vector<uint8_t> PixelBytes(HGLOBAL block, int32_t width, int32_t height);

// The test pattern's colour (0xRRGGBB) of the pixel in column x, row y from the top: every pixel
// of an image up to 256 × 256 has a colour of its own.
uint32_t PatternRgb(int32_t x, int32_t y);

// A DIB image block of width × height holding the pattern, its row padding set to 0xEE as the
// resampler might leave it.
HGLOBAL PatternBlock(int32_t width, int32_t height);
