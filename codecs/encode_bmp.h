#pragma once

#include <cstdint>
#include <vector>

// A 24-bit bottom-up BMP file of a block's rows (bottom-up blue-green-red, DibStride(width) bytes
// each), the row layout a BMP file shares with the block.
std::vector<uint8_t> EncodeBmp(const uint8_t *rows, int32_t width, int32_t height);
