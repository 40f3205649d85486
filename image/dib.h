// The DIB image block: movable global memory holding a 108-byte BITMAPV4HEADER followed at once
// by bottom-up 24-bit rows (blue, green, red), each padded to the stride.
#pragma once

#include <cstdint>

#include "platform/win32.h"

constexpr int32_t kDibHeaderBytes = 108;

// Bytes per pixel row: 3 × width rounded up to a multiple of 4. Exact for the width of every
// block that exists, since a block's size fits a 32-bit signed count.
constexpr int32_t DibStride(int32_t width) {
  return static_cast<int32_t>((static_cast<int64_t>(width) * 24 + 31) / 32 * 4);
}

// Whole block size for a width and height of at least 1, computed without wrapping: the stride
// stays below 2^33 and the height below 2^31, so their product fits 64 unsigned bits. Sizes
// beyond what a signed 64-bit count holds come out as INT64_MAX.
constexpr int64_t DibBlockBytes(int32_t width, int32_t height) {
  const uint64_t stride = static_cast<uint64_t>((static_cast<int64_t>(width) * 24 + 31) / 32 * 4);
  const uint64_t bytes = kDibHeaderBytes + stride * static_cast<uint64_t>(height);
  return bytes > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
}

// A new unlocked block with its header filled and undefined pixels, or null when memory cannot
// supply it (the caller reports). Sizes whose block would not fit a 32-bit signed byte count are
// refused the same way.
HGLOBAL AllocateDib(int32_t width, int32_t height);

// The pixel area of a locked block, given the pointer its lock returned.
inline uint8_t *DibPixels(void *lockedBlock) {
  return static_cast<uint8_t *>(lockedBlock) + kDibHeaderBytes;
}
