#include "image/interpolate_quarter_steps_sse2.h"

namespace {

// Whether the positions advance by a whole 25, 50 or 75 hundredths, and by how many.
int32_t QuarterStep(int32_t sourceWidth, int32_t targetWidth) {
  const int64_t span = 100 * int64_t{sourceWidth};
  if (span % targetWidth != 0)
    return 0;
  const int64_t step = span / targetWidth;
  return step == 25 || step == 50 || step == 75 ? static_cast<int32_t>(step) : 0;
}

} // namespace

int32_t QuarterStepGroups(int32_t sourceWidth, int32_t targetWidth) {
  const int32_t step = QuarterStep(sourceWidth, targetWidth);
  // Group t starts at source column t · step / 25 and reads 16 bytes there: 5⅓ columns.
  if (step == 0 || sourceWidth < 6)
    return 0;
  const int32_t byLoads = (sourceWidth - 6) / (step / 25) + 1;
  const int32_t byTarget = targetWidth / 4;
  return byLoads < byTarget ? byLoads : byTarget;
}

#ifdef __SSE2__
#include "image/interpolation_sse2.h"

namespace {

// Target column r of a group (0–3) lies Offset(r) source columns past the group's first one,
// at Fraction(r) hundredths; channel n of the group's 12 (in memory order) takes pair lane
// PairLane(n) of the window that starts at that first column.
template <int Step> struct QuarterPattern {
  static constexpr int Offset(int r) { return r * Step / 100; }
  static constexpr int Fraction(int r) { return r * Step % 100; }
  static constexpr int PairLane(int n) { return 3 * Offset(n / 3) + n % 3; }
  static constexpr int Weight(int n) { return (100 - Fraction(n / 3)) | (Fraction(n / 3) << 16); }
};

// Two pair lanes of the window in one register, and where they ended up.
template <int M0, int M1> struct TwoLanes {
  static constexpr bool kShared = M0 / 4 == M1 / 4;
  static constexpr int kFirst = kShared ? M0 % 4 : 0;
  static constexpr int kSecond = kShared ? M1 % 4 : 2;
  static __m128i From(const __m128i window[3]) {
    if constexpr (kShared)
      return window[M0 / 4];
    else
      return PickLanes<M0 % 4, M0 % 4, M1 % 4, M1 % 4>(window[M0 / 4], window[M1 / 4]);
  }
};

// Pair lanes M0–M3 of the window as one register, in one or a few shuffles.
template <int M0, int M1, int M2, int M3> __m128i Gather(const __m128i window[3]) {
  using Low = TwoLanes<M0, M1>;
  using High = TwoLanes<M2, M3>;
  return PickLanes<Low::kFirst, Low::kSecond, High::kFirst, High::kSecond>(Low::From(window),
                                                                           High::From(window));
}

template <int Step, int J> __m128i Weights() {
  using P = QuarterPattern<Step>;
  return _mm_setr_epi32(P::Weight(4 * J), P::Weight(4 * J + 1), P::Weight(4 * J + 2),
                        P::Weight(4 * J + 3));
}

template <int Step, int J> __m128i SumsOf(const __m128i window[3]) {
  using P = QuarterPattern<Step>;
  return _mm_madd_epi16(Gather<P::PairLane(4 * J), P::PairLane(4 * J + 1), P::PairLane(4 * J + 2),
                               P::PairLane(4 * J + 3)>(window),
                        Weights<Step, J>());
}

template <int Step> void InterpolateGroups(const RowBlend &row, int32_t groups, uint8_t *out) {
  constexpr int32_t kColumnsPerGroup = Step / 25;
  const RowWeights weights = RowWeightsOf(row);
  const RowBlend rows = row;
  const __m128i zero = _mm_setzero_si128();
  for (int32_t t = 0; t < groups; ++t, out += 12) {
    const int32_t first = t * kColumnsPerGroup;
    __m128i window[3];
    if constexpr (kColumnsPerGroup == 1) {
      // One source column per group: its pair lanes 0–3 come from 8 bytes of each row.
      window[0] = PairLanesAt(rows, first, weights);
    } else {
      const std::ptrdiff_t at = 3 * static_cast<std::ptrdiff_t>(first);
      const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows.lower + at));
      const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows.upper + at));
      // The 16 bytes blended between the rows, then each beside the byte 3 further on: pair
      // lanes 0–11 of the window.
      const __m128i low =
          BlendRows(_mm_unpacklo_epi8(lower, zero), _mm_unpacklo_epi8(upper, zero), weights);
      const __m128i high =
          BlendRows(_mm_unpackhi_epi8(lower, zero), _mm_unpackhi_epi8(upper, zero), weights);
      const __m128i lowNext = _mm_or_si128(_mm_srli_si128(low, 6), _mm_slli_si128(high, 10));
      const __m128i highNext = _mm_srli_si128(high, 6);
      window[0] = _mm_unpacklo_epi16(low, lowNext);
      window[1] = _mm_unpackhi_epi16(low, lowNext);
      window[2] = _mm_unpacklo_epi16(high, highNext);
    }
    StoreTwelve(
        TwelveLanes{SumsOf<Step, 0>(window), SumsOf<Step, 1>(window), SumsOf<Step, 2>(window)},
        out);
  }
}

} // namespace

void InterpolateQuarterStepsSse2(const RowBlend &row, int32_t sourceWidth, int32_t targetWidth,
                                 int32_t groups, uint8_t *out) {
  switch (QuarterStep(sourceWidth, targetWidth)) {
  case 25:
    return InterpolateGroups<25>(row, groups, out);
  case 50:
    return InterpolateGroups<50>(row, groups, out);
  case 75:
    return InterpolateGroups<75>(row, groups, out);
  default:
    return;
  }
}
#endif
