// The pieces of one target row of the averaging of small blocks, shared by its scalar and
// vector loops.
#pragma once

#include <cstddef>
#include <cstdint>

// The source rows one target row averages: `rows` rows, `stride` bytes apart, from each
// block's start.
struct BlockRows {
  std::ptrdiff_t stride;
  int32_t rows;
};

// The blocks of a target row from left to right: each is `narrow` or `narrow + 1` columns wide,
// the wider ones where the remainder of srcW / dstW carries, so that block i ends at column
// (i+1)·srcW/dstW. `start` is the bottom-left byte of the next block.
struct BlockWalk {
  const uint8_t *start;
  int32_t carry;
  int32_t narrow;
  int32_t leftover;
  int32_t targetWidth;
};

// Whether the next block is the wider one; the caller moves `start` past it.
inline bool NextBlockIsWide(BlockWalk &walk) {
  walk.carry += walk.leftover;
  if (walk.carry < walk.targetWidth)
    return false;
  walk.carry -= walk.targetWidth;
  return true;
}
