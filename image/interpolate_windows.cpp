#include "image/interpolate_windows.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cstddef>
#include <cstring>

#include "image/blend_rows_ssse3.h"
#include "image/interpolation_steps.h"

// Eight target columns at a time. Their 24 channel values, in memory order, are three registers
// of eight 16-bit lanes; each register takes its lanes from one window of 16 source bytes, loaded
// from both rows at the source column of its first pixel (pixel 0, 2 or 5 of the eight). While
// the positions advance by less than 4/3 of a source column, the pixels of one register lie at
// most 4 columns apart, so the window holds every pixel and right neighbour they need. A byte
// shuffle puts each lane's pixel byte beside its neighbour's, and one multiply-add with the
// lane's (100 − ax, ax) gives the horizontal blend of that row.
//
// The positions of the eight columns travel as three vectors (source column, fraction in
// hundredths, remainder of the division by dstW), advanced by eight target columns at a time,
// so the shuffle controls and weights are computed as they go.

namespace {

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

// The 8 target bytes of register R, from its window at the source column of its first pixel.
// `offsets` holds 3 · (column − first column of the eight) for each pixel in bytes 0–7. At the
// row's end the window starts no later than `lastStart`, 16 bytes before the end of the row's
// pixels, and the control reaches that much further into it.
// With a shared window all three registers take their lanes from the window of pixel 0.
template <int R, bool kAtEnd, bool kShared>
GLIMVAR_SSSE3 inline __m128i RegisterBytes(const RowBlend &row, const __m128i &column,
                                           __m128i offsets, __m128i weights,
                                           const RowFactors &factors, int32_t lastStart) {
  constexpr int kFirst = kShared ? 0 : PixelOf(R, 0);
  int32_t start = 3 * _mm_extract_epi16(column, kFirst);
  __m128i control = _mm_add_epi8(_mm_shuffle_epi8(offsets, PixelPattern<R>()), ChannelPattern<R>());
  if constexpr (kFirst != 0)
    control = _mm_sub_epi8(control, _mm_shuffle_epi8(offsets, _mm_set1_epi8(kFirst)));
  if constexpr (kAtEnd) {
    if (start > lastStart) {
      control = _mm_add_epi8(control, _mm_set1_epi8(static_cast<int8_t>(start - lastStart)));
      start = lastStart;
    }
  }
  const __m128i laneWeights = _mm_shuffle_epi8(weights, WeightPattern<R>());
  const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row.lower + start));
  const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row.upper + start));
  return BlendRowsToBytes(_mm_maddubs_epi16(_mm_shuffle_epi8(lower, control), laneWeights),
                          _mm_maddubs_epi16(_mm_shuffle_epi8(upper, control), laneWeights),
                          factors);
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

// The 24 target bytes of eight columns. At the row's end the positions in the last source column
// are clamped to 99 hundredths past the one before.
template <bool kAtEnd, bool kShared>
GLIMVAR_SSSE3 inline void StoreEight(const RowBlend &row, EightColumns at,
                                     const RowFactors &factors, int32_t sourceWidth, uint8_t *out) {
  if constexpr (kAtEnd) {
    const __m128i lastLower = _mm_set1_epi16(static_cast<int16_t>(sourceWidth - 2));
    const __m128i clamped = _mm_cmpgt_epi16(at.column, lastLower);
    at.column = _mm_min_epi16(at.column, lastLower);
    at.fraction = _mm_max_epi16(at.fraction, _mm_and_si128(clamped, _mm_set1_epi16(99)));
  }
  const int32_t lastStart = 3 * sourceWidth - 16;
  const __m128i relative =
      _mm_sub_epi16(at.column, _mm_shuffle_epi8(at.column, _mm_set1_epi16(0x0100)));
  const __m128i threeTimes = _mm_add_epi16(relative, _mm_add_epi16(relative, relative));
  const __m128i offsets = _mm_packus_epi16(threeTimes, threeTimes);
  const __m128i ax = _mm_packus_epi16(at.fraction, at.fraction);
  const __m128i weights = _mm_unpacklo_epi8(_mm_sub_epi8(_mm_set1_epi8(100), ax), ax);
  const __m128i first =
      RegisterBytes<0, kAtEnd, kShared>(row, at.column, offsets, weights, factors, lastStart);
  const __m128i second =
      RegisterBytes<1, kAtEnd, kShared>(row, at.column, offsets, weights, factors, lastStart);
  const __m128i third =
      RegisterBytes<2, kAtEnd, kShared>(row, at.column, offsets, weights, factors, lastStart);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(first, second));
  _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 16), _mm_packus_epi16(third, third));
}

// The groups of eight from `g` on, to the last whole one of the row: those below `groups` with
// windows anywhere, the rest at the row's end. Then the last few columns one by one.
template <bool kShared>
GLIMVAR_SSSE3 inline void FinishRow(const RowBlend &row, EightColumns at, const EightStep &step,
                                    const RowFactors &factors, int32_t g, int32_t groups,
                                    int32_t sourceWidth, int32_t targetWidth, uint8_t *out) {
  const int32_t wholeGroups = sourceWidth >= 6 ? targetWidth / 8 : groups;
  for (; g < groups; ++g, out += 24) {
    StoreEight<false, kShared>(row, at, factors, sourceWidth, out);
    Advance(at, step);
  }
  for (; g < wholeGroups; ++g, out += 24) {
    StoreEight<true, kShared>(row, at, factors, sourceWidth, out);
    Advance(at, step);
  }
  const int32_t span = 100 * sourceWidth, lastPosition = span - 101;
  ColumnWalk walk = ColumnWalkAt(span, targetWidth, 8 * g);
  for (int32_t i = 8 * g; i < targetWidth; ++i, ::Advance(walk), out += 3) {
    const int32_t position = PositionOf(walk);
    BlendOne(row, position < lastPosition ? position : lastPosition, out);
  }
}

// The walks of target columns 0 to N − 1 in 16-bit lanes, and their advance over N columns.
template <int N> struct Walks {
  int16_t column[N], fraction[N], remainder[N];
  int16_t columnStep, fractionStep, remainderStep;
};

template <int N> Walks<N> WalksOf(int32_t span, int32_t targetWidth) {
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

template <bool kShared>
GLIMVAR_SSSE3 void InterpolateRowsSsse3(const SourceRows &source, const TargetRows &target,
                                        int32_t groups) {
  const int32_t span = 100 * source.width;
  const Walks<8> walks = WalksOf<8>(span, target.width);
  const EightColumns start{_mm_loadu_si128(reinterpret_cast<const __m128i *>(walks.column)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i *>(walks.fraction)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i *>(walks.remainder))};
  const EightStep step = EightStepOf(span, target.width);
  const int64_t sourceSpanY = 100 * static_cast<int64_t>(source.height);
  int64_t rowNumerator = 0;
  for (int32_t j = 0; j < target.height; ++j, rowNumerator += sourceSpanY) {
    const Sample y = SampleAt(rowNumerator, target.height, source.height);
    const RowBlend row{SourceRow(source, y.lower), SourceRow(source, y.upper), 100 - y.fraction,
                       y.fraction};
    FinishRow<kShared>(row, start, step, RowFactorsOf(y.fraction), 0, groups, source.width,
                       target.width, TargetRow(target, j));
  }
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

template <int R, bool kShared>
GLIMVAR_AVX2 inline __m256i RegisterBytes(const RowBlend &row, const __m256i &column,
                                          __m256i offsets, __m256i weights,
                                          const RowFactors256 &factors) {
  constexpr int kFirst = kShared ? 0 : PixelOf(R, 0);
  const int32_t firstLow = _mm256_extract_epi16(column, kFirst);
  const int32_t firstHigh = _mm256_extract_epi16(column, 8 + kFirst);
  __m256i control =
      _mm256_add_epi8(_mm256_shuffle_epi8(offsets, _mm256_broadcastsi128_si256(PixelPattern<R>())),
                      _mm256_broadcastsi128_si256(ChannelPattern<R>()));
  if constexpr (kFirst != 0)
    control = _mm256_sub_epi8(control, _mm256_shuffle_epi8(offsets, _mm256_set1_epi8(kFirst)));
  const __m256i laneWeights =
      _mm256_shuffle_epi8(weights, _mm256_broadcastsi128_si256(WeightPattern<R>()));
  const std::ptrdiff_t low = 3 * static_cast<std::ptrdiff_t>(firstLow);
  const std::ptrdiff_t high = 3 * static_cast<std::ptrdiff_t>(firstHigh);
  const __m256i lower = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row.lower + low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(row.lower + high)), 1);
  const __m256i upper = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row.upper + low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(row.upper + high)), 1);
  return BlendRowsToBytes(_mm256_maddubs_epi16(_mm256_shuffle_epi8(lower, control), laneWeights),
                          _mm256_maddubs_epi16(_mm256_shuffle_epi8(upper, control), laneWeights),
                          factors);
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

// The 48 target bytes of sixteen columns.
template <bool kShared>
GLIMVAR_AVX2 inline void StoreSixteen(const RowBlend &row, const SixteenColumns &at,
                                      const RowFactors256 &factors, uint8_t *out) {
  const __m256i relative =
      _mm256_sub_epi16(at.column, _mm256_shuffle_epi8(at.column, _mm256_set1_epi16(0x0100)));
  const __m256i threeTimes = _mm256_add_epi16(relative, _mm256_add_epi16(relative, relative));
  const __m256i offsets = _mm256_packus_epi16(threeTimes, threeTimes);
  const __m256i ax = _mm256_packus_epi16(at.fraction, at.fraction);
  const __m256i weights = _mm256_unpacklo_epi8(_mm256_sub_epi8(_mm256_set1_epi8(100), ax), ax);
  const __m256i first = RegisterBytes<0, kShared>(row, at.column, offsets, weights, factors);
  const __m256i second = RegisterBytes<1, kShared>(row, at.column, offsets, weights, factors);
  const __m256i third = RegisterBytes<2, kShared>(row, at.column, offsets, weights, factors);
  const __m256i firstTwo = _mm256_packus_epi16(first, second);
  const __m256i last = _mm256_packus_epi16(third, third);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(firstTwo));
  _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 16), _mm256_castsi256_si128(last));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 24), _mm256_extracti128_si256(firstTwo, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 40), _mm256_extracti128_si256(last, 1));
}

template <bool kShared>
GLIMVAR_AVX2 void InterpolateRowsAvx2(const SourceRows &source, const TargetRows &target,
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
  const int64_t sourceSpanY = 100 * static_cast<int64_t>(source.height);
  int64_t rowNumerator = 0;
  for (int32_t j = 0; j < target.height; ++j, rowNumerator += sourceSpanY) {
    const Sample y = SampleAt(rowNumerator, target.height, source.height);
    const RowBlend row{SourceRow(source, y.lower), SourceRow(source, y.upper), 100 - y.fraction,
                       y.fraction};
    const RowFactors256 factors = RowFactors256Of(y.fraction);
    uint8_t *out = TargetRow(target, j);
    SixteenColumns at = start;
    int32_t g = 0;
    for (; g + 2 <= groups; g += 2, out += 48) {
      StoreSixteen<kShared>(row, at, factors, out);
      Advance(at, step);
    }
    const EightColumns eight{_mm256_castsi256_si128(at.column), _mm256_castsi256_si128(at.fraction),
                             _mm256_castsi256_si128(at.remainder)};
    FinishRow<kShared>(row, eight, eightStep, RowFactorsOf(y.fraction), g, groups, source.width,
                       target.width, out);
  }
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
GLIMVAR_SSSE3 inline __m128i SpreadBytes(const EightChunks &lower, const EightChunks &upper,
                                         __m128i weights, const RowFactors &factors) {
  const __m128i laneWeights = _mm_shuffle_epi8(weights, WeightPattern<R>());
  return BlendRowsToBytes(_mm_maddubs_epi16(SpreadPairs<R>(lower), laneWeights),
                          _mm_maddubs_epi16(SpreadPairs<R>(upper), laneWeights), factors);
}

GLIMVAR_SSSE3 void InterpolateSpreadSsse3(const SourceRows &source, const TargetRows &target,
                                          int32_t groups) {
  const int32_t span = 100 * source.width, lastPosition = span - 101;
  const Walks<8> walks = WalksOf<8>(span, target.width);
  const EightColumns start{_mm_loadu_si128(reinterpret_cast<const __m128i *>(walks.column)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i *>(walks.fraction)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i *>(walks.remainder))};
  const EightStep step = EightStepOf(span, target.width);
  const ColumnWalk walkAfterGroups = ColumnWalkAt(span, target.width, 8 * groups);
  const int64_t sourceSpanY = 100 * static_cast<int64_t>(source.height);
  int64_t rowNumerator = 0;
  for (int32_t j = 0; j < target.height; ++j, rowNumerator += sourceSpanY) {
    const Sample y = SampleAt(rowNumerator, target.height, source.height);
    const RowBlend row{SourceRow(source, y.lower), SourceRow(source, y.upper), 100 - y.fraction,
                       y.fraction};
    const RowFactors factors = RowFactorsOf(y.fraction);
    uint8_t *out = TargetRow(target, j);
    EightColumns at = start;
    for (int32_t g = 0; g < groups; ++g, out += 24) {
      alignas(16) int16_t columns[8];
      _mm_store_si128(reinterpret_cast<__m128i *>(columns), at.column);
      std::ptrdiff_t bytes[8];
      for (int p = 0; p < 8; ++p)
        bytes[p] = 3 * static_cast<std::ptrdiff_t>(columns[p]);
      const EightChunks lower = ChunksOf(row.lower, bytes), upper = ChunksOf(row.upper, bytes);
      const __m128i ax = _mm_packus_epi16(at.fraction, at.fraction);
      const __m128i weights = _mm_unpacklo_epi8(_mm_sub_epi8(_mm_set1_epi8(100), ax), ax);
      const __m128i first = SpreadBytes<0>(lower, upper, weights, factors);
      const __m128i second = SpreadBytes<1>(lower, upper, weights, factors);
      const __m128i third = SpreadBytes<2>(lower, upper, weights, factors);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(first, second));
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

// Sources of at most 5 columns: a whole row, 15 bytes or fewer, is one window, copied into a
// register once per row, and every group takes its lanes from it.
GLIMVAR_SSSE3 inline __m128i WholeRow(const uint8_t *row, int32_t sourceWidth) {
  __m128i window = _mm_setzero_si128();
  std::memcpy(&window, row, 3 * static_cast<size_t>(sourceWidth));
  return window;
}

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
  const int32_t span = 100 * source.width, lastPosition = span - 101;
  const Walks<8> walks = WalksOf<8>(span, target.width);
  const EightColumns start{_mm_loadu_si128(reinterpret_cast<const __m128i *>(walks.column)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i *>(walks.fraction)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i *>(walks.remainder))};
  const EightStep step = EightStepOf(span, target.width);
  const int32_t groups = target.width / 8;
  const ColumnWalk walkAfterGroups = ColumnWalkAt(span, target.width, 8 * groups);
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

bool WindowsServe(int32_t sourceWidth, int32_t targetWidth) {
  return 3 * int64_t{sourceWidth} < 4 * int64_t{targetWidth};
}

int32_t WindowGroups(int32_t sourceWidth, int32_t targetWidth) {
  // Every window starts at most at source column srcW − 6, so that its 16 bytes lie in the row's
  // pixels: the columns i with i · 100 · srcW / dstW < 100 · (srcW − 5).
  if (sourceWidth <= 5)
    return 0;
  const int64_t limit = 100 * (int64_t{sourceWidth} - 5) * targetWidth;
  const int64_t span = 100 * int64_t{sourceWidth};
  const int64_t leading = (limit + span - 1) / span;
  return static_cast<int32_t>((leading < targetWidth ? leading : targetWidth) / 8);
}

// Eight target columns share one window when they lie at most 3 source columns apart, which
// holds for every group when 7 · srcW ≤ 3 · dstW.
bool SharedWindowServes(int32_t sourceWidth, int32_t targetWidth) {
  return 7 * int64_t{sourceWidth} <= 3 * int64_t{targetWidth};
}

void InterpolateWindowsSsse3(const SourceRows &source, const TargetRows &target) {
  const int32_t groups = WindowGroups(source.width, target.width);
  if (SharedWindowServes(source.width, target.width))
    InterpolateRowsSsse3<true>(source, target, groups);
  else
    InterpolateRowsSsse3<false>(source, target, groups);
}

void InterpolateWindowsAvx2(const SourceRows &source, const TargetRows &target) {
  const int32_t groups = WindowGroups(source.width, target.width);
  if (SharedWindowServes(source.width, target.width))
    InterpolateRowsAvx2<true>(source, target, groups);
  else
    InterpolateRowsAvx2<false>(source, target, groups);
}

bool SpreadServes(int32_t sourceWidth, int32_t targetWidth) {
  return !WindowsServe(sourceWidth, targetWidth) && sourceWidth <= kWidestSpreadSource;
}

int32_t SpreadGroups(int32_t sourceWidth, int32_t targetWidth) {
  // Each pixel's 8 bytes lie in the row's pixels while its column is at most srcW − 3: the
  // columns i with i · 100 · srcW / dstW < 100 · (srcW − 2).
  const int64_t limit = 100 * (int64_t{sourceWidth} - 2) * targetWidth;
  const int64_t span = 100 * int64_t{sourceWidth};
  const int64_t leading = (limit + span - 1) / span;
  return static_cast<int32_t>((leading < targetWidth ? leading : targetWidth) / 8);
}

void InterpolateSpreadSsse3(const SourceRows &source, const TargetRows &target) {
  InterpolateSpreadSsse3(source, target, SpreadGroups(source.width, target.width));
}
void InterpolateNarrowSsse3(const SourceRows &source, const TargetRows &target) {
  InterpolateNarrowRows(source, target);
}
#endif
