// The pieces of one target row of the interpolation, shared by its scalar and vector loops.
#pragma once

#include <cstddef>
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

// Where one target column (row) samples the source: the lower source index, its neighbour and
// the fraction towards the neighbour in hundredths.
struct Sample {
  int32_t lower;
  int32_t upper;
  int32_t fraction;
};

// position = numerator / targetSize in hundredths, clamped to 99 hundredths past the
// second-to-last source pixel. A source one pixel long has no neighbour: its pixel takes the
// whole weight.
inline Sample SampleAt(int64_t numerator, int32_t targetSize, int32_t sourceSize) {
  if (sourceSize == 1)
    return Sample{0, 0, 0};
  const int64_t span = 100 * static_cast<int64_t>(sourceSize);
  int64_t position = numerator / targetSize;
  if (position >= span - 100)
    position = span - 101;
  const int32_t lower = static_cast<int32_t>(position / 100);
  return Sample{lower, lower + 1, static_cast<int32_t>(position % 100)};
}

// One target pixel at a clamped column position.
inline void BlendOne(const RowBlend &row, int32_t position, uint8_t *out) {
  const int32_t column = position / 100, fraction = position % 100;
  const uint8_t *lower = row.lower + 3 * static_cast<std::ptrdiff_t>(column);
  const uint8_t *upper = row.upper + 3 * static_cast<std::ptrdiff_t>(column);
  for (int k = 0; k < 3; ++k) {
    const int32_t lowerBlend = (100 - fraction) * lower[k] + fraction * lower[k + 3];
    const int32_t upperBlend = (100 - fraction) * upper[k] + fraction * upper[k + 3];
    out[k] =
        static_cast<uint8_t>((row.lowerWeight * lowerBlend + row.upperWeight * upperBlend) / 10000);
  }
}

// The walk at target column i, from its numerator i · span.
inline ColumnWalk ColumnWalkAt(int32_t span, int32_t targetWidth, int32_t i) {
  ColumnWalk walk = StartColumnWalk(span, targetWidth);
  const int64_t numerator = int64_t{i} * span;
  const int32_t position = static_cast<int32_t>(numerator / targetWidth);
  walk.column = position / 100;
  walk.fraction = position % 100;
  walk.remainder = static_cast<int32_t>(numerator % targetWidth);
  return walk;
}
