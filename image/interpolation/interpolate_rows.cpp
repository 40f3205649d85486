#include "image/interpolation/interpolate_bilinear.h"

#include <cstdint>

#include "image/interpolation/interpolate_columns_sse2.h"
#include "image/interpolation/interpolate_quarter_steps_sse2.h"
#include "image/interpolation/interpolation_steps.h"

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
    if (quarterGroups > 0)
      InterpolateQuarterStepsSse2(row, source.width, target.width, quarterGroups, out);
    InterpolateColumnsSse2(row, walk, vectorColumns, out + 3 * i);
    i += vectorColumns;
    for (; i < target.width; ++i, Advance(walk)) {
      const int32_t position = PositionOf(walk);
      BlendOne(row, position < lastPosition ? position : lastPosition, out + 3 * i);
    }
  }
}
