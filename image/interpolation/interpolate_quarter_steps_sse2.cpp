#include "image/interpolation/interpolate_quarter_steps_sse2.h"

namespace {

// Whether the positions advance by a whole 25, 50 or 75 hundredths, and by how many.
int32_t QuarterStep(int32_t sourceWidth, int32_t targetWidth) {
  const int64_t span = 100 * int64_t{sourceWidth};
  if (span % targetWidth != 0)
    return 0;
  const int64_t step = span / targetWidth;
  return step == 25 || step == 50 || step == 75 ? static_cast<int32_t>(step) : 0;
}

// A group of four target columns spans step / 25 source columns. One reach of 16 source bytes
// (5⅓ columns, pair lanes 0–11) serves the groups that fit in its first four columns.
int32_t GroupsPerReach(int32_t step) {
  return 4 / (step / 25);
}

} // namespace

int32_t QuarterStepGroups(int32_t sourceWidth, int32_t targetWidth) {
  const int32_t step = QuarterStep(sourceWidth, targetWidth);
  if (step == 0 || sourceWidth < 6)
    return 0;
  // Reach w starts at source column w · perReach · step / 25 and reads 16 bytes there, so it
  // may start no later than column srcW − 6.
  const int32_t perReach = GroupsPerReach(step);
  const int32_t byLoads = (sourceWidth - 6) / (perReach * step / 25) + 1;
  const int32_t byTarget = targetWidth / 4 / perReach;
  return (byLoads < byTarget ? byLoads : byTarget) * perReach;
}

#include "image/division/divide_by_400.h"
#include "image/interpolation/interpolation_sse2.h"

namespace {

// Target column r of a reach's groups (0, 1, ...) lies Offset(r) source columns past the
// reach's first column, at Fraction(r) hundredths; channel n of them (in memory order) takes
// pair lane PairLane(n) of the reach, weighted in quarters (4 − Fraction / 25, Fraction / 25),
// which DivideBy400 completes.
template <int Step> struct QuarterPattern {
  static constexpr int kGroupsPerReach = 4 / (Step / 25);
  static constexpr int Offset(int r) { return r * Step / 100; }
  static constexpr int Fraction(int r) { return r * Step % 100; }
  static constexpr int PairLane(int n) { return 3 * Offset(n / 3) + n % 3; }
  static constexpr int Quarters(int r) { return Fraction(r) / 25; }
  static constexpr int Weight(int n) { return (4 - Quarters(n / 3)) | (Quarters(n / 3) << 16); }
};

// Two pair lanes of the reach in one register, and where they ended up.
template <int M0, int M1> struct TwoLanes {
  static constexpr bool kShared = M0 / 4 == M1 / 4;
  static constexpr int kFirst = kShared ? M0 % 4 : 0;
  static constexpr int kSecond = kShared ? M1 % 4 : 2;
  static __m128i From(const __m128i reach[3]) {
    if constexpr (kShared)
      return reach[M0 / 4];
    else
      return PickLanes<M0 % 4, M0 % 4, M1 % 4, M1 % 4>(reach[M0 / 4], reach[M1 / 4]);
  }
};

// Pair lanes M0–M3 of the reach as one register, in one or a few shuffles; an integer shuffle
// when all four lie in one register of the reach.
template <int M0, int M1, int M2, int M3> __m128i Gather(const __m128i reach[3]) {
  using Low = TwoLanes<M0, M1>;
  using High = TwoLanes<M2, M3>;
  if constexpr (Low::kShared && High::kShared && M0 / 4 == M2 / 4)
    return _mm_shuffle_epi32(reach[M0 / 4],
                             _MM_SHUFFLE(High::kSecond, High::kFirst, Low::kSecond, Low::kFirst));
  else
    return PickLanes<Low::kFirst, Low::kSecond, High::kFirst, High::kSecond>(Low::From(reach),
                                                                             High::From(reach));
}

// The sums W, weighted in quarters, of channels 4·J to 4·J + 3 of the reach's target columns.
template <int Step, int J> __m128i SumsOf(const __m128i reach[3]) {
  using P = QuarterPattern<Step>;
  const __m128i weights = _mm_setr_epi32(P::Weight(4 * J), P::Weight(4 * J + 1),
                                         P::Weight(4 * J + 2), P::Weight(4 * J + 3));
  return _mm_madd_epi16(Gather<P::PairLane(4 * J), P::PairLane(4 * J + 1), P::PairLane(4 * J + 2),
                               P::PairLane(4 * J + 3)>(reach),
                        weights);
}

// Group G of the reach: its 12 channels are the reach's channels 12·G to 12·G + 11.
template <int Step, int G> void StoreGroup(const __m128i reach[3], uint8_t *out) {
  const __m128i third = SumsOf<Step, 3 * G + 2>(reach);
  StoreTwelveWords(DivideBy400(SumsOf<Step, 3 * G>(reach), SumsOf<Step, 3 * G + 1>(reach)),
                   DivideBy400(third, third), out + 12 * G);
}

// Pair lanes 0–11 of the 16 bytes at source column `first`: the bytes blended between the rows,
// each beside the byte 3 further on.
void LoadReach(const RowBlend &row, int32_t first, const RowWeights &weights, __m128i reach[3]) {
  const __m128i zero = _mm_setzero_si128();
  const std::ptrdiff_t at = 3 * static_cast<std::ptrdiff_t>(first);
  const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row.lower + at));
  const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row.upper + at));
  const __m128i low =
      BlendRows(_mm_unpacklo_epi8(lower, zero), _mm_unpacklo_epi8(upper, zero), weights);
  const __m128i high =
      BlendRows(_mm_unpackhi_epi8(lower, zero), _mm_unpackhi_epi8(upper, zero), weights);
  const __m128i lowNext = _mm_or_si128(_mm_srli_si128(low, 6), _mm_slli_si128(high, 10));
  const __m128i highNext = _mm_srli_si128(high, 6);
  reach[0] = _mm_unpacklo_epi16(low, lowNext);
  reach[1] = _mm_unpackhi_epi16(low, lowNext);
  reach[2] = _mm_unpacklo_epi16(high, highNext);
}

template <int Step> void InterpolateGroups(const RowBlend &row, int32_t groups, uint8_t *out) {
  constexpr int kPerReach = QuarterPattern<Step>::kGroupsPerReach;
  constexpr int32_t kColumnsPerReach = kPerReach * Step / 25;
  const RowWeights weights = RowWeightsOf(row);
  const RowBlend rows = row;
  for (int32_t first = 0; groups > 0; groups -= kPerReach, first += kColumnsPerReach) {
    __m128i reach[3];
    LoadReach(rows, first, weights, reach);
    StoreGroup<Step, 0>(reach, out);
    if constexpr (kPerReach > 1)
      StoreGroup<Step, 1>(reach, out);
    if constexpr (kPerReach > 2) {
      StoreGroup<Step, 2>(reach, out);
      StoreGroup<Step, 3>(reach, out);
    }
    out += 12 * kPerReach;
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
