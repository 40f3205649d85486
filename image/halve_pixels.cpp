#include "image/halve_pixels.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// One target pixel from the 2 × 2 block whose bottom-left bytes are at `lower` and `upper`.
void HalveOne(const uint8_t *lower, const uint8_t *upper, uint8_t *out) {
  for (int k = 0; k < 3; ++k)
    out[k] = static_cast<uint8_t>((lower[k] + lower[k + 3] + upper[k] + upper[k + 3]) >> 2);
}

#ifdef __SSE2__

// The 6 bytes of one block row (two pixels) of target pixels i and i + 2, one per register half;
// each load takes 8 bytes, the last 2 belonging to the next block.
__m128i LoadBlockRows(const uint8_t *row, int32_t i) {
  const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + 6 * i));
  const __m128i third = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + 6 * i + 12));
  return _mm_unpacklo_epi64(first, third);
}

// Target pixels i and i + 2 as bytes 0–2 and 8–10: the 16-bit sums of the two rows, plus the
// same sums 3 lanes on (the block's right pixel), shifted right by 2.
__m128i HalveTwo(const uint8_t *lower, const uint8_t *upper, int32_t i) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = LoadBlockRows(lower, i), b = LoadBlockRows(upper, i);
  const __m128i first = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
  const __m128i third = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
  const __m128i firstSum = _mm_add_epi16(first, _mm_srli_si128(first, 6));
  const __m128i thirdSum = _mm_add_epi16(third, _mm_srli_si128(third, 6));
  return _mm_packus_epi16(_mm_srli_epi16(firstSum, 2), _mm_srli_epi16(thirdSum, 2));
}

// Target pixels i to i + 3, stored as 12 bytes. Registers hold pixels (i, i + 2) and
// (i + 1, i + 3), so shifting the second by 3 bytes within each half interleaves them in order.
void HalveFour(const uint8_t *lower, const uint8_t *upper, int32_t i, uint8_t *out) {
  const __m128i keep = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  const __m128i even = _mm_and_si128(HalveTwo(lower, upper, i), keep);
  const __m128i odd = _mm_and_si128(HalveTwo(lower, upper, i + 1), keep);
  const __m128i halves = _mm_or_si128(even, _mm_slli_epi64(odd, 24)); // 6 bytes in each half
  const __m128i joined =
      _mm_or_si128(_mm_move_epi64(halves), _mm_slli_si128(_mm_srli_si128(halves, 8), 6));
  _mm_storel_epi64(reinterpret_cast<__m128i *>(out), joined);
  const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(joined, 8)));
  std::memcpy(out + 8, &last, 4);
}

#endif

} // namespace

void HalvePixels(const SourceRows &source, const TargetRows &target) {
  for (int32_t j = 0; j < target.height; ++j) {
    const uint8_t *lower = SourceRow(source, 2 * j);
    const uint8_t *upper = SourceRow(source, 2 * j + 1);
    uint8_t *out = TargetRow(target, j);
    int32_t i = 0;
#ifdef __SSE2__
    // The loads run 2 bytes past a block's pixels, so the last block of the row is left to
    // the scalar loop, which keeps every read inside the row's pixel bytes.
    for (; i + 4 < target.width; i += 4)
      HalveFour(lower, upper, i, out + 3 * i);
#endif
    for (; i < target.width; ++i)
      HalveOne(lower + 6 * i, upper + 6 * i, out + 3 * i);
  }
}
