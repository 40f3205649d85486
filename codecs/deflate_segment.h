// Raw deflate (RFC 1951) of a picture's filtered rows in segments that are compressed on their
// own, each referring to nothing before it, so that segments can be compressed side by side and
// their outputs simply follow one another: every segment ends on a byte boundary with an empty
// stored block, the last with the stream's final block.
//
// Each segment is one block of codes made for it: literals, runs of one byte (distance 1) and
// stretches equal to the row above (distance `rowDistance`), found a word of eight bytes at a
// time. What filtered picture rows repeat is nearly all runs and rows; a general match search
// would cost many times as long for the little more it finds. Data that would come out larger
// than it is goes into stored blocks.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes a segment of `size` bytes can take at most.
size_t DeflateSegmentBound(size_t size);

// The entries of the `tokens` buffer a segment of `size` bytes needs.
size_t DeflateSegmentTokens(size_t size);

// Compresses `size` bytes at `data` into `out` (DeflateSegmentBound(size) bytes) and returns the
// number of bytes written. `data` must be readable for 8 bytes past `size`. `rowDistance` is the
// distance to the byte above in the previous row, or 0 for none.
size_t DeflateSegment(const uint8_t *data, size_t size, size_t rowDistance, bool last,
                      uint32_t *tokens, uint8_t *out);
