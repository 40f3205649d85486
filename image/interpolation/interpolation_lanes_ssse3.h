// The pieces of the SSSE3 and AVX2 interpolation loops that work on eight target columns at a
// time: their 24 channel values, in memory order, are three registers of eight 16-bit lanes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/build_rules.h"
#include "image/interpolation/blend_rows_ssse3.h"
#include "image/interpolation/interpolation_steps.h"
#include "image/interpolation/row_bands.h"
#include "image/pixels/pixel_rows.h"

// The positions of the eight columns travel as three vectors (source column, fraction in
// hundredths, remainder of the division by dstW), advanced by eight target columns at a time, so
// the shuffle controls and weights are computed as they go.
struct EightColumns {
  __m128i column;
  __m128i fraction;
  __m128i remainder;
};

// The positions' advance over eight target columns: a whole part in columns and hundredths, and
// the remainder's step.
struct EightStep {
  __m128i columns;
  __m128i fraction;
  __m128i remainder;
  __m128i width;
};

// Byte patterns of register r (0, 1, 2): lane n carries channel 8r + n of the eight pixels, that
// is pixel p = (8r + n) / 3 and channel k = (8r + n) % 3.
constexpr int8_t PixelOf(int r, int byte) {
  return static_cast<int8_t>((8 * r + byte / 2) / 3);
}
constexpr int8_t ChannelByte(int r, int byte) {
  return static_cast<int8_t>((8 * r + byte / 2) % 3 + 3 * (byte % 2));
}

template <int R> GLIMVAR_SSSE3 inline __m128i PixelPattern() {
  return _mm_setr_epi8(PixelOf(R, 0), PixelOf(R, 1), PixelOf(R, 2), PixelOf(R, 3), PixelOf(R, 4),
                       PixelOf(R, 5), PixelOf(R, 6), PixelOf(R, 7), PixelOf(R, 8), PixelOf(R, 9),
                       PixelOf(R, 10), PixelOf(R, 11), PixelOf(R, 12), PixelOf(R, 13),
                       PixelOf(R, 14), PixelOf(R, 15));
}

template <int R> GLIMVAR_SSSE3 inline __m128i ChannelPattern() {
  return _mm_setr_epi8(ChannelByte(R, 0), ChannelByte(R, 1), ChannelByte(R, 2), ChannelByte(R, 3),
                       ChannelByte(R, 4), ChannelByte(R, 5), ChannelByte(R, 6), ChannelByte(R, 7),
                       ChannelByte(R, 8), ChannelByte(R, 9), ChannelByte(R, 10), ChannelByte(R, 11),
                       ChannelByte(R, 12), ChannelByte(R, 13), ChannelByte(R, 14),
                       ChannelByte(R, 15));
}

// The weight bytes of lane n: bytes 2p and 2p + 1 of the eight pixels' (100 − ax, ax).
template <int R> GLIMVAR_SSSE3 inline __m128i WeightPattern() {
  auto at = [](int byte) { return static_cast<int8_t>(2 * PixelOf(R, byte) + byte % 2); };
  return _mm_setr_epi8(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9), at(10),
                       at(11), at(12), at(13), at(14), at(15));
}

GLIMVAR_SSSE3 inline void Advance(EightColumns &at, const EightStep &step) {
  at.remainder = _mm_add_epi16(at.remainder, step.remainder);
  const __m128i carry = _mm_cmpgt_epi16(at.remainder, _mm_sub_epi16(step.width, _mm_set1_epi16(1)));
  at.remainder = _mm_sub_epi16(at.remainder, _mm_and_si128(carry, step.width));
  at.fraction = _mm_sub_epi16(_mm_add_epi16(at.fraction, step.fraction), carry);
  const __m128i whole = _mm_cmpgt_epi16(at.fraction, _mm_set1_epi16(99));
  at.fraction = _mm_sub_epi16(at.fraction, _mm_and_si128(whole, _mm_set1_epi16(100)));
  at.column = _mm_sub_epi16(_mm_add_epi16(at.column, step.columns), whole);
}

// The walks of target columns 0 to N − 1 in 16-bit lanes, and their advance over N columns.
template <int N> struct Walks {
  int16_t column[N], fraction[N], remainder[N];
  int16_t columnStep, fractionStep, remainderStep;
};

template <int N> inline Walks<N> WalksOf(int32_t span, int32_t targetWidth) {
  Walks<N> walks{};
  for (int p = 0; p < N; ++p) {
    const ColumnWalk walk = ColumnWalkAt(span, targetWidth, p);
    walks.column[p] = static_cast<int16_t>(walk.column);
    walks.fraction[p] = static_cast<int16_t>(walk.fraction);
    walks.remainder[p] = static_cast<int16_t>(walk.remainder);
  }
  const int64_t advance = N * int64_t{span};
  const int32_t position = static_cast<int32_t>(advance / targetWidth);
  walks.columnStep = static_cast<int16_t>(position / 100);
  walks.fractionStep = static_cast<int16_t>(position % 100);
  walks.remainderStep = static_cast<int16_t>(advance % targetWidth);
  return walks;
}

GLIMVAR_SSSE3 inline EightStep EightStepOf(int32_t span, int32_t targetWidth) {
  const Walks<8> walks = WalksOf<8>(span, targetWidth);
  return EightStep{_mm_set1_epi16(walks.columnStep), _mm_set1_epi16(walks.fractionStep),
                   _mm_set1_epi16(walks.remainderStep),
                   _mm_set1_epi16(static_cast<int16_t>(targetWidth))};
}

// The walks of target columns 0 to 7 as vectors.
GLIMVAR_SSSE3 inline EightColumns EightColumnsOf(const Walks<8> &walks) {
  return EightColumns{_mm_loadu_si128(reinterpret_cast<const __m128i *>(walks.column)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i *>(walks.fraction)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i *>(walks.remainder))};
}

// A band writes its target rows side by side, more streams than the processor's own prefetching
// follows: each store asks for the bytes kStoreAheadBytes further on, so that their line is in the
// cache when the stores reach it. Measured best from 128 to 320 bytes.
inline constexpr std::ptrdiff_t kStoreAheadBytes = 192;

GLIMVAR_SSSE3 inline void PrefetchTargetBytes(const uint8_t *out) {
  _mm_prefetch(reinterpret_cast<const char *>(out + kStoreAheadBytes), _MM_HINT_T0);
}

// The horizontal blends of the 24 channels of eight columns in each source row of a band, three
// registers a row.
struct BandBlends {
  __m128i row[kBandSourceRows][3];
};

// Each target row of a band: its vertical factors and where its pixels go, and the band's rows
// in runs.
struct BandRows {
  RowFactors factors[kBandRows];
  uint8_t *out[kBandRows];
  // The runs of target rows that blend the same two source rows: run p ends before row
  // pairEnd[p] and reads the band's source rows pairLower[p] and pairUpper[p].
  int32_t pairs;
  int32_t pairEnd[kBandRows];
  int32_t pairLower[kBandRows];
  int32_t pairUpper[kBandRows];
};

GLIMVAR_SSSE3 GLIMVAR_SHARED_HELPER BandRows BandRowsOf(const RowBand &band,
                                                        const TargetRows &target) {
  BandRows rows;
  rows.pairs = 0;
  for (int32_t b = 0; b < band.count; ++b) {
    rows.factors[b] = RowFactorsOf(band.fraction[b]);
    rows.out[b] = TargetRow(target, band.first + b);
    if (rows.pairs == 0 || rows.pairLower[rows.pairs - 1] != band.lower[b]) {
      rows.pairLower[rows.pairs] = band.lower[b];
      rows.pairUpper[rows.pairs] = band.upper[b];
      ++rows.pairs;
    }
    rows.pairEnd[rows.pairs - 1] = b + 1;
  }
  return rows;
}

// The 24 target bytes of eight columns in every row of the band, `at` bytes into the rows: the
// blends of each run's two source rows are taken into registers once for the run.
GLIMVAR_SSSE3 GLIMVAR_SHARED_HELPER void StoreEight(const BandBlends &blends, const BandRows &rows,
                                                    std::ptrdiff_t at) {
  int32_t b = 0;
  for (int32_t p = 0; p < rows.pairs; ++p) {
    const __m128i *lowerRow = blends.row[rows.pairLower[p]];
    const __m128i *upperRow = blends.row[rows.pairUpper[p]];
    const __m128i lower[3] = {lowerRow[0], lowerRow[1], lowerRow[2]};
    const __m128i upper[3] = {upperRow[0], upperRow[1], upperRow[2]};
    for (; b < rows.pairEnd[p]; ++b) {
      const RowFactors &factors = rows.factors[b];
      const __m128i first = BlendRowsToBytes(lower[0], upper[0], factors);
      const __m128i second = BlendRowsToBytes(lower[1], upper[1], factors);
      const __m128i third = BlendRowsToBytes(lower[2], upper[2], factors);
      uint8_t *out = rows.out[b] + at;
      PrefetchTargetBytes(out);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(first, second));
      _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 16), _mm_packus_epi16(third, third));
    }
  }
}

// Target columns from `first` on in every row of the band, one by one (the clamp among them).
inline void FinishBandOneByOne(const RowBand &band, const BandRows &rows, int32_t first,
                               int32_t sourceWidth, int32_t targetWidth) {
  const int32_t span = 100 * sourceWidth, lastPosition = span - 101;
  const ColumnWalk start = ColumnWalkAt(span, targetWidth, first);
  for (int32_t b = 0; b < band.count; ++b) {
    const RowBlend row = BandRow(band, b);
    ColumnWalk walk = start;
    uint8_t *out = rows.out[b] + 3 * std::ptrdiff_t{first};
    for (int32_t i = first; i < targetWidth; ++i, ::Advance(walk), out += 3) {
      const int32_t position = PositionOf(walk);
      BlendOne(row, position < lastPosition ? position : lastPosition, out);
    }
  }
}

// The rest of a band from group `g` (its columns at `at`) on: each group of eight target columns
// up to `groups` has its blends made by `blendEight(at, blends)`, the one part in which the loops
// differ, and stored in every row of the band; the columns after the last group one by one.
template <typename BlendEight>
GLIMVAR_SSSE3 inline void FinishBand(const RowBand &band, const BandRows &rows, EightColumns at,
                                     const EightStep &step, int32_t g, int32_t groups,
                                     BlendEight blendEight, int32_t sourceWidth,
                                     int32_t targetWidth) {
  BandBlends blends;
  for (; g < groups; ++g) {
    blendEight(at, blends);
    StoreEight(blends, rows, 24 * std::ptrdiff_t{g});
    Advance(at, step);
  }
  FinishBandOneByOne(band, rows, 8 * g, sourceWidth, targetWidth);
}

// The band loop of the SSSE3 interpolation: every band of the target, `groups` groups of eight a
// row, with the blends that `blendsOf(band)` makes for the band.
template <typename BlendsOfBand>
GLIMVAR_SSSE3 inline void InterpolateBands(const SourceRows &source, const TargetRows &target,
                                           int32_t groups, BlendsOfBand blendsOf) {
  const int32_t span = 100 * source.width;
  const EightColumns start = EightColumnsOf(WalksOf<8>(span, target.width));
  const EightStep step = EightStepOf(span, target.width);
  RowBandWalk walk = StartRowBands(source, target);
  RowBand band;
  while (NextBand(walk, source, target, band))
    FinishBand(band, BandRowsOf(band, target), start, step, 0, groups, blendsOf(band), source.width,
               target.width);
}
