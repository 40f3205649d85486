#include "command/integer_square_root.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// r is the integer square root of n when r * r <= n < (r + 1) * (r + 1); computed without
// overflow for every 64-bit n (a root of 2^32 or more squares past n whatever n is).
bool IsIntegerSquareRoot(uint64_t r, uint64_t n) {
  if (r > UINT32_MAX)
    return false;
  const uint64_t next = r + 1;
  return r * r <= n && (next > UINT32_MAX || next * next > n);
}

TEST(IntegerSquareRoot, IsExactAroundSquaresAndAtTheExtremes) {
  const struct {
    uint64_t n, root;
  } cases[] = {
      {0, 0},
      {1, 1},
      {2, 1},
      {3, 1},
      {4, 2},
      {24, 4},
      {25, 5},
      {250000, 500},
      {2147395599, 46339},                  // 46340^2 - 1
      {2147395600, 46340},                  // 46340^2
      {4611686014132420609u, 2147483647},   // (2^31 - 1)^2
      {9223372028264841218u, 3037000498},   // 2 (2^31 - 1)^2, the largest source diagonal
      {18446744065119617025u, 4294967295u}, // (2^32 - 1)^2
      {UINT64_MAX, 4294967295u},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(IntegerSquareRoot(c.n), c.root);
  }
}

// Every square, its neighbours, and a spread of values across the whole range.
TEST(IntegerSquareRoot, SatisfiesTheDefiningBoundsEverywhere) {
  for (uint64_t r = 1; r < 100000; ++r)
    for (uint64_t n : {r * r - 1, r * r, r * r + 1})
      ASSERT_TRUE(IsIntegerSquareRoot(IntegerSquareRoot(n), n)) << n;
  for (uint64_t r : {uint64_t{3037000499}, uint64_t{4294967295u}})
    for (uint64_t n : {r * r - 1, r * r, r * r + 1})
      ASSERT_TRUE(IsIntegerSquareRoot(IntegerSquareRoot(n), n)) << n;
  uint64_t n = 88172645463325252u; // xorshift64 sequence
  for (int i = 0; i < 200000; ++i) {
    n ^= n << 13;
    n ^= n >> 7;
    n ^= n << 17;
    ASSERT_TRUE(IsIntegerSquareRoot(IntegerSquareRoot(n), n)) << n;
    ASSERT_TRUE(IsIntegerSquareRoot(IntegerSquareRoot(n >> (i % 64)), n >> (i % 64)));
  }
}

} // namespace
