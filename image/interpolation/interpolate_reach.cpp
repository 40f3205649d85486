#include "image/interpolation/interpolate_reach.h"

#include "image/build_rules.h"

bool ReachServes(int32_t sourceWidth, int32_t targetWidth) {
  return 3 * int64_t{sourceWidth} < 4 * int64_t{targetWidth};
}

#include <cstddef>

#include "image/interpolation/interpolation_lanes_ssse3.h"

// Each of the three registers of eight columns takes its lanes from one reach of 16 source
// bytes, loaded from both rows at the source column of its first pixel (pixel 0, 2 or 5 of the
// eight). While the positions advance by less than 4/3 of a source column, the pixels of one
// register and their right neighbours lie within 4 columns, so the reach holds them all. A byte
// shuffle puts each lane's pixel byte beside its neighbour's, and one multiply-add with the
// lane's (100 − ax, ax) gives the horizontal blend of that row. The blends of a group serve
// every target row of its band.

namespace {

// Where register R's lanes lie in a source row: the reach's first byte, the shuffle control
// that picks each lane's pixel byte and its neighbour's from the reach, and the lanes' weights.
struct RegisterLanes {
  __m128i control;
  __m128i weights;
  std::ptrdiff_t start;
};

// `offsets` holds 3 · (column − first column of the eight) for each pixel in bytes 0–7. At the
// row's end the reach starts no later than `lastStart`, 16 bytes before the end of the row's
// pixels, and the control reaches that much further into it.
template <int R>
GLIMVAR_SSSE3 inline RegisterLanes LanesOf(const __m128i &column, __m128i offsets, __m128i weights,
                                           int32_t lastStart) {
  constexpr int kFirst = PixelOf(R, 0);
  int32_t start = 3 * _mm_extract_epi16(column, kFirst);
  __m128i control = _mm_add_epi8(_mm_shuffle_epi8(offsets, PixelPattern<R>()), ChannelPattern<R>());
  if constexpr (kFirst != 0)
    control = _mm_sub_epi8(control, _mm_shuffle_epi8(offsets, _mm_set1_epi8(kFirst)));
  if (start > lastStart) {
    control = _mm_add_epi8(control, _mm_set1_epi8(static_cast<int8_t>(start - lastStart)));
    start = lastStart;
  }
  return RegisterLanes{control, _mm_shuffle_epi8(weights, WeightPattern<R>()), start};
}

GLIMVAR_SSSE3 inline __m128i BlendLanes(const uint8_t *row, const RegisterLanes &lanes) {
  const __m128i reach = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + lanes.start));
  return _mm_maddubs_epi16(_mm_shuffle_epi8(reach, lanes.control), lanes.weights);
}

// Eight columns' blends in every source row of the band. At the row's end the positions in the
// last source column are clamped to 99 hundredths past the one before.
GLIMVAR_SSSE3 inline void BlendEight(const RowBand &band, EightColumns at, int32_t sourceWidth,
                                     BandBlends &blends) {
  const __m128i lastLower = _mm_set1_epi16(static_cast<int16_t>(sourceWidth - 2));
  const __m128i clamped = _mm_cmpgt_epi16(at.column, lastLower);
  at.column = _mm_min_epi16(at.column, lastLower);
  at.fraction = _mm_max_epi16(at.fraction, _mm_and_si128(clamped, _mm_set1_epi16(99)));
  const int32_t lastStart = 3 * sourceWidth - 16;
  const __m128i relative =
      _mm_sub_epi16(at.column, _mm_shuffle_epi8(at.column, _mm_set1_epi16(0x0100)));
  const __m128i threeTimes = _mm_add_epi16(relative, _mm_add_epi16(relative, relative));
  const __m128i offsets = _mm_packus_epi16(threeTimes, threeTimes);
  const __m128i ax = _mm_packus_epi16(at.fraction, at.fraction);
  const __m128i weights = _mm_unpacklo_epi8(_mm_sub_epi8(_mm_set1_epi8(100), ax), ax);
  const RegisterLanes first = LanesOf<0>(at.column, offsets, weights, lastStart);
  const RegisterLanes second = LanesOf<1>(at.column, offsets, weights, lastStart);
  const RegisterLanes third = LanesOf<2>(at.column, offsets, weights, lastStart);
  for (int32_t s = 0; s < band.sourceCount; ++s) {
    blends.row[s][0] = BlendLanes(band.source[s], first);
    blends.row[s][1] = BlendLanes(band.source[s], second);
    blends.row[s][2] = BlendLanes(band.source[s], third);
  }
}

// The groups of eight to the last whole one of the row. The clamp and the reach's limit act only
// on the groups at the row's end; applied to every group they cost little, as the blends serve
// the whole band.
inline int32_t WholeGroups(int32_t sourceWidth, int32_t targetWidth) {
  return sourceWidth >= 6 ? targetWidth / 8 : 0;
}

// The blends of a band's groups of eight, one type for both loops, which share FinishBand.
GLIMVAR_SSSE3 inline auto ReachBlendsOf(const RowBand &band, int32_t sourceWidth) {
  return [&band, sourceWidth](const EightColumns &at, BandBlends &blends)
             GLIMVAR_SSSE3 { BlendEight(band, at, sourceWidth, blends); };
}

GLIMVAR_SSSE3 void InterpolateBandsSsse3(const SourceRows &source, const TargetRows &target) {
  const int32_t sourceWidth = source.width;
  InterpolateBands(source, target, WholeGroups(source.width, target.width),
                   [sourceWidth](const RowBand &band)
                       GLIMVAR_SSSE3 { return ReachBlendsOf(band, sourceWidth); });
}
#if GLIMVAR_WIDE_REGISTER_LOOPS
// How many groups of 8 target columns of a row the AVX2 loop takes, the rest going to the 128-bit
// loop and the scalar one: those whose reaches lie in the row's pixel bytes.
int32_t ReachGroups(int32_t sourceWidth, int32_t targetWidth) {
  // Every reach starts at most at source column srcW − 6, so that its 16 bytes lie in the row's
  // pixels: the columns i with i · 100 · srcW / dstW < 100 · (srcW − 5).
  if (sourceWidth <= 5)
    return 0;
  const int64_t limit = 100 * (int64_t{sourceWidth} - 5) * targetWidth;
  const int64_t span = 100 * int64_t{sourceWidth};
  const int64_t leading = (limit + span - 1) / span;
  return static_cast<int32_t>((leading < targetWidth ? leading : targetWidth) / 8);
}

// Sixteen target columns at a time in AVX2: each 128-bit half holds a group of eight, as above,
// and the odd group left at the end of a row takes the 128-bit loop.
struct SixteenColumns {
  __m256i column;
  __m256i fraction;
  __m256i remainder;
};

struct SixteenStep {
  __m256i columns;
  __m256i fraction;
  __m256i remainder;
  __m256i width;
};

struct SixteenBlends {
  __m256i row[kBandSourceRows][3];
};

struct SixteenLanes {
  __m256i control;
  __m256i weights;
  std::ptrdiff_t low; // the two reaches' first bytes
  std::ptrdiff_t high;
};

template <int R>
GLIMVAR_AVX2 inline SixteenLanes LanesOf(const __m256i &column, __m256i offsets, __m256i weights) {
  constexpr int kFirst = PixelOf(R, 0);
  const int32_t firstLow = _mm256_extract_epi16(column, kFirst);
  const int32_t firstHigh = _mm256_extract_epi16(column, 8 + kFirst);
  __m256i control =
      _mm256_add_epi8(_mm256_shuffle_epi8(offsets, _mm256_broadcastsi128_si256(PixelPattern<R>())),
                      _mm256_broadcastsi128_si256(ChannelPattern<R>()));
  if constexpr (kFirst != 0)
    control = _mm256_sub_epi8(control, _mm256_shuffle_epi8(offsets, _mm256_set1_epi8(kFirst)));
  return SixteenLanes{
      control, _mm256_shuffle_epi8(weights, _mm256_broadcastsi128_si256(WeightPattern<R>())),
      3 * static_cast<std::ptrdiff_t>(firstLow), 3 * static_cast<std::ptrdiff_t>(firstHigh)};
}

GLIMVAR_AVX2 inline __m256i BlendLanes(const uint8_t *row, const SixteenLanes &lanes) {
  const __m256i reaches = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row + lanes.low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + lanes.high)), 1);
  return _mm256_maddubs_epi16(_mm256_shuffle_epi8(reaches, lanes.control), lanes.weights);
}

GLIMVAR_AVX2 inline void Advance(SixteenColumns &at, const SixteenStep &step) {
  at.remainder = _mm256_add_epi16(at.remainder, step.remainder);
  const __m256i carry =
      _mm256_cmpgt_epi16(at.remainder, _mm256_sub_epi16(step.width, _mm256_set1_epi16(1)));
  at.remainder = _mm256_sub_epi16(at.remainder, _mm256_and_si256(carry, step.width));
  at.fraction = _mm256_sub_epi16(_mm256_add_epi16(at.fraction, step.fraction), carry);
  const __m256i whole = _mm256_cmpgt_epi16(at.fraction, _mm256_set1_epi16(99));
  at.fraction = _mm256_sub_epi16(at.fraction, _mm256_and_si256(whole, _mm256_set1_epi16(100)));
  at.column = _mm256_sub_epi16(_mm256_add_epi16(at.column, step.columns), whole);
}

GLIMVAR_AVX2 inline void BlendSixteen(const RowBand &band, const SixteenColumns &at,
                                      SixteenBlends &blends) {
  const __m256i relative =
      _mm256_sub_epi16(at.column, _mm256_shuffle_epi8(at.column, _mm256_set1_epi16(0x0100)));
  const __m256i threeTimes = _mm256_add_epi16(relative, _mm256_add_epi16(relative, relative));
  const __m256i offsets = _mm256_packus_epi16(threeTimes, threeTimes);
  const __m256i ax = _mm256_packus_epi16(at.fraction, at.fraction);
  const __m256i weights = _mm256_unpacklo_epi8(_mm256_sub_epi8(_mm256_set1_epi8(100), ax), ax);
  const SixteenLanes first = LanesOf<0>(at.column, offsets, weights);
  const SixteenLanes second = LanesOf<1>(at.column, offsets, weights);
  const SixteenLanes third = LanesOf<2>(at.column, offsets, weights);
  for (int32_t s = 0; s < band.sourceCount; ++s) {
    blends.row[s][0] = BlendLanes(band.source[s], first);
    blends.row[s][1] = BlendLanes(band.source[s], second);
    blends.row[s][2] = BlendLanes(band.source[s], third);
  }
}

// The 48 target bytes of sixteen columns in every row of the band, `at` bytes into the rows.
GLIMVAR_AVX2 inline void StoreSixteen(const SixteenBlends &blends, const BandRows &rows,
                                      const RowFactors256 factors[], std::ptrdiff_t at) {
  int32_t b = 0;
  for (int32_t p = 0; p < rows.pairs; ++p) {
    const __m256i *lowerRow = blends.row[rows.pairLower[p]];
    const __m256i *upperRow = blends.row[rows.pairUpper[p]];
    const __m256i lower[3] = {lowerRow[0], lowerRow[1], lowerRow[2]};
    const __m256i upper[3] = {upperRow[0], upperRow[1], upperRow[2]};
    for (; b < rows.pairEnd[p]; ++b) {
      const __m256i first = BlendRowsToBytes(lower[0], upper[0], factors[b]);
      const __m256i second = BlendRowsToBytes(lower[1], upper[1], factors[b]);
      const __m256i third = BlendRowsToBytes(lower[2], upper[2], factors[b]);
      const __m256i firstTwo = _mm256_packus_epi16(first, second);
      const __m256i last = _mm256_packus_epi16(third, third);
      uint8_t *out = rows.out[b] + at;
      PrefetchTargetBytes(out);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(firstTwo));
      _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 16), _mm256_castsi256_si128(last));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 24),
                       _mm256_extracti128_si256(firstTwo, 1));
      _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 40), _mm256_extracti128_si256(last, 1));
    }
  }
}

GLIMVAR_AVX2 void InterpolateBandsAvx2(const SourceRows &source, const TargetRows &target,
                                       int32_t groups) {
  const int32_t span = 100 * source.width;
  const Walks<16> walks = WalksOf<16>(span, target.width);
  const SixteenColumns start{
      _mm256_loadu_si256(reinterpret_cast<const __m256i *>(walks.column)),
      _mm256_loadu_si256(reinterpret_cast<const __m256i *>(walks.fraction)),
      _mm256_loadu_si256(reinterpret_cast<const __m256i *>(walks.remainder))};
  const SixteenStep step{_mm256_set1_epi16(walks.columnStep), _mm256_set1_epi16(walks.fractionStep),
                         _mm256_set1_epi16(walks.remainderStep),
                         _mm256_set1_epi16(static_cast<int16_t>(target.width))};
  const EightStep eightStep = EightStepOf(span, target.width);
  RowBandWalk walk = StartRowBands(source, target);
  RowBand band;
  while (NextBand(walk, source, target, band)) {
    const BandRows rows = BandRowsOf(band, target);
    RowFactors256 factors[kBandRows];
    for (int32_t b = 0; b < band.count; ++b)
      factors[b] = RowFactors256Of(band.fraction[b]);
    SixteenColumns at = start;
    int32_t g = 0;
    SixteenBlends blends;
    for (; g + 2 <= groups; g += 2) {
      BlendSixteen(band, at, blends);
      StoreSixteen(blends, rows, factors, 24 * std::ptrdiff_t{g});
      Advance(at, step);
    }
    const EightColumns eight{_mm256_castsi256_si128(at.column), _mm256_castsi256_si128(at.fraction),
                             _mm256_castsi256_si128(at.remainder)};
    FinishBand(band, rows, eight, eightStep, g, WholeGroups(source.width, target.width),
               ReachBlendsOf(band, source.width), source.width, target.width);
  }
}

#endif

} // namespace

void InterpolateReachSsse3(const SourceRows &source, const TargetRows &target) {
  InterpolateBandsSsse3(source, target);
}

#if GLIMVAR_WIDE_REGISTER_LOOPS
void InterpolateReachAvx2(const SourceRows &source, const TargetRows &target) {
  InterpolateBandsAvx2(source, target, ReachGroups(source.width, target.width));
}
#endif
