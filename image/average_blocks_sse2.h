#pragma once

#include <cstdint>

#include "image/averaging_steps.h"

#ifdef __SSE2__
#include "image/divide_by_count.h"

// Averages `count` blocks (a multiple of 4) of one target row from `walk` on, advancing it.
// Every block must be at most 5 columns wide with at most kMaxLaneCount pixels, and start at
// least 6 columns before the row's end, so that the 16-byte reads stay inside the rows' pixel
// bytes. `narrow` and `wide` are CountDivisorOf the row's two block sizes.
void AverageBlocksSse2(const BlockRows &rows, BlockWalk &walk, const CountDivisor &narrow,
                       const CountDivisor &wide, int32_t count, uint8_t *out);
#endif
