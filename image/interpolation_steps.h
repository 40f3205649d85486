// The pieces of one target row of the interpolation, shared by its scalar and vector loops.
#pragma once

#include <cstdint>

// The two source rows a target row blends, with their weights in hundredths (adding up to 100).
struct RowBlend {
  const uint8_t *lower;
  const uint8_t *upper;
  int32_t lowerWeight;
  int32_t upperWeight;
};

// The column position i · SW / dstW in hundredths of a source pixel, unclamped, advanced by the
// quotient of SW / dstW with the remainder carried, so it never needs a division.
struct ColumnWalk {
  int32_t position;
  int32_t remainder;
  int32_t step;
  int32_t stepRemainder;
  int32_t targetWidth;
};

inline void Advance(ColumnWalk &walk) {
  walk.position += walk.step;
  walk.remainder += walk.stepRemainder;
  if (walk.remainder >= walk.targetWidth) {
    walk.remainder -= walk.targetWidth;
    ++walk.position;
  }
}
