#include "codecs/inflate_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include <libdeflate.h>

#include "codecs/inflate_tables.h"

static_assert(std::endian::native == std::endian::little, "bits are read eight bytes at a time");

namespace {

// The order in which a dynamic block gives its code length code's lengths (RFC 1951, 3.2.7).
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// Moves the input to its next piece; false once it has ended.
bool NextPiece(InflateStream &s) {
  ByteSpan piece;
  if (s.inputEnded || !s.input.next(s.input.context, &piece)) {
    s.inputEnded = true;
    return false;
  }
  s.in = piece.data;
  s.inEnd = piece.data + piece.size;
  return true;
}

// The next input byte, from the next piece when one runs out; zeros past the last piece, counted,
// so that a stream that reads into them is found broken.
uint8_t NextByte(InflateStream &s) {
  while (s.in == s.inEnd) {
    if (!NextPiece(s)) {
      ++s.bytesPastEnd;
      return 0;
    }
  }
  return *s.in++;
}

// At least 56 bits read ahead: enough for a literal/length code, its extra bits, a distance code
// and its extra bits (15 + 5 + 15 + 13). Eight bytes are read at once where the input has them,
// and the input moves on by the whole bytes that fitted: the bits above `bitCount` then hold part
// of the next byte, which the next refill ORs in again unchanged.
inline void Refill(InflateStream &s) {
  if (s.inEnd - s.in >= 8) {
    uint64_t word;
    std::memcpy(&word, s.in, 8);
    s.bits |= word << s.bitCount;
    s.in += (63 - s.bitCount) >> 3;
    s.bitCount |= 56;
    return;
  }
  while (s.bitCount < 56) {
    s.bits |= uint64_t{NextByte(s)} << s.bitCount;
    s.bitCount += 8;
  }
}

inline uint32_t TakeBits(InflateStream &s, unsigned count) {
  const uint32_t value = static_cast<uint32_t>(s.bits & ((uint64_t{1} << count) - 1));
  s.bits >>= count;
  s.bitCount -= count;
  return value;
}

// Whether the bits used so far all came from the input, not from the zeros past its end.
bool InputHeld(const InflateStream &s) {
  return s.bytesPastEnd * 8 <= s.bitCount;
}

// The entry of the code the next bits start with, its bits taken. Needs 15 bits read ahead.
template <typename Reader>
inline uint32_t Lookup(Reader &r, const uint32_t *table, int primaryBits) {
  uint32_t entry = table[r.bits & ((1u << primaryBits) - 1)];
  if (entry & kLink)
    entry = table[(entry >> kValueShift) +
                  ((r.bits >> primaryBits) & ((1u << (15 - primaryBits)) - 1))];
  const unsigned bits = entry & kEntryBitsMask;
  r.bits >>= bits;
  r.bitCount -= bits;
  return entry;
}

// The fixed codes' tables (RFC 1951, 3.2.6), built for the first fixed block after a dynamic one.
bool BuildFixedTables(InflateStream &s) {
  if (s.fixedTables)
    return true;
  uint8_t lengths[288 + 32];
  std::fill_n(lengths, 144, 8);
  std::fill_n(lengths + 144, 112, 9);
  std::fill_n(lengths + 256, 24, 7);
  std::fill_n(lengths + 280, 8, 8);
  std::fill_n(lengths + 288, 32, 5);
  s.fixedTables = BuildDecodingTable(Alphabet::kLiterals, lengths, 288, kLiteralPrimaryBits,
                                     s.literals, kLiteralTableEntries, true) &&
                  BuildDecodingTable(Alphabet::kDistances, lengths + 288, 32, kDistancePrimaryBits,
                                     s.distances, kDistanceTableEntries, true);
  return s.fixedTables;
}

// A dynamic block's code lengths, themselves Huffman coded (RFC 1951, 3.2.7).
bool ReadDynamicTables(InflateStream &s) {
  s.fixedTables = false;
  Refill(s);
  const unsigned literalCount = TakeBits(s, 5) + 257;
  const unsigned distanceCount = TakeBits(s, 5) + 1;
  const unsigned codeLengthCount = TakeBits(s, 4) + 4;
  if (literalCount > 286 || distanceCount > 30)
    return false;
  uint8_t codeLengths[19] = {};
  for (unsigned i = 0; i < codeLengthCount; ++i) {
    Refill(s);
    codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(TakeBits(s, 3));
  }
  uint32_t codeLengthTable[1 << 7];
  if (!BuildDecodingTable(Alphabet::kCodeLengths, codeLengths, 19, 7, codeLengthTable,
                          std::size(codeLengthTable), false))
    return false;
  uint8_t lengths[286 + 30] = {};
  const unsigned total = literalCount + distanceCount;
  for (unsigned i = 0; i < total;) {
    Refill(s);
    const uint32_t entry = Lookup(s, codeLengthTable, 7);
    if (entry & kBadSymbol)
      return false;
    const unsigned symbol = entry >> kValueShift;
    if (symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint8_t repeated = 0;
    unsigned times;
    if (symbol == 16) {
      if (i == 0)
        return false;
      repeated = lengths[i - 1];
      times = 3 + TakeBits(s, 2);
    } else if (symbol == 17) {
      times = 3 + TakeBits(s, 3);
    } else {
      times = 11 + TakeBits(s, 7);
    }
    if (times > total - i)
      return false;
    std::fill_n(lengths + i, times, repeated);
    i += times;
  }
  // A block must be able to end.
  if (lengths[256] == 0)
    return false;
  return BuildDecodingTable(Alphabet::kLiterals, lengths, literalCount, kLiteralPrimaryBits,
                            s.literals, kLiteralTableEntries, true) &&
         BuildDecodingTable(Alphabet::kDistances, lengths + literalCount, distanceCount,
                            kDistancePrimaryBits, s.distances, kDistanceTableEntries, true);
}

// The zlib trailer after the last block: the Adler-32 of everything inflated, most significant
// byte first, from the next whole byte.
bool CheckTrailer(InflateStream &s) {
  TakeBits(s, s.bitCount & 7);
  Refill(s);
  uint32_t stored = 0;
  for (int i = 0; i < 4; ++i)
    stored = stored << 8 | TakeBits(s, 8);
  s.adler = libdeflate_adler32(s.adler, s.window + s.adlerAt, s.end - s.adlerAt);
  s.adlerAt = s.end;
  return InputHeld(s) && stored == s.adler;
}

bool StartBlock(InflateStream &s) {
  Refill(s);
  s.lastBlock = TakeBits(s, 1) != 0;
  switch (TakeBits(s, 2)) {
  case 0: {
    TakeBits(s, s.bitCount & 7);
    Refill(s);
    const uint32_t length = TakeBits(s, 16);
    const uint32_t complement = TakeBits(s, 16);
    if ((length ^ complement) != 0xFFFF)
      return false;
    s.storedLeft = length;
    s.stage = InflateStage::kStoredBlock;
    return true;
  }
  case 1:
    s.stage = InflateStage::kHuffmanBlock;
    return BuildFixedTables(s);
  case 2:
    s.stage = InflateStage::kHuffmanBlock;
    return ReadDynamicTables(s);
  default:
    return false;
  }
}

// A stored block's bytes up to `limit`: those already read ahead first, then straight from the
// input.
bool CopyStored(InflateStream &s, size_t limit) {
  while (s.storedLeft > 0 && s.end < limit) {
    if (s.bitCount >= 8) {
      s.window[s.end++] = static_cast<uint8_t>(TakeBits(s, 8));
      --s.storedLeft;
      continue;
    }
    // Bits above those read ahead may hold part of the next input byte (see Refill): the input is
    // now read past it, so they go.
    s.bits = 0;
    if (s.in == s.inEnd) {
      if (!NextPiece(s))
        return false;
      continue;
    }
    const size_t count =
        std::min({size_t{s.storedLeft}, limit - s.end, static_cast<size_t>(s.inEnd - s.in)});
    std::memcpy(s.window + s.end, s.in, count);
    s.in += count;
    s.end += count;
    s.storedLeft -= static_cast<uint32_t>(count);
  }
  if (s.storedLeft == 0)
    s.stage = InflateStage::kBlockStart;
  return InputHeld(s);
}

// The bit reader's fields as locals of the symbol loop: the loop's stores are bytes, which the
// compiler must otherwise take to change the stream's fields after each one.
// Its bit count is the low six bits of `bitCountLow`: an entry's bits are taken by subtracting the
// whole entry, whose bits above its low six change only the bits above those, as no entry takes
// more bits than are read ahead.
struct BitReader {
  uint64_t bits;
  unsigned bitCountLow;
  const uint8_t *in;
  const uint8_t *inEnd;
};

inline unsigned BitCount(const BitReader &r) {
  return r.bitCountLow & 63;
}

inline void Refill(BitReader &r, InflateStream &s) {
  if (r.inEnd - r.in >= 8) {
    uint64_t word;
    std::memcpy(&word, r.in, 8);
    r.bits |= word << BitCount(r);
    r.in += (63 - BitCount(r)) >> 3;
    r.bitCountLow |= 56;
    return;
  }
  s.bits = r.bits;
  s.bitCount = BitCount(r);
  s.in = r.in;
  s.inEnd = r.inEnd;
  Refill(s);
  r = BitReader{s.bits, s.bitCount, s.in, s.inEnd};
}

// Takes an entry's bits; the bits as they were before, which hold a length's or distance's extra
// bits after its code.
inline uint64_t TakeEntry(BitReader &r, uint32_t entry) {
  const uint64_t before = r.bits;
  r.bits >>= entry & kEntryBitsMask;
  r.bitCountLow -= entry;
  return before;
}

// A length's or a distance's value: its base and the extra bits after its code.
inline size_t EntryValue(uint32_t entry, uint64_t before) {
  const unsigned bits = entry & kEntryBitsMask;
  const unsigned codeBits = (entry >> kCodeBitsShift) & 0xF;
  return (entry >> kValueShift) + ((before & ((uint64_t{1} << bits) - 1)) >> codeBits);
}

// The entry in a link's second table for the bits read ahead.
inline uint32_t Linked(const uint32_t *table, uint32_t link, uint64_t bits, int primaryBits) {
  return table[(link >> kValueShift) + ((bits >> primaryBits) & ((1u << (15 - primaryBits)) - 1))];
}

// A literal entry's byte, or both: two bytes are written either way.
inline void PutLiterals(uint8_t *window, size_t &end, uint32_t entry) {
  const uint16_t both = static_cast<uint16_t>(entry >> kValueShift);
  std::memcpy(window + end, &both, 2);
  end += (entry & kSecondLiteral) ? 2 : 1;
}

// A copy of `length` bytes from `distance` back, which may overlap what it writes: sixteen or
// eight bytes at a time where the distance allows, and runs of one byte a word at a time, all of
// which may write up to 15 bytes past its end. Other distances below eight go a byte at a time:
// a wider load there reads bytes just stored, which costs the short copies they mostly are more
// than it saves.
inline void CopyMatch(uint8_t *to, size_t distance, size_t length) {
  const uint8_t *from = to - distance;
  uint8_t *const stop = to + length;
  if (distance >= 16) {
    // Most copies are at most 32 bytes: those take no turn of the loop.
    std::memcpy(to, from, 16);
    std::memcpy(to + 16, from + 16, 16);
    for (to += 32, from += 32; to < stop; to += 16, from += 16)
      std::memcpy(to, from, 16);
  } else if (distance >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + 8, from + 8, 8);
    for (to += 16, from += 16; to < stop; to += 8, from += 8)
      std::memcpy(to, from, 8);
  } else if (distance == 1) {
    const uint64_t run = *from * uint64_t{0x0101010101010101};
    do {
      std::memcpy(to, &run, 8);
      std::memcpy(to + 8, &run, 8);
      to += 16;
    } while (to < stop);
  } else {
    // Every copy is at least three bytes long.
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
    for (size_t i = 3; i < length; ++i)
      to[i] = from[i];
  }
}

constexpr uint32_t kLiteralIndexMask = (1u << kLiteralPrimaryBits) - 1;
constexpr uint32_t kDistanceIndexMask = (1u << kDistancePrimaryBits) - 1;
// Literal entries of the primary table decoded from one refill's 56 bits, leaving the bits to look
// up the entry after them.
constexpr int kLiteralEntriesARefill = (56 - kLiteralPrimaryBits) / kLiteralPrimaryBits;

// A Huffman block's symbols until the block ends or `limit` is reached; both literals and copies
// may write past `limit` into the window's slack. Each symbol's entry is looked up before the
// work of the one before it is done, in the bits left before the refill that follows it. After a
// refill, the 56 bits read ahead hold one literal/length code, its extra bits, a distance code and
// its extra bits (15 + 5 + 15 + 13) with 11 bits to spare for the next lookup when the length's
// code and extra bits were short enough (else a refill comes between), or four literal entries of
// the primary table (four times 11 bits) and the lookup after them.
bool DecodeSymbols(InflateStream &s, size_t limit) {
  uint8_t *window = s.window;
  const uint32_t *literals = s.literals;
  const uint32_t *distances = s.distances;
  size_t end = s.end;
  const uint64_t madeBefore = s.made - end;
  BitReader r{s.bits, s.bitCount, s.in, s.inEnd};
  bool ok = true;
  Refill(r, s);
  uint32_t entry = literals[r.bits & kLiteralIndexMask];
  while (end < limit) {
    if (entry & kLiteral) {
      for (int taken = 0; taken < kLiteralEntriesARefill && (entry & kLiteral); ++taken) {
        TakeEntry(r, entry);
        PutLiterals(window, end, entry);
        entry = literals[r.bits & kLiteralIndexMask];
      }
      Refill(r, s);
      continue;
    }
    if (entry & kLink) {
      entry = Linked(literals, entry, r.bits, kLiteralPrimaryBits);
      if (entry & kLiteral) {
        TakeEntry(r, entry);
        PutLiterals(window, end, entry);
        Refill(r, s);
        entry = literals[r.bits & kLiteralIndexMask];
        continue;
      }
    }
    if (entry & (kEndOfBlock | kBadSymbol)) {
      if (entry & kBadSymbol) {
        ok = false;
      } else {
        TakeEntry(r, entry);
        s.stage = InflateStage::kBlockStart;
      }
      break;
    }
    const size_t length = EntryValue(entry, TakeEntry(r, entry));
    if (BitCount(r) < 15 + 13 + kLiteralPrimaryBits)
      Refill(r, s);
    uint32_t distanceEntry = distances[r.bits & kDistanceIndexMask];
    if (distanceEntry & kLink)
      distanceEntry = Linked(distances, distanceEntry, r.bits, kDistancePrimaryBits);
    if (distanceEntry & kBadSymbol) {
      ok = false;
      break;
    }
    const size_t distance = EntryValue(distanceEntry, TakeEntry(r, distanceEntry));
    if (distance > madeBefore + end) {
      ok = false;
      break;
    }
    entry = literals[r.bits & kLiteralIndexMask];
    Refill(r, s);
    CopyMatch(window + end, distance, length);
    end += length;
  }
  s.bits = r.bits;
  s.bitCount = BitCount(r);
  s.in = r.in;
  s.inEnd = r.inEnd;
  s.made = madeBefore + end;
  s.end = end;
  return ok && InputHeld(s);
}

// Moves the bytes still needed (not yet consumed, and the history copies may reach) to the
// window's front, when the window's room past them is too small for `want`.
void MakeRoom(InflateStream &s, size_t want) {
  if (s.start + want + kInflateSlackBytes <= s.capacity)
    return;
  const size_t history = std::min(s.end, kInflateHistoryBytes);
  const size_t keepFrom = std::min(s.start, s.end - history);
  std::memmove(s.window, s.window + keepFrom, s.end - keepFrom);
  s.start -= keepFrom;
  s.end -= keepFrom;
  s.adlerAt -= keepFrom;
}

} // namespace

bool StartInflate(InflateStream &s, FileSource input, uint8_t *window, size_t capacity) {
  s.input = input;
  s.inputEnded = false;
  s.in = nullptr;
  s.inEnd = nullptr;
  s.bits = 0;
  s.bitCount = 0;
  s.bytesPastEnd = 0;
  s.window = window;
  s.capacity = capacity;
  s.start = 0;
  s.end = 0;
  s.made = 0;
  s.adler = 1;
  s.adlerAt = 0;
  s.lastBlock = false;
  s.storedLeft = 0;
  s.fixedTables = false;
  s.stage = InflateStage::kBroken;
  Refill(s);
  // RFC 1950, 2.2: method 8 (deflate) with a window of at most 32 KiB, the check bits, and no
  // preset dictionary.
  const uint32_t method = TakeBits(s, 8);
  const uint32_t flags = TakeBits(s, 8);
  if ((method & 0x0F) != 8 || (method >> 4) > 7 || (method << 8 | flags) % 31 != 0 ||
      (flags & 0x20) != 0 || !InputHeld(s))
    return false;
  s.stage = InflateStage::kBlockStart;
  return true;
}

bool InflateAtLeast(InflateStream &s, size_t want) {
  MakeRoom(s, want);
  const size_t limit = s.start + want;
  while (s.end < limit) {
    bool ok = false;
    switch (s.stage) {
    case InflateStage::kBlockStart:
      if (s.lastBlock) {
        ok = CheckTrailer(s);
        s.stage = ok ? InflateStage::kEnded : InflateStage::kBroken;
        return ok;
      }
      ok = StartBlock(s);
      break;
    case InflateStage::kHuffmanBlock:
      ok = DecodeSymbols(s, limit);
      break;
    case InflateStage::kStoredBlock: {
      const size_t before = s.end;
      ok = CopyStored(s, limit);
      s.made += s.end - before;
      break;
    }
    case InflateStage::kEnded:
      return true;
    case InflateStage::kBroken:
      return false;
    }
    if (!ok) {
      s.stage = InflateStage::kBroken;
      return false;
    }
  }
  s.adler = libdeflate_adler32(s.adler, s.window + s.adlerAt, s.end - s.adlerAt);
  s.adlerAt = s.end;
  return true;
}
