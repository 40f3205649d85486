#include "codecs/huffman_code.h"

#include <algorithm>

namespace {

constexpr int kMostSymbols = 288;

// Optimal code lengths (unlimited) for leaves of ascending weight, by the two-queue method:
// leaves and merged nodes are each taken in ascending order, so the lightest two are always at
// the front of one queue or the other.
void OptimalLengths(const uint32_t *sortedWeights, int leaves, int *depths) {
  uint64_t weight[2 * kMostSymbols];
  int parent[2 * kMostSymbols];
  for (int i = 0; i < leaves; ++i)
    weight[i] = sortedWeights[i];
  int nextLeaf = 0;
  int nextNode = leaves;
  int nodes = leaves;
  auto takeLightest = [&] {
    if (nextLeaf < leaves && (nextNode == nodes || weight[nextLeaf] <= weight[nextNode]))
      return nextLeaf++;
    return nextNode++;
  };
  while (nodes < 2 * leaves - 1) {
    const int a = takeLightest();
    const int b = takeLightest();
    weight[nodes] = weight[a] + weight[b];
    parent[a] = nodes;
    parent[b] = nodes;
    ++nodes;
  }
  // The root is the last node; every other node's parent comes after it.
  int depth[2 * kMostSymbols];
  depth[nodes - 1] = 0;
  for (int node = nodes - 2; node >= 0; --node)
    depth[node] = depth[parent[node]] + 1;
  for (int i = 0; i < leaves; ++i)
    depths[i] = depth[i];
}

} // namespace

void BuildHuffmanLengths(const uint32_t *frequencies, int count, int maxLength, uint8_t *lengths) {
  int symbols[kMostSymbols];
  int used = 0;
  for (int s = 0; s < count; ++s) {
    lengths[s] = 0;
    if (frequencies[s] != 0)
      symbols[used++] = s;
  }
  if (used < 2) {
    // One bit each for the used symbol and another: a complete code of two.
    const int first = used == 1 ? symbols[0] : 0;
    lengths[first] = 1;
    lengths[first == 0 ? 1 : 0] = 1;
    return;
  }
  std::sort(symbols, symbols + used, [frequencies](int a, int b) {
    return frequencies[a] != frequencies[b] ? frequencies[a] < frequencies[b] : a < b;
  });
  uint32_t sortedWeights[kMostSymbols];
  for (int i = 0; i < used; ++i)
    sortedWeights[i] = frequencies[symbols[i]];
  int depths[kMostSymbols];
  OptimalLengths(sortedWeights, used, depths);

  // Limited: the codes too long are cut to the limit, which overfills the code space; the rarest
  // codes still shorter than the limit are lengthened until it fits, and any room then left is
  // given back to the commonest codes that fit into it.
  const uint32_t full = 1u << maxLength;
  uint32_t kraft = 0;
  for (int i = 0; i < used; ++i) {
    depths[i] = std::min(depths[i], maxLength);
    kraft += full >> depths[i];
  }
  while (kraft > full) {
    int i = 0;
    while (depths[i] == maxLength)
      ++i;
    kraft -= (full >> depths[i]) / 2;
    ++depths[i];
  }
  while (kraft < full) {
    int i = used - 1;
    while (depths[i] == 1 || (full >> depths[i]) > full - kraft)
      --i;
    kraft += full >> depths[i];
    --depths[i];
  }
  for (int i = 0; i < used; ++i)
    lengths[symbols[i]] = static_cast<uint8_t>(depths[i]);
}

void BuildHuffmanCodes(const uint8_t *lengths, int count, uint16_t *reversedCodes) {
  int perLength[16] = {};
  for (int s = 0; s < count; ++s)
    ++perLength[lengths[s]];
  perLength[0] = 0;
  int next[16] = {};
  int code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + perLength[bits - 1]) << 1;
    next[bits] = code;
  }
  for (int s = 0; s < count; ++s) {
    const int bits = lengths[s];
    uint32_t value = bits == 0 ? 0 : static_cast<uint32_t>(next[bits]++);
    uint32_t reversed = 0;
    for (int b = 0; b < bits; ++b, value >>= 1)
      reversed = reversed << 1 | (value & 1);
    reversedCodes[s] = static_cast<uint16_t>(reversed);
  }
}
