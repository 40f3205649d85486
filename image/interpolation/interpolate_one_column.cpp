#include "image/interpolation/interpolate_one_column.h"

#include <cstring>

#include "image/interpolation/interpolation_steps.h"

void InterpolateOneColumn(const SourceRows &source, const TargetRows &target) {
  const size_t rowBytes = 3 * static_cast<size_t>(target.width);
  const int64_t sourceSpanY = 100 * static_cast<int64_t>(source.height);
  int64_t rowNumerator = 0;
  for (int32_t j = 0; j < target.height; ++j, rowNumerator += sourceSpanY) {
    const Sample y = SampleAt(rowNumerator, target.height, source.height);
    const uint8_t *lower = SourceRow(source, y.lower);
    const uint8_t *upper = SourceRow(source, y.upper);
    uint8_t *out = TargetRow(target, j);
    // The column's weight is 100 hundredths, so the sum over ten-thousandths is 100 times the
    // rows' blend.
    for (int k = 0; k < 3; ++k)
      out[k] = static_cast<uint8_t>(((100 - y.fraction) * lower[k] + y.fraction * upper[k]) / 100);
    // The row's written part doubles with each copy of itself.
    for (size_t written = 3; written < rowBytes; written *= 2)
      std::memcpy(out + written, out, written < rowBytes - written ? written : rowBytes - written);
  }
}
