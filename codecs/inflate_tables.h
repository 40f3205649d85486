// The decoding tables of deflate's prefix codes (RFC 1951, 3.2.2): one entry for every value of
// a table's first bits, holding what the code those bits start with stands for, so that a symbol
// is decoded with one lookup, or two for the few codes longer than the table's bits.
#pragma once

#include <cstddef>
#include <cstdint>

// An entry: in its low six bits the bits it takes (the code's, and a length's or distance's extra
// bits after it), in bits 8-11 the code's own bits (where those extra bits start), flags, and in
// its high half the value: a literal byte (and a second one), a length's or a distance's base
// (RFC 1951, 3.2.5), a code length's symbol, or a link's second table offset. Lengths and
// distances come with their base and extra bits, so that decoding one needs no other table.
constexpr uint32_t kEntryBitsMask = 0x3F;
constexpr unsigned kCodeBitsShift = 8;
constexpr uint32_t kBadSymbol = 0x80; // no code, or a symbol that is never valid
constexpr uint32_t kLiteral = 0x1000;
// A literal whose code leaves room in the table's bits for the next code, itself a literal: both
// bytes are in the value, and the entry takes both codes' bits.
constexpr uint32_t kSecondLiteral = 0x2000;
// Codes longer than the table's bits: the value is the offset of a second table, indexed by the
// next bits up to deflate's longest code of 15 bits, whose entries take the whole code's bits.
constexpr uint32_t kLink = 0x4000;
constexpr uint32_t kEndOfBlock = 0x8000;
constexpr unsigned kValueShift = 16;

enum class Alphabet { kCodeLengths, kLiterals, kDistances };

// Builds the canonical Huffman code's decoding table from each symbol's code length, with
// `primaryBits` bits and second tables after them, all within `tableEntries`. False for lengths
// that no prefix code has (over-subscribed), and for an incomplete code unless it may be
// (`mayBeIncomplete`) and has at most one code of one bit, as zlib allows; bits of no code decode
// as kBadSymbol. A literal table's entries hold two literals where both codes fit its bits.
bool BuildDecodingTable(Alphabet alphabet, const uint8_t *lengths, unsigned symbols,
                        int primaryBits, uint32_t *table, size_t tableEntries,
                        bool mayBeIncomplete);
