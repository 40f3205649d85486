// The pixel area of a locked block as the resampler walks it: memory row 0 is the bottom row of
// the picture, each row `stride` bytes, each pixel 3 bytes (blue, green, red).
#pragma once

#include <cstddef>
#include <cstdint>

struct SourceRows {
  const uint8_t *bytes;
  int32_t width;
  int32_t height;
  int32_t stride;
};

struct TargetRows {
  uint8_t *bytes;
  int32_t width;
  int32_t height;
  int32_t stride;
};

// Row offsets in the pointer's width, so that the product of row index and stride is never
// formed in a narrower type.
inline const uint8_t *SourceRow(const SourceRows &source, int32_t y) {
  return source.bytes + static_cast<std::ptrdiff_t>(y) * source.stride;
}

inline uint8_t *TargetRow(const TargetRows &target, int32_t y) {
  return target.bytes + static_cast<std::ptrdiff_t>(y) * target.stride;
}
