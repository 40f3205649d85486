/*
 * Scalar bilinear interpolation: running numerators yield two neighbours and a hundredths fraction
 * per axis, and each target byte is the weighted mean of four source bytes, rounded down.
 */
#include "image/interpolation/interpolate_bilinear.h"

#include <cstdint>

#include "image/interpolation/interpolation_steps.h"
// Any source: every position formed from its 64-bit numerator, as the formulas state it.
void InterpolateAnySize(const SourceRows &source, const TargetRows &target) {
  // Widened before multiplying: in 32 bits the product would overflow from a width of 21,474,837.
  const int64_t sourceSpanX = 100 * static_cast<int64_t>(source.width);
  const int64_t sourceSpanY = 100 * static_cast<int64_t>(source.height);
  int64_t rowNumerator = 0;
  // Adding the span keeps the numerator exactly j times it, so no rounding error builds up down
  // the rows.
  for (int32_t j = 0; j < target.height; ++j, rowNumerator += sourceSpanY) {
    const Sample y = SampleAt(rowNumerator, target.height, source.height);
    const uint8_t *lowerRow = SourceRow(source, y.lower);
    const uint8_t *upperRow = SourceRow(source, y.upper);
    uint8_t *out = TargetRow(target, j);
    int64_t columnNumerator = 0;
    for (int32_t i = 0; i < target.width; ++i, columnNumerator += sourceSpanX, out += 3) {
      const Sample x = SampleAt(columnNumerator, target.width, source.width);
      // The four weights sum to 10,000: fractions 25 and 50 give 3750, 1250, 3750 and 1250. The
      // weighted sum therefore stays within 2,550,000 and its quotient within 255.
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
