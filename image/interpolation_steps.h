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

// The column position i · SW / dstW in hundredths of a source pixel, unclamped, as a source
// column and a fraction. It advances by the quotient of SW / dstW with the remainder carried, so
// it never needs a division.
struct ColumnWalk {
  int32_t column;
  int32_t fraction;
  int32_t remainder;
  int32_t columnStep;
  int32_t fractionStep;
  int32_t remainderStep;
  int32_t targetWidth;
};

// The walk at target column 0 for a source `span` hundredths wide.
inline ColumnWalk StartColumnWalk(int32_t span, int32_t targetWidth) {
  const int32_t step = span / targetWidth;
  return ColumnWalk{0, 0, 0, step / 100, step % 100, span % targetWidth, targetWidth};
}

inline void Advance(ColumnWalk &walk) {
  walk.column += walk.columnStep;
  walk.fraction += walk.fractionStep;
  walk.remainder += walk.remainderStep;
  if (walk.remainder >= walk.targetWidth) {
    walk.remainder -= walk.targetWidth;
    ++walk.fraction;
  }
  if (walk.fraction >= 100) {
    walk.fraction -= 100;
    ++walk.column;
  }
}

inline int32_t PositionOf(const ColumnWalk &walk) {
  return 100 * walk.column + walk.fraction;
}
