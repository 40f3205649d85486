#pragma once

#include <cstdint>
#include <vector>

// An 8-bit RGB PNG of a block's bottom-up blue-green-red rows of DibStride(width) bytes, made for
// speed rather than size: it is made while someone waits to paste. Empty when it cannot be made.
std::vector<uint8_t> EncodePng(const uint8_t *rows, int32_t width, int32_t height);
