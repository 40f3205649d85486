#include "image/interpolation/interpolate_spread_ssse3.h"

#include "image/build_rules.h"
#include "image/interpolation/interpolate_reach.h"

namespace {

// The widest source the pixel-pair loop takes: its columns travel in 16-bit lanes.
constexpr int32_t kWidestSpreadSource = 32767;

} // namespace

bool SpreadServes(int32_t sourceWidth, int32_t targetWidth) {
  return !ReachServes(sourceWidth, targetWidth) && sourceWidth <= kWidestSpreadSource;
}

// The loop itself is in the 64-bit builds only.
#if GLIMVAR_WIDE_REGISTER_LOOPS
#include <cstddef>

#include "image/interpolation/interpolation_lanes_ssse3.h"

namespace {

// How many groups of 8 target columns of a row the pixel-pair loop takes.
int32_t SpreadGroups(int32_t sourceWidth, int32_t targetWidth) {
  // Each pixel's 8 bytes lie in the row's pixels while its column is at most srcW − 3: the
  // columns i with i · 100 · srcW / dstW < 100 · (srcW − 2).
  const int64_t limit = 100 * (int64_t{sourceWidth} - 2) * targetWidth;
  const int64_t span = 100 * int64_t{sourceWidth};
  const int64_t leading = (limit + span - 1) / span;
  return static_cast<int32_t>((leading < targetWidth ? leading : targetWidth) / 8);
}

// Target columns more than 4/3 of a source column apart: each pixel's own 8 source bytes (its
// source pixel and the right neighbour) from each row, two pixels to a register, and two such
// registers shuffled into each register of eight channels: register 0 from pixels (0, 1) and
// (2), register 1 from (3, 4) and (2, 5), register 2 from (6, 7) and (5).
constexpr int kSpreadPixels[3][2][2] = {{{0, 1}, {2, -1}}, {{3, 4}, {2, 5}}, {{6, 7}, {5, -1}}};

// Control byte `byte` of register R's shuffle of its pair `pair`: where the lane's byte lies in
// that pair, or 0x80 (zero) when it lies in the other.
constexpr int8_t SpreadControl(int r, int pair, int byte) {
  const int p = PixelOf(r, byte);
  for (int slot = 0; slot < 2; ++slot)
    if (kSpreadPixels[r][pair][slot] == p)
      return static_cast<int8_t>(8 * slot + (8 * r + byte / 2) % 3 + 3 * (byte % 2));
  return static_cast<int8_t>(0x80);
}

template <int R, int Pair> GLIMVAR_SSSE3 inline __m128i SpreadPattern() {
  return _mm_setr_epi8(
      SpreadControl(R, Pair, 0), SpreadControl(R, Pair, 1), SpreadControl(R, Pair, 2),
      SpreadControl(R, Pair, 3), SpreadControl(R, Pair, 4), SpreadControl(R, Pair, 5),
      SpreadControl(R, Pair, 6), SpreadControl(R, Pair, 7), SpreadControl(R, Pair, 8),
      SpreadControl(R, Pair, 9), SpreadControl(R, Pair, 10), SpreadControl(R, Pair, 11),
      SpreadControl(R, Pair, 12), SpreadControl(R, Pair, 13), SpreadControl(R, Pair, 14),
      SpreadControl(R, Pair, 15));
}

// The eight pixels' 8 bytes of one row, at byte offsets `at`.
struct EightChunks {
  __m128i chunk[8];
};

GLIMVAR_SSSE3 inline EightChunks ChunksOf(const uint8_t *row, const std::ptrdiff_t at[8]) {
  EightChunks chunks;
  for (int p = 0; p < 8; ++p)
    chunks.chunk[p] = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + at[p]));
  return chunks;
}

template <int R> GLIMVAR_SSSE3 inline __m128i SpreadPairs(const EightChunks &chunks) {
  constexpr int a = kSpreadPixels[R][0][0], b = kSpreadPixels[R][0][1];
  constexpr int c = kSpreadPixels[R][1][0], d = kSpreadPixels[R][1][1];
  const __m128i first = _mm_unpacklo_epi64(chunks.chunk[a], chunks.chunk[b]);
  __m128i second = chunks.chunk[c];
  if constexpr (d >= 0)
    second = _mm_unpacklo_epi64(second, chunks.chunk[d]);
  return _mm_or_si128(_mm_shuffle_epi8(first, SpreadPattern<R, 0>()),
                      _mm_shuffle_epi8(second, SpreadPattern<R, 1>()));
}

template <int R>
GLIMVAR_SSSE3 inline __m128i BlendSpread(const EightChunks &chunks, __m128i weights) {
  return _mm_maddubs_epi16(SpreadPairs<R>(chunks), _mm_shuffle_epi8(weights, WeightPattern<R>()));
}

// Eight columns' blends in every source row of the band: every pixel's source column is at most
// srcW − 3, so no clamp is met.
GLIMVAR_SSSE3 inline void BlendEight(const RowBand &band, const EightColumns &at,
                                     BandBlends &blends) {
  alignas(16) int16_t columns[8];
  _mm_store_si128(reinterpret_cast<__m128i *>(columns), at.column);
  std::ptrdiff_t bytes[8];
  for (int p = 0; p < 8; ++p)
    bytes[p] = 3 * static_cast<std::ptrdiff_t>(columns[p]);
  const __m128i ax = _mm_packus_epi16(at.fraction, at.fraction);
  const __m128i weights = _mm_unpacklo_epi8(_mm_sub_epi8(_mm_set1_epi8(100), ax), ax);
  for (int32_t s = 0; s < band.sourceCount; ++s) {
    const EightChunks chunks = ChunksOf(band.source[s], bytes);
    blends.row[s][0] = BlendSpread<0>(chunks, weights);
    blends.row[s][1] = BlendSpread<1>(chunks, weights);
    blends.row[s][2] = BlendSpread<2>(chunks, weights);
  }
}

// Each group's blends serve every target row of its band.
GLIMVAR_SSSE3 void InterpolateSpreadBands(const SourceRows &source, const TargetRows &target,
                                          int32_t groups) {
  InterpolateBands(source, target, groups, [](const RowBand &band) GLIMVAR_SSSE3 {
    return [&band](const EightColumns &at, BandBlends &blends)
               GLIMVAR_SSSE3 { BlendEight(band, at, blends); };
  });
}

} // namespace

void InterpolateSpreadSsse3(const SourceRows &source, const TargetRows &target) {
  InterpolateSpreadBands(source, target, SpreadGroups(source.width, target.width));
}
#endif
