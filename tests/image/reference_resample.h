// The resampler's arithmetic written out per target pixel and channel, with every position and
// weight formed from its products directly: what the optimised code must reproduce byte for byte.
#pragma once

#include <cstdint>
#include <vector>

// source: pixel bytes, 3 × srcW per row, rows in memory order, no padding. Returns the target's
// pixel bytes in the same layout.
std::vector<uint8_t> ReferenceResample(const std::vector<uint8_t> &source, int32_t srcW,
                                       int32_t srcH, int32_t dstW, int32_t dstH);
