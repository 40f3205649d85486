// A zlib stream (RFC 1950, deflate of RFC 1951) inflated a piece at a time into a window of
// memory, so that a PNG image's rows are unfiltered as they come and the whole inflated stream is
// never held: the window keeps the last 32 KiB of output that deflate's copies may reach back to,
// and the bytes not yet consumed. The stream's input may be split anywhere (a PNG file's IDAT
// chunks, as they come); its Adler-32 is checked at its end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/file_source.h"

// Deflate's copies reach back at most 32 KiB, and copy at most 258 bytes; the window's room past
// what was asked for takes one whole copy, written sixteen bytes at a time.
constexpr size_t kInflateHistoryBytes = 32768;
constexpr size_t kInflateSlackBytes = 258 + 16;

// Primary table bits of the Huffman decoding tables; longer codes go through a second table of
// 15 - primary bits (deflate's codes have at most 15 bits).
constexpr int kLiteralPrimaryBits = 11;
constexpr int kDistancePrimaryBits = 8;
constexpr size_t kLiteralTableEntries =
    (1 << kLiteralPrimaryBits) + 288 * (1 << (15 - kLiteralPrimaryBits));
constexpr size_t kDistanceTableEntries =
    (1 << kDistancePrimaryBits) + 32 * (1 << (15 - kDistancePrimaryBits));

enum class InflateStage { kBlockStart, kHuffmanBlock, kStoredBlock, kEnded, kBroken };

struct InflateStream {
  // Input: the stream's pieces as they come, and where in the one being read.
  FileSource input;
  bool inputEnded;
  const uint8_t *in;
  const uint8_t *inEnd;
  // Bits read ahead, the first in the lowest bit; zero bytes supplied past the input's end.
  uint64_t bits;
  unsigned bitCount;
  size_t bytesPastEnd;

  // Output: the window; bytes [start, end) are inflated and not yet consumed.
  uint8_t *window;
  size_t capacity;
  size_t start;
  size_t end;
  uint64_t made; // every byte inflated so far
  uint32_t adler;
  size_t adlerAt; // window bytes before this are in `adler`

  InflateStage stage;
  bool lastBlock;
  uint32_t storedLeft;
  bool fixedTables; // the tables hold the fixed codes
  uint32_t literals[kLiteralTableEntries];
  uint32_t distances[kDistanceTableEntries];
};

// Starts a stream on its pieces and reads its zlib header. False for a header that is not
// deflate's or that asks for a preset dictionary, which a PNG stream never has.
bool StartInflate(InflateStream &stream, FileSource input, uint8_t *window, size_t capacity);

// Inflates until at least `want` bytes are not yet consumed (it may inflate a copy's length more),
// or the stream ends. The window must hold kInflateHistoryBytes + want + kInflateSlackBytes. False
// when the stream is broken (a bad code, a copy from before its start, a wrong Adler-32, or input
// that ends inside it); its end is no failure: then fewer bytes than wanted may be there.
bool InflateAtLeast(InflateStream &stream, size_t want);

// Whether the stream has ended, checked: InflateAtLeast(stream, 1) reached its end.
inline bool InflateEnded(const InflateStream &stream) {
  return stream.stage == InflateStage::kEnded;
}
