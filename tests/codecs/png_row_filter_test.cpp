/*
 * Checks the choice of row filter and the filtering itself against a plain reference worked out a
 * byte at a time. Random rows go through the reference sums to find the expected filter, then
 * through each of the four predicting filters and back through the decoder's unfiltering, which
 * must restore them. A second test covers the top row, which has no row above.
 */
#include "codecs/png_row_filter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "codecs/png_rows.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The filters as PNG defines them, a sample at a time, and their sums of magnitudes.
int Prediction(int filter, int a, int b, int c) {
  switch (filter) {
  case 1:
    return a;
  case 2:
    return b;
  case 3:
    // The sum is taken in int, so it does not wrap at 256: 255 and 254 give 254.
    return (a + b) / 2;
  default: {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Ties go to left, then above, then upper left. With a = 10, b = 20, c = 12, p is 18 and the
    // distances are 8, 2 and 6, so b is taken.
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  }
  }
}

uint64_t ReferenceSum(int filter, const Bytes &row, const Bytes &above, size_t step) {
  uint64_t sum = 0;
  for (size_t i = 0; i < row.size(); ++i) {
    const int a = i >= step ? row[i - step] : 0, c = i >= step ? above[i - step] : 0;
    // The difference wraps to a byte and is read as signed: 3 predicted as 5 gives 254, which
    // counts as 2.
    sum += uint64_t(std::abs(int(int8_t(uint8_t(row[i] - Prediction(filter, a, above[i], c))))));
  }
  return sum;
}

// Rows of RGB and RGBA pixels of every length around the vector loop's sixteen-byte steps and the
// left edge, of samples spread wide (every Paeth case and sign) and narrow (sums close together,
// ties).
TEST(PngRowFilterTest, ChoosesTheSmallestSumAndFiltersAsTheDecoderUndoes) {
  std::mt19937 random(3);
  for (size_t step : {size_t(3), size_t(4)})
    for (size_t pixels = 1; pixels < 70; ++pixels)
      for (uint32_t spread : {256u, 9u, 2u})
        for (int trial = 0; trial < 8; ++trial) {
          const size_t bytes = step * pixels;
          Bytes row(bytes), above(bytes);
          const uint8_t base = uint8_t(random());
          for (size_t i = 0; i < bytes; ++i) {
            row[i] = uint8_t(base + random() % spread);
            above[i] = uint8_t(base + random() % spread);
          }
          // Only a strictly smaller sum replaces the filter held, so ties keep the lower number.
          int expected = 1;
          for (int filter = 2; filter <= 4; ++filter)
            if (ReferenceSum(filter, row, above, step) < ReferenceSum(expected, row, above, step))
              expected = filter;
          const uint8_t chosen = ChoosePngRowFilter(row.data(), above.data(), bytes, step);
          ASSERT_EQ(chosen, expected) << bytes << " bytes of " << step << ", spread " << spread;
          for (uint8_t filter = 1; filter <= 4; ++filter) {
            Bytes filtered(bytes);
            FilterPngRow(filter, row.data(), above.data(), bytes, step, filtered.data());
            ASSERT_TRUE(UnfilterPngRow(filter, filtered.data(), above.data(), bytes, int(step)));
            ASSERT_EQ(filtered, row) << "filter " << int(filter) << ", " << bytes << " bytes";
          }
        }
}

TEST(PngRowFilterTest, TopRowTakesSub) {
  const Bytes row = {1, 2, 3, 200, 201, 202};
  EXPECT_EQ(ChoosePngRowFilter(row.data(), nullptr, row.size(), 3), 1);
  Bytes filtered(row.size());
  FilterPngRow(1, row.data(), nullptr, row.size(), 3, filtered.data());
  EXPECT_EQ(filtered, (Bytes{1, 2, 3, 199, 199, 199}));
}

} // namespace
