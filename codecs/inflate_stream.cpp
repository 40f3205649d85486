#include "codecs/inflate_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include <libdeflate.h>

static_assert(std::endian::native == std::endian::little, "bits are read eight bytes at a time");

namespace {

// A decoding table entry: the code's length in bits, flags, the extra bits that follow the code,
// and in the high half the symbol's value: a literal byte, a length's or a distance's base (RFC
// 1951, 3.2.5), a code length, or a link's second table offset. Lengths and distances come with
// their base and extra bits, so that decoding one needs no other table.
constexpr uint32_t kLengthMask = 0x1F;
constexpr uint32_t kLink = 0x20;
constexpr uint32_t kLiteral = 0x40;
constexpr uint32_t kEndOfBlock = 0x80;
constexpr uint32_t kBadSymbol = 0x1000; // no code, or a symbol that is never valid
constexpr unsigned kExtraShift = 8;

inline unsigned ExtraBits(uint32_t entry) {
  return (entry >> kExtraShift) & 0xF;
}

enum class Alphabet { kCodeLengths, kLiterals, kDistances };

// Lengths and distances of RFC 1951, 3.2.5: each code's base and extra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives its code length code's lengths (3.2.7).
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// A symbol's entry, but for its code length.
uint32_t SymbolEntry(Alphabet alphabet, unsigned symbol) {
  switch (alphabet) {
  case Alphabet::kCodeLengths:
    return symbol << 16;
  case Alphabet::kLiterals:
    if (symbol < 256)
      return symbol << 16 | kLiteral;
    if (symbol == 256)
      return kEndOfBlock;
    if (symbol < 286)
      return uint32_t{kLengthBase[symbol - 257]} << 16 | uint32_t{kLengthExtra[symbol - 257]}
                                                             << kExtraShift;
    return kBadSymbol;
  case Alphabet::kDistances:
    if (symbol < 30)
      return uint32_t{kDistanceBase[symbol]} << 16 | uint32_t{kDistanceExtra[symbol]}
                                                         << kExtraShift;
    return kBadSymbol;
  }
  return kBadSymbol;
}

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

uint32_t Reversed(uint32_t code, unsigned length) {
  uint32_t reversed = 0;
  for (unsigned i = 0; i < length; ++i, code >>= 1)
    reversed = reversed << 1 | (code & 1);
  return reversed;
}

// Builds the canonical Huffman code's decoding table (RFC 1951, 3.2.2) from each symbol's code
// length. False for lengths that no prefix code has (over-subscribed), and for an incomplete code
// unless it may be (`mayBeIncomplete`) and has at most one code of one bit, as zlib allows; bits
// of no code decode as kBadSymbol.
bool BuildTable(Alphabet alphabet, const uint8_t *lengths, unsigned symbols, int primaryBits,
                uint32_t *table, size_t tableEntries, bool mayBeIncomplete = true) {
  unsigned count[16] = {};
  for (unsigned i = 0; i < symbols; ++i)
    ++count[lengths[i]];
  count[0] = 0;
  int left = 1;
  unsigned longest = 0;
  for (unsigned length = 1; length <= 15; ++length) {
    left = (left << 1) - static_cast<int>(count[length]);
    if (left < 0)
      return false;
    if (count[length] != 0)
      longest = length;
  }
  if (left > 0 && (longest > 1 || !mayBeIncomplete))
    return false;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (unsigned length = 1; length <= 15; ++length) {
    code = (code + count[length - 1]) << 1;
    next[length] = code;
  }
  const uint32_t primary = 1u << primaryBits;
  const unsigned secondBits = 15 - static_cast<unsigned>(primaryBits);
  std::fill_n(table, primary, kBadSymbol);
  uint32_t nextSecond = primary;
  for (unsigned symbol = 0; symbol < symbols; ++symbol) {
    const unsigned length = lengths[symbol];
    if (length == 0)
      continue;
    const uint32_t reversed = Reversed(next[length]++, length);
    const uint32_t entry = SymbolEntry(alphabet, symbol) | length;
    if (length <= static_cast<unsigned>(primaryBits)) {
      for (uint32_t at = reversed; at < primary; at += 1u << length)
        table[at] = entry;
      continue;
    }
    uint32_t &link = table[reversed & (primary - 1)];
    if ((link & kLink) == 0) {
      if (nextSecond + (1u << secondBits) > tableEntries)
        return false;
      link = nextSecond << 16 | kLink;
      std::fill_n(table + nextSecond, 1u << secondBits, kBadSymbol);
      nextSecond += 1u << secondBits;
    }
    uint32_t *second = table + (link >> 16);
    for (uint32_t at = reversed >> primaryBits; at < (1u << secondBits);
         at += 1u << (length - static_cast<unsigned>(primaryBits)))
      second[at] = entry;
  }
  return true;
}

// The entry of the code the next bits start with, its bits consumed (none for bits that are no
// code). Needs 15 bits read ahead.
template <typename Reader>
inline uint32_t Lookup(Reader &r, const uint32_t *table, int primaryBits) {
  uint32_t entry = table[r.bits & ((1u << primaryBits) - 1)];
  if (entry & kLink)
    entry = table[(entry >> 16) + ((r.bits >> primaryBits) & ((1u << (15 - primaryBits)) - 1))];
  const unsigned length = entry & kLengthMask;
  r.bits >>= length;
  r.bitCount -= length;
  return entry;
}

bool BuildFixedTables(InflateStream &s) {
  uint8_t lengths[288 + 32];
  std::fill_n(lengths, 144, 8);
  std::fill_n(lengths + 144, 112, 9);
  std::fill_n(lengths + 256, 24, 7);
  std::fill_n(lengths + 280, 8, 8);
  std::fill_n(lengths + 288, 32, 5);
  return BuildTable(Alphabet::kLiterals, lengths, 288, kLiteralPrimaryBits, s.literals,
                    kLiteralTableEntries) &&
         BuildTable(Alphabet::kDistances, lengths + 288, 32, kDistancePrimaryBits, s.distances,
                    kDistanceTableEntries);
}

// A dynamic block's code lengths, themselves Huffman coded (RFC 1951, 3.2.7).
bool ReadDynamicTables(InflateStream &s) {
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
  if (!BuildTable(Alphabet::kCodeLengths, codeLengths, 19, 7, codeLengthTable,
                  std::size(codeLengthTable), false))
    return false;
  uint8_t lengths[286 + 30] = {};
  const unsigned total = literalCount + distanceCount;
  for (unsigned i = 0; i < total;) {
    Refill(s);
    const uint32_t entry = Lookup(s, codeLengthTable, 7);
    if (entry & kBadSymbol)
      return false;
    const unsigned symbol = entry >> 16;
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
  return BuildTable(Alphabet::kLiterals, lengths, literalCount, kLiteralPrimaryBits, s.literals,
                    kLiteralTableEntries) &&
         BuildTable(Alphabet::kDistances, lengths + literalCount, distanceCount,
                    kDistancePrimaryBits, s.distances, kDistanceTableEntries);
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
struct BitReader {
  uint64_t bits;
  unsigned bitCount;
  const uint8_t *in;
  const uint8_t *inEnd;
};

inline void Refill(BitReader &r, InflateStream &s) {
  if (r.inEnd - r.in >= 8) {
    uint64_t word;
    std::memcpy(&word, r.in, 8);
    r.bits |= word << r.bitCount;
    r.in += (63 - r.bitCount) >> 3;
    r.bitCount |= 56;
    return;
  }
  s.bits = r.bits;
  s.bitCount = r.bitCount;
  s.in = r.in;
  s.inEnd = r.inEnd;
  Refill(s);
  r = BitReader{s.bits, s.bitCount, s.in, s.inEnd};
}

inline uint32_t TakeBits(BitReader &r, unsigned count) {
  const uint32_t value = static_cast<uint32_t>(r.bits & ((uint64_t{1} << count) - 1));
  r.bits >>= count;
  r.bitCount -= count;
  return value;
}

// A Huffman block's symbols until the block ends or `limit` is reached. Up to three literals are
// decoded a refill (three codes of 15 bits fit the 56 bits read ahead), and copies are written
// eight bytes at a time where they reach back that far: both may write past `limit` into the
// window's slack.
bool DecodeSymbols(InflateStream &s, size_t limit) {
  uint8_t *window = s.window;
  const uint32_t *literals = s.literals;
  const uint32_t *distances = s.distances;
  size_t end = s.end;
  const uint64_t madeBefore = s.made - end;
  BitReader r{s.bits, s.bitCount, s.in, s.inEnd};
  bool ok = true;
  while (end < limit) {
    Refill(r, s);
    uint32_t entry = Lookup(r, literals, kLiteralPrimaryBits);
    if (entry & kLiteral) {
      window[end++] = static_cast<uint8_t>(entry >> 16);
      entry = Lookup(r, literals, kLiteralPrimaryBits);
      if (entry & kLiteral) {
        window[end++] = static_cast<uint8_t>(entry >> 16);
        entry = Lookup(r, literals, kLiteralPrimaryBits);
        if (entry & kLiteral) {
          window[end++] = static_cast<uint8_t>(entry >> 16);
          continue;
        }
      }
      Refill(r, s);
    }
    if (entry & (kEndOfBlock | kBadSymbol)) {
      if (entry & kBadSymbol)
        ok = false;
      else
        s.stage = InflateStage::kBlockStart;
      break;
    }
    const size_t length = (entry >> 16) + TakeBits(r, ExtraBits(entry));
    const uint32_t distanceEntry = Lookup(r, distances, kDistancePrimaryBits);
    const size_t distance = (distanceEntry >> 16) + TakeBits(r, ExtraBits(distanceEntry));
    if ((distanceEntry & kBadSymbol) || distance > madeBefore + end) {
      ok = false;
      break;
    }
    uint8_t *to = window + end;
    const uint8_t *from = to - distance;
    if (distance >= 8) {
      for (size_t i = 0; i < length; i += 8)
        std::memcpy(to + i, from + i, 8);
    } else if (distance == 1) {
      std::memset(to, *from, length);
    } else {
      for (size_t i = 0; i < length; ++i)
        to[i] = from[i];
    }
    end += length;
  }
  s.bits = r.bits;
  s.bitCount = r.bitCount;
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
