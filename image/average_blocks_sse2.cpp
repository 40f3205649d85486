#include "image/average_blocks_sse2.h"

#ifdef __SSE2__
#include "image/twelve_lanes_sse2.h"

namespace {

// For a block of c columns, the 16-bit lanes 0 to 3c − 1 of the 16 bytes read at its start.
struct ColumnMasks {
  alignas(16) uint16_t lanes[6][16];
};

constexpr ColumnMasks MakeColumnMasks() {
  ColumnMasks masks{};
  for (int columns = 0; columns <= 5; ++columns)
    for (int lane = 0; lane < 16; ++lane)
      masks.lanes[columns][lane] = lane < 3 * columns ? 0xFFFF : 0;
  return masks;
}

constexpr ColumnMasks kColumnMasks = MakeColumnMasks();

// One block's channel sums in lanes 0–2: the 16 bytes at its start summed over its rows in
// 16 bits, the lanes past its columns dropped, then the pixels 0–4 added lane by lane.
__m128i BlockSums(const uint8_t *start, const BlockRows &rows, int32_t columns) {
  const __m128i zero = _mm_setzero_si128();
  __m128i low = zero, high = zero;
  for (int32_t y = 0; y < rows.rows; ++y, start += rows.stride) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(start));
    low = _mm_add_epi16(low, _mm_unpacklo_epi8(bytes, zero));
    high = _mm_add_epi16(high, _mm_unpackhi_epi8(bytes, zero));
  }
  const __m128i *mask = reinterpret_cast<const __m128i *>(kColumnMasks.lanes[columns]);
  low = _mm_and_si128(low, _mm_load_si128(mask));
  high = _mm_and_si128(high, _mm_load_si128(mask + 1));
  // Lane k + 6 and lane k + 12 onto lane k (pixels 2 and 4 onto pixel 0, pixel 3 onto 1), then
  // lane k + 3 onto lane k.
  const __m128i sixOn = _mm_or_si128(_mm_srli_si128(low, 12), _mm_slli_si128(high, 4));
  const __m128i evens = _mm_add_epi16(_mm_add_epi16(low, sixOn), _mm_srli_si128(high, 8));
  const __m128i sums = _mm_add_epi16(evens, _mm_srli_si128(evens, 6));
  return _mm_unpacklo_epi16(sums, zero);
}

} // namespace

void AverageBlocksSse2(const BlockRows &rows, BlockWalk &walk, const CountDivisor &narrow,
                       const CountDivisor &wide, int32_t count, uint8_t *out) {
  // Held in locals: the stores through `out` could otherwise alias the walk.
  BlockWalk at = walk;
  for (int32_t i = 0; i < count; i += 4, out += 12) {
    __m128i means[4];
    for (__m128i &mean : means) {
      const bool isWide = NextBlockIsWide(at);
      const int32_t columns = at.narrow + (isWide ? 1 : 0);
      mean = DivideByCount(BlockSums(at.start, rows, columns), isWide ? wide : narrow);
      at.start += 3 * columns;
    }
    StoreTwelveBytes(InMemoryOrder(means[0], means[1], means[2], means[3]), out);
  }
  walk = at;
}
#endif
