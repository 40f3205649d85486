#pragma once

#include <cstdint>
#include <vector>

// A picture as the helper keeps it between the X clipboard and Wine: top-down rows of red, green
// and blue bytes, no padding and no alpha (the Windows clipboard bitmap has none).
struct RgbPixels {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
};

using Bytes = std::vector<uint8_t>;
