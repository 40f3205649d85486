#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/bmp_layout.h"
#include "codecs/decode_failure.h"
#include "codecs/file_source.h"

// Expands a BI_RLE8 or BI_RLE4 bitmap into a block's rows (bottom-up, as the bitmap's are), by the
// rules of Microsoft's bitmap compression documentation, drawn as Windows draws them: pixels that
// no run reaches (skipped by a delta or an early end of line) are black, runs are cut at the end
// of their row, a delta or a row past the top ends the picture, and data that end without the end
// of the bitmap leave the last row's pixels since its last end of line or delta undrawn. Every
// step takes at least two of the run-length bytes, so the work is bounded by their number and
// the block's size. The data are read from `reader` as they come, a run at a time; kTruncated when
// the file ends before the bytes they declare.
DecodeFailure ExpandBmpRuns(SourceReader &reader, const BmpLayout &layout,
                            const BmpColourTable &table, uint8_t *pixels, size_t stride);
