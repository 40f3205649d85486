#pragma once

#include <cstddef>
#include <cstdint>

// The numbers of the BMP file format, as Microsoft's bitmap documentation names them
// (BITMAPFILEHEADER, BITMAPCOREHEADER, BITMAPINFOHEADER, BITMAPV4HEADER, BITMAPV5HEADER). Every
// offset counts from the start of the file: the 14-byte file header, then the bitmap header.

// BITMAPFILEHEADER: "BM", the file size, two reserved words and bfOffBits, where the pixels start.
constexpr size_t kBmpFileHeaderBytes = 14;
constexpr size_t kBmpFileSizeAt = 2;
constexpr size_t kBmpOffBitsAt = 10;

// The bitmap header's first field, biSize, tells which header follows.
constexpr size_t kBmpHeaderSizeAt = kBmpFileHeaderBytes;
constexpr uint32_t kBmpCoreHeaderBytes = 12; // BITMAPCOREHEADER (OS/2 1.x)
constexpr uint32_t kBmpInfoHeaderBytes = 40; // BITMAPINFOHEADER; V4 is 108, V5 124

// BITMAPCOREHEADER: 16-bit unsigned width and height (always bottom-up), planes, bit count.
constexpr size_t kBmpCoreWidthAt = 18;
constexpr size_t kBmpCoreHeightAt = 20;
constexpr size_t kBmpCoreBitCountAt = 24;

// BITMAPINFOHEADER and its successors: 32-bit signed width and height (a negative height is a
// top-down bitmap), planes, bit count, compression, image size, resolutions, colours used.
constexpr size_t kBmpWidthAt = 18;
constexpr size_t kBmpHeightAt = 22;
constexpr size_t kBmpPlanesAt = 26;
constexpr size_t kBmpBitCountAt = 28;
constexpr size_t kBmpCompressionAt = 30;
constexpr size_t kBmpSizeImageAt = 34;
constexpr size_t kBmpColorsUsedAt = 46;

// The red, green, blue and alpha masks of BI_BITFIELDS: the first three right after a 40-byte
// header, or all four inside a V4 or V5 header at the same place. Only a header that reaches past
// the alpha mask holds one (V4, V5 and Adobe's 56-byte form).
constexpr size_t kBmpMasksAt = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;
constexpr size_t kBmpAlphaMaskAt = kBmpMasksAt + 12;
constexpr uint32_t kBmpHeaderWithAlphaMaskBytes = kBmpAlphaMaskAt + 4 - kBmpFileHeaderBytes;

// biCompression (BI_RGB, BI_RLE8, BI_RLE4, BI_BITFIELDS, BI_JPEG, BI_PNG, BI_ALPHABITFIELDS).
enum BmpCompression : uint32_t {
  kBmpRgb = 0,
  kBmpRle8 = 1,
  kBmpRle4 = 2,
  kBmpBitFields = 3,
  kBmpJpeg = 4,
  kBmpPng = 5,
  kBmpAlphaBitFields = 6,
};

// A colour table holds at most 256 entries: told more, Windows reads 256.
constexpr uint32_t kBmpMostColors = 256;
// Colour table entries: RGBQUAD (blue, green, red, reserved), RGBTRIPLE after a core header.
constexpr int kBmpQuadBytes = 4;
constexpr int kBmpTripleBytes = 3;
