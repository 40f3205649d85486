// Consecutive target rows that blend the same two source rows, taken together: when the height
// grows, the horizontal blends of those source rows are made once per group of target columns
// and serve every row of the band, which then differ only in their vertical weights. A band
// holds at most kBandRows rows, so its weights fit a few registers; each row is still written
// once, from left to right, and the bands follow one another upwards.
#pragma once

#include <cstdint>

#include "image/interpolation_steps.h"
#include "image/pixel_rows.h"

inline constexpr int32_t kBandRows = 16;

struct RowBand {
  const uint8_t *lower; // the two source rows
  const uint8_t *upper;
  int32_t first;               // the band's first target row
  int32_t count;               // 1 to kBandRows target rows
  int32_t fraction[kBandRows]; // each row's ay, in hundredths
};

// The rows not yet given out, with the sample of the next one.
struct RowBandWalk {
  int64_t numerator;
  int64_t sourceSpan;
  int32_t row;
  Sample next;
};

inline RowBandWalk StartRowBands(const SourceRows &source, const TargetRows &target) {
  return RowBandWalk{0, 100 * static_cast<int64_t>(source.height), 0,
                     SampleAt(0, target.height, source.height)};
}

// The next band, or false when every row has been given out.
inline bool NextBand(RowBandWalk &walk, const SourceRows &source, const TargetRows &target,
                     RowBand &band) {
  if (walk.row >= target.height)
    return false;
  const Sample first = walk.next;
  band.lower = SourceRow(source, first.lower);
  band.upper = SourceRow(source, first.upper);
  band.first = walk.row;
  band.count = 0;
  do {
    band.fraction[band.count++] = walk.next.fraction;
    ++walk.row;
    walk.numerator += walk.sourceSpan;
    if (walk.row < target.height)
      walk.next = SampleAt(walk.numerator, target.height, source.height);
  } while (walk.row < target.height && walk.next.lower == first.lower && band.count < kBandRows);
  return true;
}

// Row b of the band as the scalar loop takes it.
inline RowBlend BandRow(const RowBand &band, int32_t b) {
  return RowBlend{band.lower, band.upper, 100 - band.fraction[b], band.fraction[b]};
}
