#include "image/interpolate_bilinear.h"

#include <cstdint>

#include "image/interpolate_columns_sse2.h"
#include "image/interpolate_quarter_steps_sse2.h"
#include "image/interpolation_steps.h"

// Any source: every position formed from its 64-bit numerator, as the formulas state it.
void InterpolateAnySize(const SourceRows &source, const TargetRows &target) {
  const int64_t sourceSpanX = 100 * static_cast<int64_t>(source.width);
  const int64_t sourceSpanY = 100 * static_cast<int64_t>(source.height);
  int64_t rowNumerator = 0;
  for (int32_t j = 0; j < target.height; ++j, rowNumerator += sourceSpanY) {
    const Sample y = SampleAt(rowNumerator, target.height, source.height);
    const uint8_t *lowerRow = SourceRow(source, y.lower);
    const uint8_t *upperRow = SourceRow(source, y.upper);
    uint8_t *out = TargetRow(target, j);
    int64_t columnNumerator = 0;
    for (int32_t i = 0; i < target.width; ++i, columnNumerator += sourceSpanX, out += 3) {
      const Sample x = SampleAt(columnNumerator, target.width, source.width);
      const int32_t w00 = (100 - x.fraction) * (100 - y.fraction);
      const int32_t w10 = x.fraction * (100 - y.fraction);
      const int32_t w01 = (100 - x.fraction) * y.fraction;
      const int32_t w11 = x.fraction * y.fraction;
      const uint8_t *p00 = lowerRow + 3 * static_cast<std::ptrdiff_t>(x.lower);
      const uint8_t *p10 = lowerRow + 3 * static_cast<std::ptrdiff_t>(x.upper);
      const uint8_t *p01 = upperRow + 3 * static_cast<std::ptrdiff_t>(x.lower);
      const uint8_t *p11 = upperRow + 3 * static_cast<std::ptrdiff_t>(x.upper);
      for (int k = 0; k < 3; ++k)
        out[k] = static_cast<uint8_t>((w00 * p00[k] + w10 * p10[k] + w01 * p01[k] + w11 * p11[k]) /
                                      10000);
    }
  }
}

// A source of at least 2 columns whose width in hundredths fits 32 bits: the row's weights
// are fixed once per row and the column positions are walked without divisions. The columns
// before the second-to-last source column go to the vector loops (groups of whole quarter steps
// first, where they apply), the rest (the clamp among them) to the scalar one.
void InterpolateRows(const SourceRows &source, const TargetRows &target) {
  const int32_t span = 100 * source.width;
  const int32_t lastPosition = span - 101;
  // Target columns whose position lies below 100 · (srcW − 2): the smallest i with
  // i · span ≥ 100 · (srcW − 2) · dstW.
  const int64_t limit = 100 * (int64_t{source.width} - 2) * target.width;
  const int64_t leading = (limit + span - 1) / span;
  const int32_t vectorEnd = static_cast<int32_t>(leading < target.width ? leading : target.width);
  const int32_t quarterGroups = QuarterStepGroups(source.width, target.width);
  const int32_t afterGroups = 4 * quarterGroups;
  const ColumnWalk walkAfterGroups = ColumnWalkAt(span, target.width, afterGroups);
  const int32_t vectorColumns = vectorEnd > afterGroups ? (vectorEnd - afterGroups) / 4 * 4 : 0;
  const int64_t sourceSpanY = 100 * static_cast<int64_t>(source.height);
  int64_t rowNumerator = 0;
  for (int32_t j = 0; j < target.height; ++j, rowNumerator += sourceSpanY) {
    const Sample y = SampleAt(rowNumerator, target.height, source.height);
    const RowBlend row{SourceRow(source, y.lower), SourceRow(source, y.upper), 100 - y.fraction,
                       y.fraction};
    uint8_t *out = TargetRow(target, j);
    ColumnWalk walk = walkAfterGroups;
    int32_t i = afterGroups;
#ifdef __SSE2__
    if (quarterGroups > 0)
      InterpolateQuarterStepsSse2(row, source.width, target.width, quarterGroups, out);
    InterpolateColumnsSse2(row, walk, vectorColumns, out + 3 * i);
    i += vectorColumns;
#else
    // Without the vector loops the scalar one takes every column.
    (void)vectorColumns;
    walk = StartColumnWalk(span, target.width);
    i = 0;
#endif
    for (; i < target.width; ++i, Advance(walk)) {
      const int32_t position = PositionOf(walk);
      BlendOne(row, position < lastPosition ? position : lastPosition, out + 3 * i);
    }
  }
}
