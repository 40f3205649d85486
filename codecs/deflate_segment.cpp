#include "codecs/deflate_segment.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "codecs/huffman_code.h"

static_assert(std::endian::native == std::endian::little,
              "the bit writer stores words as they are");

namespace {

constexpr int kLiteralLengthCodes = 286;
constexpr int kDistanceCodes = 30;
constexpr int kEndOfBlock = 256;
constexpr size_t kShortestMatch = 3;
constexpr size_t kLongestMatch = 258;
constexpr size_t kFarthest = 32768;
constexpr size_t kLongestStored = 65535;

constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The code of each match length beyond 256, its extra bits and their value.
struct LengthCode {
  uint16_t symbol;
  uint8_t extraBits;
  uint8_t extra;
};

struct LengthCodes {
  LengthCode of[kLongestMatch + 1];
};

constexpr LengthCodes MakeLengthCodes() {
  LengthCodes codes{};
  for (size_t length = kShortestMatch; length <= kLongestMatch; ++length) {
    int code = 28;
    while (kLengthBase[code] > int(length))
      --code;
    codes.of[length] = {static_cast<uint16_t>(257 + code), kLengthExtra[code],
                        static_cast<uint8_t>(length - size_t(kLengthBase[code]))};
  }
  return codes;
}

constexpr LengthCodes kLengthCodes = MakeLengthCodes();

int DistanceCode(size_t distance) {
  int code = 29;
  while (kDistanceBase[code] > int(distance))
    --code;
  return code;
}

uint64_t Load64(const uint8_t *bytes) {
  uint64_t value;
  std::memcpy(&value, bytes, 8);
  return value;
}

// Bytes equal from `a` and `b` on, at most `most`; both readable for 8 bytes past `most`.
size_t MatchLength(const uint8_t *a, const uint8_t *b, size_t most) {
  size_t length = 0;
  while (length < most) {
    const uint64_t difference = Load64(a + length) ^ Load64(b + length);
    if (difference != 0)
      return std::min(most, length + size_t(std::countr_zero(difference) / 8));
    length += 8;
  }
  return most;
}

// A token: a stretch of literals and the match after it (length 0 for none, at the end), as a
// pair of entries: the literals' count, then the match's length with kFromRow for the row above.
constexpr uint32_t kFromRow = 1u << 31;

// Symbol counts, the literals' in four tables so that a run of one value does not wait on its
// own increments.
struct Frequencies {
  uint32_t literals[4][256];
  uint32_t literalLengths[kLiteralLengthCodes];
  uint32_t distances[kDistanceCodes];
};

void CountLiterals(const uint8_t *bytes, size_t count, Frequencies &frequencies) {
  size_t i = 0;
  for (; i + 4 <= count; i += 4)
    for (int lane = 0; lane < 4; ++lane)
      ++frequencies.literals[lane][bytes[i + size_t(lane)]];
  for (; i < count; ++i)
    ++frequencies.literals[0][bytes[i]];
}

// Cuts a match into pieces deflate can send, none shorter than the shortest, and counts them.
void CountMatch(size_t length, bool fromRow, int rowCode, Frequencies &frequencies) {
  while (length > 0) {
    size_t piece = std::min(length, kLongestMatch);
    if (length - piece != 0 && length - piece < kShortestMatch)
      piece = length - kShortestMatch;
    ++frequencies.literalLengths[kLengthCodes.of[piece].symbol];
    ++frequencies.distances[fromRow ? rowCode : 0];
    length -= piece;
  }
}

// Finds the runs and row repeats and counts every symbol; returns the number of token entries.
// Only every eighth byte is looked at: a match of 15 bytes or more covers a whole word there, and
// from it the match is followed back and forth.
size_t Tokenize(const uint8_t *data, size_t size, size_t rowDistance, int rowCode, uint32_t *tokens,
                Frequencies &frequencies) {
  size_t entries = 0;
  size_t literalStart = 0;
  size_t at = 0;
  while (at + 8 <= size) {
    const uint64_t word = Load64(data + at);
    const bool run = word == 0x0101010101010101u * data[at];
    const bool row =
        rowDistance != 0 && at >= rowDistance && word == Load64(data + at - rowDistance);
    if (!run && !row) {
      at += 8;
      continue;
    }
    size_t start = 0;
    size_t end = 0;
    bool fromRow = false;
    if (run) {
      size_t first = at;
      while (first > literalStart && data[first - 1] == data[at])
        --first;
      // The run's first byte is a literal unless the byte before the stretch is the same.
      start = first > 0 && data[first - 1] == data[at] ? first : first + 1;
      end = start + MatchLength(data + start, data + start - 1, size - start);
    }
    if (row) {
      size_t first = at;
      while (first > std::max(literalStart, rowDistance) &&
             data[first - 1] == data[first - 1 - rowDistance])
        --first;
      const size_t rowEnd =
          first + MatchLength(data + first, data + first - rowDistance, size - first);
      if (!run || rowEnd > end) {
        start = first;
        end = rowEnd;
        fromRow = true;
      }
    }
    CountLiterals(data + literalStart, start - literalStart, frequencies);
    CountMatch(end - start, fromRow, rowCode, frequencies);
    tokens[entries++] = uint32_t(start - literalStart);
    tokens[entries++] = uint32_t(end - start) | (fromRow ? kFromRow : 0);
    literalStart = end;
    at = end;
  }
  CountLiterals(data + literalStart, size - literalStart, frequencies);
  tokens[entries++] = uint32_t(size - literalStart);
  tokens[entries++] = 0;
  for (int lane = 0; lane < 4; ++lane)
    for (int value = 0; value < 256; ++value)
      frequencies.literalLengths[value] += frequencies.literals[lane][value];
  return entries;
}

// Bits into bytes, lowest first: up to 56 bits are added, then whole bytes are written out as one
// word, which needs 8 bytes of room past the last byte written.
struct BitWriter {
  uint8_t *out;
  uint64_t bits;
  unsigned pending;
};

inline void AddBits(BitWriter &writer, uint64_t value, unsigned count) {
  writer.bits |= value << writer.pending;
  writer.pending += count;
}

inline void FlushBits(BitWriter &writer) {
  std::memcpy(writer.out, &writer.bits, 8);
  writer.out += writer.pending / 8;
  writer.bits >>= writer.pending & ~7u;
  writer.pending &= 7;
}

inline void PutBits(BitWriter &writer, uint32_t value, unsigned count) {
  AddBits(writer, value, count);
  FlushBits(writer);
}

// Fills the last byte up with zeros.
void AlignToByte(BitWriter &writer) {
  FlushBits(writer);
  if (writer.pending > 0)
    ++writer.out;
  writer.bits = 0;
  writer.pending = 0;
}

// Stored blocks of the data, the last one final if the segment is; they end on a byte boundary.
void PutStored(BitWriter &writer, const uint8_t *data, size_t size, bool last) {
  do {
    const size_t part = std::min(size, kLongestStored);
    size -= part;
    PutBits(writer, last && size == 0 ? 1 : 0, 3);
    AlignToByte(writer);
    uint8_t *out = writer.out;
    out[0] = static_cast<uint8_t>(part);
    out[1] = static_cast<uint8_t>(part >> 8);
    out[2] = static_cast<uint8_t>(~part);
    out[3] = static_cast<uint8_t>(~part >> 8);
    std::memcpy(out + 4, data, part);
    data += part;
    writer.out = out + 4 + part;
  } while (size > 0);
}

// The code lengths of both alphabets in one sequence, as the code-length alphabet sends them:
// 0-15 a length, 16 the last length again 3-6 times, 17 zeros 3-10 times, 18 zeros 11-138 times.
struct LengthRun {
  uint8_t symbol;
  uint8_t extra;
};

int EncodeLengths(const uint8_t *lengths, int count, LengthRun *runs) {
  int emitted = 0;
  for (int i = 0; i < count;) {
    const uint8_t length = lengths[i];
    int same = 1;
    while (i + same < count && lengths[i + same] == length)
      ++same;
    i += same;
    if (length == 0) {
      for (; same >= 11; same -= std::min(same, 138))
        runs[emitted++] = {18, static_cast<uint8_t>(std::min(same, 138) - 11)};
      if (same >= 3) {
        runs[emitted++] = {17, static_cast<uint8_t>(same - 3)};
        same = 0;
      }
    } else {
      runs[emitted++] = {length, 0};
      --same;
      for (; same >= 3; same -= std::min(same, 6))
        runs[emitted++] = {16, static_cast<uint8_t>(std::min(same, 6) - 3)};
    }
    for (; same > 0; --same)
      runs[emitted++] = {length, 0};
  }
  return emitted;
}

constexpr uint8_t kLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr uint8_t kRunExtraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

// The block's codes and its header, laid out before anything is written so that its whole size
// is known.
struct BlockCodes {
  uint8_t lengths[kLiteralLengthCodes + kDistanceCodes];
  uint16_t literalCodes[kLiteralLengthCodes];
  uint16_t distanceCodes[kDistanceCodes];
  int literalCount;
  int distanceCount;
  LengthRun runs[kLiteralLengthCodes + kDistanceCodes];
  int runCount;
  uint8_t runLengths[19];
  uint16_t runCodes[19];
  int orderCount;
};

// Bits of the block's header and data with these frequencies.
uint64_t PlanBlock(const uint32_t *literalLengths, const uint32_t *distances, BlockCodes &block) {
  BuildHuffmanLengths(literalLengths, kLiteralLengthCodes, 15, block.lengths);
  BuildHuffmanLengths(distances, kDistanceCodes, 15, block.lengths + kLiteralLengthCodes);
  block.literalCount = kLiteralLengthCodes;
  while (block.lengths[block.literalCount - 1] == 0)
    --block.literalCount;
  block.distanceCount = kDistanceCodes;
  while (block.distanceCount > 1 &&
         block.lengths[kLiteralLengthCodes + block.distanceCount - 1] == 0)
    --block.distanceCount;
  // The two alphabets' lengths follow one another without the unused tail of the first.
  uint8_t sequence[kLiteralLengthCodes + kDistanceCodes];
  std::memcpy(sequence, block.lengths, size_t(block.literalCount));
  std::memcpy(sequence + block.literalCount, block.lengths + kLiteralLengthCodes,
              size_t(block.distanceCount));
  block.runCount = EncodeLengths(sequence, block.literalCount + block.distanceCount, block.runs);
  uint32_t runFrequencies[19] = {};
  for (int i = 0; i < block.runCount; ++i)
    ++runFrequencies[block.runs[i].symbol];
  BuildHuffmanLengths(runFrequencies, 19, 7, block.runLengths);
  block.orderCount = 19;
  while (block.orderCount > 4 && block.runLengths[kLengthOrder[block.orderCount - 1]] == 0)
    --block.orderCount;
  BuildHuffmanCodes(block.lengths, kLiteralLengthCodes, block.literalCodes);
  BuildHuffmanCodes(block.lengths + kLiteralLengthCodes, kDistanceCodes, block.distanceCodes);
  BuildHuffmanCodes(block.runLengths, 19, block.runCodes);

  uint64_t bits = 3 + 5 + 5 + 4 + 3 * uint64_t(block.orderCount);
  for (int i = 0; i < block.runCount; ++i)
    bits += block.runLengths[block.runs[i].symbol] + kRunExtraBits[block.runs[i].symbol];
  for (int s = 0; s < kLiteralLengthCodes; ++s)
    bits += uint64_t(literalLengths[s]) *
            (block.lengths[s] + (s > kEndOfBlock ? kLengthExtra[s - 257] : 0));
  for (int d = 0; d < kDistanceCodes; ++d)
    bits += uint64_t(distances[d]) * (block.lengths[kLiteralLengthCodes + d] + kDistanceExtra[d]);
  return bits;
}

void PutHeader(BitWriter &writer, const BlockCodes &block, bool last) {
  PutBits(writer, last ? 1 : 0, 1);
  PutBits(writer, 2, 2); // codes of its own
  PutBits(writer, uint32_t(block.literalCount - 257), 5);
  PutBits(writer, uint32_t(block.distanceCount - 1), 5);
  PutBits(writer, uint32_t(block.orderCount - 4), 4);
  for (int i = 0; i < block.orderCount; ++i)
    PutBits(writer, block.runLengths[kLengthOrder[i]], 3);
  for (int i = 0; i < block.runCount; ++i) {
    const LengthRun run = block.runs[i];
    PutBits(writer, block.runCodes[run.symbol], block.runLengths[run.symbol]);
    PutBits(writer, run.extra, kRunExtraBits[run.symbol]);
  }
}

// A literal's or a length's code with its length above it, so that one lookup gives both.
struct SymbolCodes {
  uint32_t of[kLiteralLengthCodes];
};

void PutLiterals(BitWriter &writer, const SymbolCodes &codes, const uint8_t *bytes, size_t count) {
  // Three codes of at most 15 bits each fit beside the at most 7 bits pending.
  size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    for (size_t k = 0; k < 3; ++k) {
      const uint32_t code = codes.of[bytes[i + k]];
      AddBits(writer, code & 0xFFFF, code >> 16);
    }
    FlushBits(writer);
  }
  for (; i < count; ++i) {
    const uint32_t code = codes.of[bytes[i]];
    PutBits(writer, code & 0xFFFF, code >> 16);
  }
}

} // namespace

size_t DeflateSegmentBound(size_t size) {
  // Stored blocks of at most 65535 bytes, 5 bytes before each, an empty one after, and room for
  // the bit writer's last word.
  return size + 5 * (size / kLongestStored + 2) + 8;
}

size_t DeflateSegmentTokens(size_t size) {
  // Every match found is at least 7 bytes.
  return 2 * (size / 7 + 2);
}

size_t DeflateSegment(const uint8_t *data, size_t size, size_t rowDistance, bool last,
                      uint32_t *tokens, uint8_t *out) {
  if (rowDistance > kFarthest)
    rowDistance = 0;
  const int rowCode = rowDistance != 0 ? DistanceCode(rowDistance) : 1;
  Frequencies frequencies{};
  const size_t entries = Tokenize(data, size, rowDistance, rowCode, tokens, frequencies);
  frequencies.literalLengths[kEndOfBlock] = 1;
  // Both distances always have codes, so that the distance code is complete even when one or
  // neither is used; the two uncounted uses make the planned size a few bits more than it is.
  ++frequencies.distances[0];
  ++frequencies.distances[rowCode];
  BlockCodes block;
  const uint64_t blockBits = PlanBlock(frequencies.literalLengths, frequencies.distances, block);
  BitWriter writer{out, 0, 0};
  const uint64_t storedBits = 8 * (uint64_t(size) + 5 * (size / kLongestStored + 1));
  // An empty stored block after the codes takes at most 42 bits.
  if (blockBits + 42 >= storedBits) {
    PutStored(writer, data, size, last);
    return size_t(writer.out - out);
  }

  PutHeader(writer, block, last);
  SymbolCodes codes;
  for (int s = 0; s < kLiteralLengthCodes; ++s)
    codes.of[s] = block.literalCodes[s] | uint32_t(block.lengths[s]) << 16;
  const uint32_t runDistance = block.distanceCodes[0];
  const unsigned runBits = block.lengths[kLiteralLengthCodes];
  const unsigned rowBits = block.lengths[kLiteralLengthCodes + rowCode];
  const uint32_t rowDistanceCode =
      block.distanceCodes[rowCode] | (uint32_t(rowDistance) - uint32_t(kDistanceBase[rowCode]))
                                         << rowBits;
  const unsigned rowDistanceBits = rowBits + kDistanceExtra[rowCode];
  const uint8_t *at = data;
  for (size_t i = 0; i < entries; i += 2) {
    PutLiterals(writer, codes, at, tokens[i]);
    at += tokens[i];
    const bool fromRow = (tokens[i + 1] & kFromRow) != 0;
    size_t length = tokens[i + 1] & ~kFromRow;
    at += length;
    while (length > 0) {
      size_t piece = std::min(length, kLongestMatch);
      if (length - piece != 0 && length - piece < kShortestMatch)
        piece = length - kShortestMatch;
      length -= piece;
      const LengthCode lengthCode = kLengthCodes.of[piece];
      const uint32_t code = codes.of[lengthCode.symbol];
      AddBits(writer, code & 0xFFFF, code >> 16);
      AddBits(writer, lengthCode.extra, lengthCode.extraBits);
      if (fromRow)
        AddBits(writer, rowDistanceCode, rowDistanceBits);
      else
        AddBits(writer, runDistance, runBits);
      FlushBits(writer);
    }
  }
  PutBits(writer, codes.of[kEndOfBlock] & 0xFFFF, codes.of[kEndOfBlock] >> 16);
  if (!last) {
    // An empty stored block: the segment ends on a byte boundary and the stream goes on.
    PutBits(writer, 0, 3);
    AlignToByte(writer);
    static constexpr uint8_t kEmpty[4] = {0, 0, 0xFF, 0xFF};
    std::memcpy(writer.out, kEmpty, 4);
    writer.out += 4;
  }
  AlignToByte(writer);
  return size_t(writer.out - out);
}
