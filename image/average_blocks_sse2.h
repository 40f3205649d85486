#pragma once

#include <cstdint>

#include "image/averaging_steps.h"

#ifdef __SSE2__
#include <emmintrin.h>

// Averages `count` blocks (a multiple of 4) of one target row from `walk` on, advancing it.
// Every block must be at most 5 columns wide with fewer than kMaxFloatCount + 1 pixels, and
// start at least 6 columns before the row's end, so that the 16-byte reads stay inside the rows'
// pixel bytes. `narrow` and `wide` are CountReciprocal of the row's two block sizes.
void AverageBlocksSse2(const BlockRows &rows, BlockWalk &walk, __m128 narrow, __m128 wide,
                       int32_t count, uint8_t *out);
#endif
