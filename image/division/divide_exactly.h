// Division of a block's channel sum by its pixel count through one multiplication.
#pragma once

#include <cstdint>

// Sums of blocks with fewer than this many pixels are divided through a reciprocal.
constexpr uint32_t kReciprocalLimit = 1u << 16;

// floor(sum / n) = (sum × multiplier) >> shift for every sum from 0 to 255·n, when n < 2^16.
//
// With f = floor(log2 n), shift = 31 + f and multiplier = floor(2^shift / n) + 1, the multiplier
// is at most 2^31 + 1, and e = multiplier·n − 2^shift lies in 1..n. Then
//   sum·multiplier / 2^shift = sum/n + sum·e / (n·2^shift),
// and the added term stays below 1/n as long as sum·e < 2^shift, which holds because
// sum·e ≤ 255·n² < 255·2^(2f+2) ≤ 2^(31+f) for f ≤ 21. A quotient sum/n = q + r/n (r ≤ n − 1)
// therefore never reaches q + 1. The product stays below 2^24 · 2^32.
struct Reciprocal {
  uint32_t multiplier;
  uint32_t shift;
};

inline Reciprocal ReciprocalOf(uint32_t n) {
  uint32_t f = 0;
  while ((n >> (f + 1)) != 0)
    ++f;
  const uint32_t shift = 31 + f;
  return Reciprocal{static_cast<uint32_t>((uint64_t{1} << shift) / n + 1), shift};
}

inline uint32_t DivideExactly(uint32_t sum, Reciprocal reciprocal) {
  return static_cast<uint32_t>((static_cast<uint64_t>(sum) * reciprocal.multiplier) >>
                               reciprocal.shift);
}
