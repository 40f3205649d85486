/*
 * Chooses a PNG filter for a row of samples and writes the row filtered. The choice adds up, for
 * each of the four filters scored, the magnitudes of the bytes it would give and takes the
 * smallest sum; no filtered row is stored for this. The SSE2 path must give the same sums as the
 * scalar one, which also covers the row's edge and tail. Nothing is kept between calls: the caller
 * passes the chosen type and the unfiltered row above to the filtering step.
 */
#include "codecs/png_row_filter.h"

#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Consecutive and in the order of the `sums` array, since an index there becomes a filter type by
// adding kSub.
constexpr uint8_t kSub = 1;
constexpr uint8_t kUp = 2;
constexpr uint8_t kAverage = 3;
constexpr uint8_t kPaeth = 4;

// The Paeth predictor of a sample from its left (a), upper (b) and upper-left (c) neighbours.
inline int PaethPredictor(int a, int b, int c) {
  // With p = a + b - c, these are the distances of p from a, b and c. For a = 10, b = 20, c = 12
  // they are 8, 2 and 6, so b is predicted.
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  // Ties go to a, then b, then c; a PNG decoder breaks them in this order, so another would
  // restore wrong samples.
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The difference wraps to a byte and is read as signed: 2 - 250 = -248 becomes 8, magnitude 8.
inline uint64_t Magnitude(int difference) {
  return uint64_t(std::abs(int(int8_t(uint8_t(difference)))));
}

// The four filters' sums over samples [from, to), one sample at a time.
void AddSums(const uint8_t *rgb, const uint8_t *above, size_t from, size_t to, size_t step,
             uint64_t *sums) {
  for (size_t i = from; i < to; ++i) {
    const int x = rgb[i];
    const int a = i >= step ? rgb[i - step] : 0;
    const int b = above[i];
    const int c = i >= step ? above[i - step] : 0;
    sums[0] += Magnitude(x - a);
    sums[1] += Magnitude(x - b);
    sums[2] += Magnitude(x - (a + b) / 2);
    sums[3] += Magnitude(x - PaethPredictor(a, b, c));
  }
}

#if defined(__SSE2__)
// Sums of sixteen bytes' magnitudes added to `sums` (two 64-bit lanes): with the sign bit flipped,
// their distances from 128.
inline __m128i AddMagnitudes(__m128i sums, __m128i bytes) {
  // A byte of -5 (0xFB) becomes 0x7B = 123, which is 5 away from 128.
  const __m128i middle = _mm_set1_epi8(static_cast<char>(0x80));
  return _mm_add_epi64(sums, _mm_sad_epu8(_mm_xor_si128(bytes, middle), middle));
}

inline __m128i Abs16(__m128i value) {
  return _mm_max_epi16(value, _mm_sub_epi16(_mm_setzero_si128(), value));
}

inline __m128i Select(__m128i mask, __m128i ifSet, __m128i otherwise) {
  return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
}

// Eight Paeth predictions in 16-bit lanes.
inline __m128i PaethPredictors(__m128i a, __m128i b, __m128i c) {
  // Differences of widened bytes stay within -510 to 510, so 16-bit lanes cannot overflow.
  const __m128i bc = _mm_sub_epi16(b, c);
  const __m128i ac = _mm_sub_epi16(a, c);
  const __m128i pa = Abs16(bc);
  const __m128i pb = Abs16(ac);
  const __m128i pc = Abs16(_mm_add_epi16(bc, ac));
  // SSE2 compares signed lanes for greater-than, so the scalar test is negated; equal distances
  // still favour a.
  const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  return Select(notA, Select(_mm_cmpgt_epi16(pb, pc), c, b), a);
}

// The sums over sixteen samples at a time from the first pixel after the left edge on; returns
// where it stopped.
size_t AddSumsSse2(const uint8_t *rgb, const uint8_t *above, size_t bytes, size_t step,
                   uint64_t *sums) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi8(1);
  __m128i sub = zero, up = zero, average = zero, paeth = zero;
  // Starting at `step` keeps the loads at i - step inside the row.
  size_t i = step;
  for (; i + 16 <= bytes; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rgb + i));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rgb + i - step));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + i));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + i - step));
    sub = AddMagnitudes(sub, _mm_sub_epi8(x, a));
    up = AddMagnitudes(up, _mm_sub_epi8(x, b));
    // The rounded-up average less its rounding: the floor of (a + b) / 2.
    const __m128i floorAverage =
        _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    average = AddMagnitudes(average, _mm_sub_epi8(x, floorAverage));
    const __m128i low = PaethPredictors(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                        _mm_unpacklo_epi8(c, zero));
    const __m128i high = PaethPredictors(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                         _mm_unpackhi_epi8(c, zero));
    // Each prediction is one of the input bytes, so packing never saturates.
    paeth = AddMagnitudes(paeth, _mm_sub_epi8(x, _mm_packus_epi16(low, high)));
  }
  const __m128i lanes[4] = {sub, up, average, paeth};
  for (int k = 0; k < 4; ++k)
    sums[k] += uint64_t(_mm_cvtsi128_si64(lanes[k])) +
               uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes[k], lanes[k])));
  return i;
}
#endif

} // namespace

uint8_t ChoosePngRowFilter(const uint8_t *rgb, const uint8_t *above, size_t bytes, size_t step) {
  if (above == nullptr)
    return kSub;
  uint64_t sums[4] = {};
  size_t done = 0;
#if defined(__SSE2__)
  // With 50 bytes and a step of 3, the scalar code sums 0-2, SSE2 3-34, and the last call 35-49:
  // each sample counts once.
  if (bytes >= step) {
    AddSums(rgb, above, 0, step, step, sums);
    done = AddSumsSse2(rgb, above, bytes, step, sums);
  }
#endif
  AddSums(rgb, above, done, bytes, step, sums);
  int chosen = 0;
  // The strict comparison leaves ties with the lower filter type.
  for (int k = 1; k < 4; ++k)
    if (sums[k] < sums[chosen])
      chosen = k;
  return static_cast<uint8_t>(kSub + chosen);
}

// Differences are kept modulo 256. `out` gets `bytes` bytes without the filter type, and must not
// overlap `rgb`, whose earlier samples are read again as left neighbours. `above` may be null only
// for kSub.
void FilterPngRow(uint8_t filter, const uint8_t *rgb, const uint8_t *above, size_t bytes,
                  size_t step, uint8_t *out) {
  // The left edge: no left neighbour (nor upper-left), which the filters take as zero.
  const size_t edge = bytes < step ? bytes : step;
  switch (filter) {
  case kSub:
    for (size_t i = 0; i < edge; ++i)
      out[i] = rgb[i];
    for (size_t i = step; i < bytes; ++i)
      out[i] = static_cast<uint8_t>(rgb[i] - rgb[i - step]);
    break;
  case kUp:
    for (size_t i = 0; i < bytes; ++i)
      out[i] = static_cast<uint8_t>(rgb[i] - above[i]);
    break;
  case kAverage:
    for (size_t i = 0; i < edge; ++i)
      out[i] = static_cast<uint8_t>(rgb[i] - above[i] / 2);
    for (size_t i = step; i < bytes; ++i)
      out[i] = static_cast<uint8_t>(rgb[i] - (rgb[i - step] + above[i]) / 2);
    break;
  case kPaeth:
    // With a and c zero the Paeth predictor always gives b, so the edge is filtered as in kUp.
    for (size_t i = 0; i < edge; ++i)
      out[i] = static_cast<uint8_t>(rgb[i] - above[i]);
    for (size_t i = step; i < bytes; ++i)
      out[i] =
          static_cast<uint8_t>(rgb[i] - PaethPredictor(rgb[i - step], above[i], above[i - step]));
    break;
  default:
    break;
  }
}
