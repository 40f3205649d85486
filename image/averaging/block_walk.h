// The walk over the blocks of the averaging, shared by its loops.
#pragma once

#include <cstddef>
#include <cstdint>

// The source rows one target row averages: `rows` rows, `stride` bytes apart, from each
// block's start.
struct BlockRows {
  std::ptrdiff_t stride;
  int32_t rows;
};

// The walk of the carry c = (i · srcW) mod dstW along the blocks i = 0, 1, ... of a row (or of
// srcH and dstH down the rows): block i is `narrow` = srcW / dstW or narrow + 1 long, the longer
// where c + `leftover` (srcW mod dstW) reaches dstW, so that block i ends at (i + 1) · srcW / dstW.
// The averaging loops that step block by block walk this one type (the two-column loop its rows
// too), with no division per block.
struct CarryWalk {
  int32_t carry;
  int32_t narrow;
  int32_t leftover;
  int32_t targetSize;
};

inline CarryWalk StartCarryWalk(int32_t sourceSize, int32_t targetSize) {
  return CarryWalk{0, sourceSize / targetSize, sourceSize % targetSize, targetSize};
}

// Whether the next block is the longer one, moving the carry past it.
inline bool NextIsLonger(CarryWalk &walk) {
  walk.carry += walk.leftover;
  if (walk.carry < walk.targetSize)
    return false;
  walk.carry -= walk.targetSize;
  return true;
}

// The length of the next block, moving the carry past it.
inline int32_t NextLength(CarryWalk &walk) {
  walk.carry += walk.leftover;
  if (walk.carry < walk.targetSize)
    return walk.narrow;
  walk.carry -= walk.targetSize;
  return walk.narrow + 1;
}

// The blocks of a target row from left to right: the carry walk of their columns, and `start`,
// the bottom-left byte of the next block.
struct BlockWalk : CarryWalk {
  const uint8_t *start;
};
