// Prefix codes as deflate sends them: code lengths limited to a number of bits, and the canonical
// codes those lengths stand for.
#pragma once

#include <cstdint>

// Lengths for `count` symbols of the given frequencies, none longer than `maxLength` bits, whose
// code is complete (the Kraft sum exactly one), as inflaters insist on. Unused symbols get 0; when
// fewer than two symbols are used, the first two that are get 1 bit each, so that even one symbol
// has a complete code.
void BuildHuffmanLengths(const uint32_t *frequencies, int count, int maxLength, uint8_t *lengths);

// The canonical code of each length, bit-reversed, since deflate sends a code's first bit as the
// lowest bit of the stream while it sends every other number lowest bit first.
void BuildHuffmanCodes(const uint8_t *lengths, int count, uint16_t *reversedCodes);
