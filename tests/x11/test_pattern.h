// The picture the preview tests show: every pixel differs from its neighbours in some channel, so
// an image drawn a pixel off, flipped or cut short shows up in the comparison.
#pragma once

#include <cstdint>

struct PatternColor {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

inline PatternColor PatternAt(int32_t x, int32_t y) {
  return PatternColor{static_cast<uint8_t>(x + 11 * y + 37),
                      static_cast<uint8_t>((3 * x) ^ (5 * y)),
                      static_cast<uint8_t>(7 * x + 13 * y + 101)};
}

// The alpha the preview tests give the pattern: transparent in the left quarter, opaque in the
// right one, and between them every alpha along the rows and columns.
inline uint8_t PatternAlphaAt(int32_t x, int32_t width, int32_t y) {
  if (4 * x < width)
    return 0;
  if (4 * x >= 3 * width)
    return 255;
  return static_cast<uint8_t>(7 * x + 3 * y);
}
