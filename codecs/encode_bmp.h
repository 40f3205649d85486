#pragma once

#include <cstdint>
#include <vector>

// A 24-bit bottom-up BMP file of a block's rows (bottom-up blue-green-red, DibStride(width) bytes
// each), the row layout a BMP file shares with the block.
std::vector<uint8_t> EncodeBmp(const uint8_t *rows, int32_t width, int32_t height);

// A 32-bit BMP file with alpha of a colour block's rows and its alpha block's (each pixel's alpha
// in its first byte), both bottom-up of DibStride(width) bytes: a BITMAPV5HEADER with
// BI_BITFIELDS and the masks of blue, green, red and alpha bytes in that order, straight (not
// premultiplied) colour in sRGB, rows bottom-up. This is the form GTK's and Qt's BMP readers take
// with its alpha. Empty when memory runs out.
std::vector<uint8_t> EncodeBmpWithAlpha(const uint8_t *rows, const uint8_t *alphaRows,
                                        int32_t width, int32_t height);
