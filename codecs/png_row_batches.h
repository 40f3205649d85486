// The image data's inflated rows handed over a batch of whole rows at a time, in stream order, so
// that they are unfiltered while they are still in the cache and the whole stream is never held.
// Large pictures are inflated on a thread of their own, a few batches ahead of the caller, which
// unfilters the batch before: the bytes are the same either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "codecs/decode_failure.h"
#include "codecs/file_source.h"

// A batch of that many bytes is unfiltered about as fast as the next one is inflated, and stays in
// a core's cache meanwhile.
constexpr size_t kPngBatchBytes = 256 * 1024;

// Inflates the image data's zlib stream (the IDAT chunks' data, as it comes) into batches of the
// sizes given, in order, hands each to `take`, and checks that the stream ends, with its Adler-32,
// right after the last. `take` returns false to refuse a batch's rows, which stops the work. kNone;
// kCorrupt for a broken stream, one that ends early or goes on, or a refused batch; kNoMemory.
DecodeFailure InflateInBatches(FileSource imageData, const std::vector<size_t> &batchBytes,
                               bool onOwnThread, const std::function<bool(const uint8_t *)> &take);
