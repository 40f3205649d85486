// The pieces of the SSSE3 and AVX2 interpolation loops that work on eight target columns at a
// time: their 24 channel values, in memory order, are three registers of eight 16-bit lanes.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#include <cstdint>

#include "image/blend_rows_ssse3.h"
#include "image/interpolation_steps.h"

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
#endif
