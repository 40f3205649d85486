#include "command/integer_square_root.h"

// Digit-by-digit (base 4) extraction: each step decides one bit of the root from the remainder,
// so the result is exact where a floating-point root could be off by one for large n.
uint64_t IntegerSquareRoot(uint64_t n) {
  uint64_t root = 0;
  uint64_t bit = uint64_t{1} << 62; // the highest power of four a uint64_t holds
  while (bit > n)
    bit >>= 2;
  while (bit != 0) {
    if (n >= root + bit) {
      n -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return root;
}
