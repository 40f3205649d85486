#pragma once

#include <cstdint>
#include <vector>

// A PNG file (8-bit RGB, not interlaced) of a block's pixels: `rows` is the block's pixel area,
// bottom-up blue-green-red rows of DibStride(width) bytes. With `alphaRows`, the pixel area of an
// alpha block of the same size (each pixel's alpha in its first byte), the file is 8-bit RGBA
// of straight colour. Made for speed rather than size, as it is made while someone waits to
// paste. Empty when memory runs out.
std::vector<uint8_t> EncodePngFromDib(const uint8_t *rows, int32_t width, int32_t height,
                                      const uint8_t *alphaRows = nullptr);
