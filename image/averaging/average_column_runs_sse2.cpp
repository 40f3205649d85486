// Averaging where the target is at most a little narrower than the source: almost every block is
// one column wide, so a target row is long runs of one-column blocks, each run the mean of its
// rows byte by byte (sixteen bytes at a time), between single two-column blocks.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/averaging/average_blocks.h"
#include "image/division/divide_by_count.h"
#include "image/division/divide_exactly.h"

namespace {

// The means over `rows` rows, `stride` bytes apart, of the 16 bytes at p.
inline __m128i MeanOfRows(const uint8_t *p, std::ptrdiff_t stride, int32_t rows,
                          const WordDivisor &divisor) {
  const __m128i zero = _mm_setzero_si128();
  __m128i low = zero, high = zero;
  for (int32_t y = 0; y < rows; ++y, p += stride) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    low = _mm_add_epi16(low, _mm_unpacklo_epi8(bytes, zero));
    high = _mm_add_epi16(high, _mm_unpackhi_epi8(bytes, zero));
  }
  return _mm_packus_epi16(DivideWordsByCount(low, divisor), DivideWordsByCount(high, divisor));
}

// A run of one-column blocks: byte k of the target is the mean of byte k of the rows. The last
// bytes (fewer than 16) are averaged one by one, so that nothing outside the run is read or
// written.
void AverageRun(const uint8_t *from, std::ptrdiff_t stride, int32_t rows,
                const WordDivisor &divisor, Reciprocal reciprocal, int32_t bytes, uint8_t *out) {
  if (rows == 1) {
    std::memcpy(out, from, static_cast<size_t>(bytes));
    return;
  }
  int32_t b = 0;
  for (; b + 16 <= bytes; b += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + b),
                     MeanOfRows(from + b, stride, rows, divisor));
  for (; b < bytes; ++b) {
    uint32_t sum = 0;
    const uint8_t *p = from + b;
    for (int32_t y = 0; y < rows; ++y, p += stride)
      sum += *p;
    out[b] = static_cast<uint8_t>(DivideExactly(sum, reciprocal));
  }
}

// A block of two columns: the truncated mean of its 2 · rows pixels, channel by channel.
void AverageTwoColumns(const uint8_t *from, std::ptrdiff_t stride, int32_t rows,
                       Reciprocal reciprocal, uint8_t *out) {
  uint32_t sums[3] = {0, 0, 0};
  for (int32_t y = 0; y < rows; ++y, from += stride)
    for (int k = 0; k < 3; ++k)
      sums[k] += from[k] + from[k + 3];
  for (int k = 0; k < 3; ++k)
    out[k] = static_cast<uint8_t>(DivideExactly(sums[k], reciprocal));
}

} // namespace

void AverageColumnRuns(const SourceRows &source, const TargetRows &target) {
  const int32_t leftover = source.width - target.width; // the number of two-column blocks
  int64_t rowNumerator = 0;
  int32_t y0 = 0;
  for (int32_t j = 0; j < target.height; ++j) {
    rowNumerator += source.height;
    const int32_t y1 = static_cast<int32_t>(rowNumerator / target.height);
    const int32_t rows = y1 - y0;
    const WordDivisor divisor = WordDivisorOf(rows);
    const Reciprocal oneColumn = ReciprocalOf(static_cast<uint32_t>(rows));
    const Reciprocal twoColumns = ReciprocalOf(static_cast<uint32_t>(2 * rows));
    const uint8_t *from = SourceRow(source, y0);
    uint8_t *out = TargetRow(target, j);
    // Block i is two columns wide where (i + 1) · leftover passes a multiple of dstW: the carry
    // holds i · leftover mod dstW before block i.
    int32_t carry = 0;
    for (int32_t i = 0; i < target.width;) {
      // Blocks before the next wide one: the least t ≥ 1 with carry + t · leftover ≥ dstW.
      int32_t narrow = target.width - i;
      if (leftover != 0) {
        const int32_t untilWide = (target.width - carry + leftover - 1) / leftover;
        if (untilWide - 1 < narrow)
          narrow = untilWide - 1;
        carry += untilWide * leftover - target.width;
      }
      AverageRun(from, source.stride, rows, divisor, oneColumn, 3 * narrow, out);
      from += 3 * narrow;
      out += 3 * narrow;
      i += narrow;
      if (i == target.width)
        break;
      AverageTwoColumns(from, source.stride, rows, twoColumns, out);
      from += 6;
      out += 3;
      ++i;
    }
    y0 = y1;
  }
}
