/*
 * Bilinear interpolation for sources so narrow that a row fits one 16-byte register. Each target
 * row picks two source rows and loads them once. Groups of eight target columns then shuffle their
 * pixels and right neighbours out of those registers, while vector walks carry the column
 * positions from group to group. Columns left after the last whole group go through the scalar
 * walk, which applies the same clamp.
 */
#include "image/interpolate_narrow_ssse3.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cstddef>
#include <cstring>

#include "image/interpolation_lanes_ssse3.h"

namespace {

// Sources of at most 5 columns: a whole row, 15 bytes or fewer, is one window, copied into a
// register once per row, and every group takes its lanes from it.
GLIMVAR_SSSE3 inline __m128i WholeRow(const uint8_t *row, int32_t sourceWidth) {
  __m128i window = _mm_setzero_si128();
  // Copies exactly the row's pixel bytes, so nothing past them is read; a sixth column would make
  // 18 bytes and overrun the register.
  std::memcpy(&window, row, 3 * static_cast<size_t>(sourceWidth));
  return window;
}

// Offsets count from the row's start, so no window start is subtracted. With 5 columns the largest
// control byte is 3 · 3 + 5 = 14, still inside the row.
template <int R>
GLIMVAR_SSSE3 inline __m128i NarrowRegisterBytes(__m128i lower, __m128i upper, __m128i offsets,
                                                 __m128i weights, const RowFactors &factors) {
  const __m128i control =
      _mm_add_epi8(_mm_shuffle_epi8(offsets, PixelPattern<R>()), ChannelPattern<R>());
  const __m128i laneWeights = _mm_shuffle_epi8(weights, WeightPattern<R>());
  return BlendRowsToBytes(_mm_maddubs_epi16(_mm_shuffle_epi8(lower, control), laneWeights),
                          _mm_maddubs_epi16(_mm_shuffle_epi8(upper, control), laneWeights),
                          factors);
}

GLIMVAR_SSSE3 void InterpolateNarrowRows(const SourceRows &source, const TargetRows &target) {
  // The last position is one hundredth short of the last column: 399 for 5 columns, that is column
  // 3 at 99 hundredths.
  const int32_t span = 100 * source.width, lastPosition = span - 101;
  const Walks<8> walks = WalksOf<8>(span, target.width);
  const EightColumns start{_mm_loadu_si128(reinterpret_cast<const __m128i *>(walks.column)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i *>(walks.fraction)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i *>(walks.remainder))};
  const EightStep step = EightStepOf(span, target.width);
  // No group is held back near the row's end, since the loads do not depend on the column. A
  // target of 21 columns gives 2 groups and 5 scalar columns.
  const int32_t groups = target.width / 8;
  const ColumnWalk walkAfterGroups = ColumnWalkAt(span, target.width, 8 * groups);
  // Needs at least 2 source columns, or this bound would be negative.
  const __m128i lastLower = _mm_set1_epi16(static_cast<int16_t>(source.width - 2));
  const int64_t sourceSpanY = 100 * static_cast<int64_t>(source.height);
  int64_t rowNumerator = 0;
  for (int32_t j = 0; j < target.height; ++j, rowNumerator += sourceSpanY) {
    const Sample y = SampleAt(rowNumerator, target.height, source.height);
    const RowBlend row{SourceRow(source, y.lower), SourceRow(source, y.upper), 100 - y.fraction,
                       y.fraction};
    const RowFactors factors = RowFactorsOf(y.fraction);
    const __m128i lower = WholeRow(row.lower, source.width);
    const __m128i upper = WholeRow(row.upper, source.width);
    uint8_t *out = TargetRow(target, j);
    EightColumns at = start;
    for (int32_t g = 0; g < groups; ++g, out += 24) {
      // The positions in the last source column clamped to 99 hundredths past the one before.
      const __m128i clamped = _mm_cmpgt_epi16(at.column, lastLower);
      const __m128i column = _mm_min_epi16(at.column, lastLower);
      // Fractions stay below 100, so the maximum sets clamped lanes to 99 and leaves the others
      // alone: column 4 at 30 becomes column 3 at 99.
      const __m128i fraction =
          _mm_max_epi16(at.fraction, _mm_and_si128(clamped, _mm_set1_epi16(99)));
      const __m128i threeTimes = _mm_add_epi16(column, _mm_add_epi16(column, column));
      const __m128i offsets = _mm_packus_epi16(threeTimes, threeTimes);
      const __m128i ax = _mm_packus_epi16(fraction, fraction);
      const __m128i weights = _mm_unpacklo_epi8(_mm_sub_epi8(_mm_set1_epi8(100), ax), ax);
      const __m128i first = NarrowRegisterBytes<0>(lower, upper, offsets, weights, factors);
      const __m128i second = NarrowRegisterBytes<1>(lower, upper, offsets, weights, factors);
      const __m128i third = NarrowRegisterBytes<2>(lower, upper, offsets, weights, factors);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(first, second));
      // Stores only 8 bytes, so a group writes exactly its 24.
      _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 16), _mm_packus_epi16(third, third));
      Advance(at, step);
    }
    ColumnWalk walk = walkAfterGroups;
    for (int32_t i = 8 * groups; i < target.width; ++i, ::Advance(walk), out += 3) {
      const int32_t position = PositionOf(walk);
      BlendOne(row, position < lastPosition ? position : lastPosition, out);
    }
  }
}

} // namespace

void InterpolateNarrowSsse3(const SourceRows &source, const TargetRows &target) {
  InterpolateNarrowRows(source, target);
}
#endif
