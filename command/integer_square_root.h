#pragma once

#include <cstdint>

// The square root of n with its fraction dropped: the r with r * r <= n < (r + 1) * (r + 1).
// Exact for every 64-bit n; no floating point is involved.
uint64_t IntegerSquareRoot(uint64_t n);
