// The resampler as the 32-bit Windows build compiles it, checked against the per-pixel reference
// under Wine (tools/check-image-win32): the exact divisions over every value they serve, then
// many sizes of both methods. Prints what differs first and returns 1, or "ok" and 0.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "image/blend_rows_ssse3.h"
#include "image/dib.h"
#include "image/divide_by_10000.h"
#include "image/divide_by_400.h"
#include "image/divide_by_count.h"
#include "image/divide_exactly.h"
#include "image/resample_dib.h"
#include "reference_resample.h"

namespace {

// Every row fraction with every difference between the rows' horizontal blends, each on eight
// lower blends across the range it allows.
__attribute__((target("ssse3"))) bool RowBlendsAreExact() {
  for (int32_t fraction = 0; fraction < 100; ++fraction) {
    const RowFactors factors = RowFactorsOf(fraction);
    for (int32_t difference = -25500; difference <= 25500; ++difference) {
      // Keeps both lower and lower + difference within 0 to 25500: a difference of -100 makes the
      // range start at 100, one of 100 makes it end at 25400.
      const int32_t lowest = difference < 0 ? -difference : 0;
      const int32_t highest = difference > 0 ? 25500 - difference : 25500;
      int16_t lower[8], upper[8], result[8];
      for (int n = 0; n < 8; ++n) {
        // Dividing by 7 puts the lowest allowed blend in the first lane and the highest in the
        // last.
        lower[n] = static_cast<int16_t>(lowest + (highest - lowest) * n / 7);
        upper[n] = static_cast<int16_t>(lower[n] + difference);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i *>(result),
                       BlendRowsToBytes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(lower)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i *>(upper)),
                                        factors));
      // A row blend is at most 25500 and the two row weights add up to 100, so the sum stays
      // within 2,550,000 and the quotient within 255.
      for (int n = 0; n < 8; ++n)
        if (result[n] != ((100 - fraction) * lower[n] + fraction * upper[n]) / 10000) {
          std::printf("BlendRowsToBytes(%d, %d, %d) = %d\n", lower[n], upper[n], fraction,
                      result[n]);
          return false;
        }
    }
  }
  return true;
}

// Stops at the first wrong quotient, so a failure hides whatever the later loops would find.
bool DivisionsAreExact() {
  // 2,550,000 is the largest weighted sum: a channel of 255 under weights that add up to 10,000.
  for (int32_t sum = 0; sum <= 2550000; ++sum) {
    int32_t quotient[4];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(quotient), DivideBy10000(_mm_set1_epi32(sum)));
    if (quotient[0] != sum / 10000) {
      std::printf("DivideBy10000(%d) = %d\n", sum, quotient[0]);
      return false;
    }
  }
  // 102,000 does not fit in 16 bits, so the sums go in as 32-bit lanes while the quotients, at
  // most 255, come back as words. One word in each half of the result is read.
  for (int32_t sum = 0; sum <= 4 * 25500; ++sum) {
    int16_t quotient[8];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(quotient),
                     DivideBy400(_mm_set1_epi32(sum), _mm_set1_epi32(sum)));
    if (quotient[0] != sum / 400 || quotient[4] != sum / 400) {
      std::printf("DivideBy400(%d) = %d, %d\n", sum, quotient[0], quotient[4]);
      return false;
    }
  }
  // n pixels add up to at most 255 · n per channel, and each such sum goes through both the 32-bit
  // and the 16-bit divider.
  for (int32_t n = 1; n <= kMaxLaneCount; ++n)
    for (int32_t sum = 0; sum <= 255 * n; ++sum) {
      int32_t quotient[4];
      _mm_storeu_si128(reinterpret_cast<__m128i *>(quotient),
                       DivideByCount(_mm_set1_epi32(sum), CountDivisorOf(n)));
      if (quotient[0] != sum / n) {
        std::printf("DivideByCount(%d, %d) = %d\n", sum, n, quotient[0]);
        return false;
      }
      // A sum above 32,767 would turn negative in the cast but keep its 16 bits, 40,000 becoming
      // -25,536.
      uint16_t words[8];
      _mm_storeu_si128(
          reinterpret_cast<__m128i *>(words),
          DivideWordsByCount(_mm_set1_epi16(static_cast<int16_t>(sum)), WordDivisorOf(n)));
      if (words[0] != sum / n) {
        std::printf("DivideWordsByCount(%d, %d) = %d\n", sum, n, words[0]);
        return false;
      }
    }
  // RowBlendsAreExact is compiled for SSSE3, so the level has to be tested before the call; a
  // processor without it could meet an illegal instruction.
  if (ProcessorVectorLevel() >= VectorLevel::kSsse3 && !RowBlendsAreExact())
    return false;
  // The sum tried is the last one that still gives q: 8 for n = 3 and q = 2, where 9 would already
  // give 3.
  for (uint32_t n = 1; n < kReciprocalLimit; ++n)
    for (uint32_t q = 0; q < 255; ++q)
      if (DivideExactly(q * n + n - 1, ReciprocalOf(n)) != q) {
        std::printf("DivideExactly(%u, %u) wrong\n", q * n + n - 1, n);
        return false;
      }
  return true;
}

// Keeps the same random bytes in two layouts, padded rows for the resampler and packed rows for
// the reference, and compares the results at each level the processor offers.
bool MatchesReference(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                      std::mt19937 &random) {
  HGLOBAL source = AllocateDib(srcW, srcH);
  uint8_t *pixels = DibPixels(GlobalLock(source));
  std::vector<uint8_t> bytes;
  for (int32_t y = 0; y < srcH; ++y)
    for (int32_t x = 0; x < 3 * srcW; ++x) {
      const uint8_t value = static_cast<uint8_t>(random());
      pixels[y * DibStride(srcW) + x] = value;
      bytes.push_back(value);
    }
  GlobalUnlock(source);
  const std::vector<uint8_t> expected = ReferenceResample(bytes, srcW, srcH, dstW, dstH);
  bool same = true;
  // Every vector level the processor offers has loops of its own.
  for (const VectorLevel level : {VectorLevel::kSse2, VectorLevel::kSsse3, VectorLevel::kAvx2}) {
    // After a mismatch the remaining levels are skipped, so only the first differing level is
    // printed.
    if (level > ProcessorVectorLevel() || !same)
      continue;
    HGLOBAL result = ResampleDibAt(level, source, srcW, srcH, dstW, dstH);
    const uint8_t *target = DibPixels(GlobalLock(result));
    // Only the 3 · dstW pixel bytes of a row are compared, as the reference has no padding to
    // compare with.
    for (int32_t y = 0; y < dstH && same; ++y)
      same =
          std::memcmp(target + y * DibStride(dstW), expected.data() + 3 * y * dstW, 3 * dstW) == 0;
    if (!same)
      std::printf("%dx%d -> %dx%d differs at vector level %d\n", srcW, srcH, dstW, dstH,
                  static_cast<int>(level));
    // Reached after a mismatch too, so the result is released either way.
    GlobalUnlock(result);
    GlobalFree(result);
  }
  GlobalFree(source);
  return same;
}

// One engine with a fixed seed supplies sizes and pixels alike, so a failing run can be repeated,
// and an added draw shifts the cases after it.
bool SizesMatch() {
  std::mt19937 random(77);
  auto between = [&](int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
  };
  for (int run = 0; run < 3000; ++run) {
    int32_t srcW = between(1, 130), srcH = between(1, 40), dstW, dstH;
    // Runs with remainder 4 have no label of their own and take the default.
    switch (run % 6) {
    case 0: // shrinking
      dstW = between(1, srcW);
      dstH = between(1, srcH);
      break;
    case 1: // whole growth ratios, quarter steps among them
      dstW = srcW * between(1, 4);
      dstH = srcH * between(1, 3);
      break;
    case 2: // mixed
      dstW = between(1, srcW);
      dstH = between(srcH, 90);
      break;
    case 3: // four thirds or twice the width
      // 9 columns become 12 and 10 become 20; dividing first loses nothing, as this branch only
      // sees multiples of 3.
      dstW = srcW % 3 == 0 ? srcW / 3 * 4 : 2 * srcW;
      dstH = between(1, 90);
      break;
    case 5: // any growth
      dstW = between(srcW, 400);
      dstH = between(srcH, 60);
      break;
    default: { // 2 × 2 and other whole blocks
      dstW = between(1, 40);
      dstH = between(1, 20);
      // Replaces the source size drawn above, so that the target divides it exactly: 7 columns
      // times 3 give 21.
      srcW = dstW * between(1, 3);
      srcH = dstH * between(1, 3);
    }
    }
    if (!MatchesReference(srcW, srcH, dstW, dstH, random))
      return false;
  }
  return true;
}

} // namespace

int main() {
  // Divisions go first, so a wrong one is reported with its operands rather than as a differing
  // picture.
  if (!DivisionsAreExact() || !SizesMatch())
    return 1;
  std::printf("ok (vector level %d)\n", static_cast<int>(ProcessorVectorLevel()));
  return 0;
}
