#include "codecs/inflate_tables.h"

#include <algorithm>
#include <cstring>

namespace {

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

// A symbol's entry for a code of `length` bits.
uint32_t SymbolEntry(Alphabet alphabet, unsigned symbol, unsigned length) {
  const uint32_t code = length << kCodeBitsShift | length;
  switch (alphabet) {
  case Alphabet::kCodeLengths:
    return symbol << kValueShift | code;
  case Alphabet::kLiterals:
    if (symbol < 256)
      return symbol << kValueShift | kLiteral | code;
    if (symbol == 256)
      return kEndOfBlock | code;
    if (symbol < 286)
      return uint32_t{kLengthBase[symbol - 257]} << kValueShift |
             (code + kLengthExtra[symbol - 257]);
    return kBadSymbol;
  case Alphabet::kDistances:
    if (symbol < 30)
      return uint32_t{kDistanceBase[symbol]} << kValueShift | (code + kDistanceExtra[symbol]);
    return kBadSymbol;
  }
  return kBadSymbol;
}

// The code's bits in the order the stream sends them: its first bit lowest.
uint32_t Reversed(uint32_t code, unsigned length) {
  code = (code & 0x5555) << 1 | (code >> 1 & 0x5555);
  code = (code & 0x3333) << 2 | (code >> 2 & 0x3333);
  code = (code & 0x0F0F) << 4 | (code >> 4 & 0x0F0F);
  code = (code & 0x00FF) << 8 | (code >> 8 & 0x00FF);
  return code >> (16 - length);
}

// Makes each entry of a literal table whose literal's code leaves room for another literal's
// code a pair of them, unless no two literal codes are short enough. The entry of the bits after
// the first code is the one at the index those bits make, zeros above them: entries are visited
// from the last, so that those below are still single.
void PairLiterals(uint32_t *table, int primaryBits, const uint8_t *lengths, unsigned symbols) {
  unsigned shortest = 15;
  for (unsigned symbol = 0; symbol < std::min(symbols, 256u); ++symbol)
    if (lengths[symbol] != 0)
      shortest = std::min<unsigned>(shortest, lengths[symbol]);
  const unsigned bits = static_cast<unsigned>(primaryBits);
  if (2 * shortest > bits)
    return;
  for (uint32_t at = 1u << bits; at-- > 0;) {
    const uint32_t first = table[at];
    const unsigned firstBits = first & kEntryBitsMask;
    const uint32_t second = table[at >> firstBits];
    const unsigned bothBits = firstBits + (second & kEntryBitsMask);
    const uint32_t pair = (first & 0x00FF0000) | (second & 0x00FF0000) << 8 | kLiteral |
                          kSecondLiteral | firstBits << kCodeBitsShift | bothBits;
    const bool pairs = (first & second & kLiteral) != 0 && bothBits <= bits;
    table[at] = pairs ? pair : first;
  }
}

} // namespace

bool BuildDecodingTable(Alphabet alphabet, const uint8_t *lengths, unsigned symbols,
                        int primaryBits, uint32_t *table, size_t tableEntries,
                        bool mayBeIncomplete) {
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
  // The symbols in code order: by length, then by symbol (3.2.2).
  unsigned firstOfLength[17] = {};
  for (unsigned length = 1; length <= 15; ++length)
    firstOfLength[length + 1] = firstOfLength[length] + count[length];
  uint16_t sorted[288];
  unsigned placed[16];
  std::copy_n(firstOfLength, 16, placed);
  for (unsigned symbol = 0; symbol < symbols; ++symbol)
    if (lengths[symbol] != 0)
      sorted[placed[lengths[symbol]]++] = static_cast<uint16_t>(symbol);

  // The primary table grows a bit at a time: the entries of the codes so far are repeated for the
  // new bit's two values, and the codes of the new length written over the halves where they go.
  const unsigned primary = static_cast<unsigned>(primaryBits);
  table[0] = table[1] = kBadSymbol;
  uint32_t code = 0;
  unsigned next = 0;
  for (unsigned length = 1; length <= primary; ++length) {
    if (length > 1)
      std::memcpy(table + (size_t{1} << (length - 1)), table, sizeof(uint32_t) << (length - 1));
    for (; next < firstOfLength[length + 1]; ++next, ++code)
      table[Reversed(code, length)] = SymbolEntry(alphabet, sorted[next], length);
    code <<= 1;
  }
  // Longer codes through second tables of the bits up to 15, one for each primary entry they
  // start with.
  const unsigned secondBits = 15 - primary;
  uint32_t nextSecond = 1u << primary;
  for (unsigned length = primary + 1; length <= 15; ++length, code <<= 1)
    for (; next < firstOfLength[length + 1]; ++next, ++code) {
      const uint32_t reversed = Reversed(code, length);
      uint32_t &link = table[reversed & ((1u << primary) - 1)];
      if ((link & kLink) == 0) {
        if (nextSecond + (1u << secondBits) > tableEntries)
          return false;
        link = nextSecond << kValueShift | kLink;
        std::fill_n(table + nextSecond, 1u << secondBits, kBadSymbol);
        nextSecond += 1u << secondBits;
      }
      uint32_t *second = table + (link >> kValueShift);
      const uint32_t entry = SymbolEntry(alphabet, sorted[next], length);
      for (uint32_t at = reversed >> primary; at < (1u << secondBits);
           at += 1u << (length - primary))
        second[at] = entry;
    }
  if (alphabet == Alphabet::kLiterals)
    PairLiterals(table, primaryBits, lengths, symbols);
  return true;
}
