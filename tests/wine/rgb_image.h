// Images as the suite handles them: 24-bit bottom-up rows in the layout of a DIB image block's
// pixel area (blue, green, red; rows padded to the block stride), so they feed ResampleDib
// directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rows; // height rows of DibStride(width) bytes, bottom row first
};

struct Rgb {
  uint8_t red, green, blue;
};

RgbImage MakeImage(int32_t width, int32_t height, Rgb fill);

// Column x from the left, row y from the top of the picture.
Rgb PixelAt(const RgbImage &image, int32_t x, int32_t y);
void SetPixel(RgbImage &image, int32_t x, int32_t y, Rgb colour);

// A deterministic picture with gradients, hard edges and single-pixel detail, different for each
// seed; with a palette of n colours (n = 2, 16 or 256) every pixel is one of PaletteColour(i, n).
RgbImage PatternImage(int32_t width, int32_t height, uint32_t seed);
RgbImage PalettePatternImage(int32_t width, int32_t height, uint32_t seed, int colours);
Rgb PaletteColour(int index, int colours);

// "" when both hold the same size and pixel bytes (row padding ignored); otherwise where and how
// they first differ, and how many pixels differ.
std::string DescribeDifference(const RgbImage &actual, const RgbImage &expected);

// Reads an uncompressed 24-bit BMP file; false when the file is missing or of another kind.
bool ReadBmpFile(const std::string &path, RgbImage *image);
bool WriteBmpFile(const std::string &path, const RgbImage &image);
