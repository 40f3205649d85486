#include "codecs/png_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The five filters as the PNG format defines them, byte by byte, for the row in place.
uint8_t PaethAsDefined(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc)
    return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

void UnfilterAsDefined(int filter, Bytes &row, const Bytes &previous, size_t step) {
  for (size_t i = 0; i < row.size(); ++i) {
    const int a = i >= step ? row[i - step] : 0;
    const int b = previous[i];
    const int c = i >= step ? previous[i - step] : 0;
    const int predicted = filter == 1   ? a
                          : filter == 2 ? b
                          : filter == 3 ? (a + b) / 2
                          : filter == 4 ? PaethAsDefined(a, b, c)
                                        : 0;
    row[i] = static_cast<uint8_t>(row[i] + predicted);
  }
}

constexpr int kSteps[] = {1, 2, 3, 4, 6, 8};

// The unfiltering the decoder runs, and the portable loops that processors without SSE2 run.
const struct {
  const char *name;
  bool (*unfilter)(uint8_t, uint8_t *, const uint8_t *, size_t, int);
} kUnfilterings[] = {{"vector", UnfilterPngRow}, {"portable", UnfilterPngRowPortably}};

// Rows of every pixel size and filter, long and short (one pixel; rows whose last pixel is read
// whole and ones where it is not), of random bytes.
TEST(PngRowsTest, EveryFilterUndoneAsDefined) {
  std::mt19937 random(5);
  const size_t pixelCounts[] = {1, 2, 3, 4, 5, 7, 16, 33, 1000};
  for (const auto &unfiltering : kUnfilterings)
    for (int step : kSteps)
      for (int filter = 0; filter <= 4; ++filter)
        for (size_t pixels : pixelCounts) {
          const size_t bytes = pixels * static_cast<size_t>(step);
          Bytes row(bytes);
          Bytes previous(bytes);
          for (uint8_t &byte : row)
            byte = static_cast<uint8_t>(random());
          for (uint8_t &byte : previous)
            byte = static_cast<uint8_t>(random());
          Bytes expected = row;
          UnfilterAsDefined(filter, expected, previous, static_cast<size_t>(step));
          ASSERT_TRUE(unfiltering.unfilter(static_cast<uint8_t>(filter), row.data(),
                                           previous.data(), bytes, step));
          EXPECT_EQ(row, expected) << unfiltering.name << ", filter " << filter << ", " << step
                                   << "-byte pixels, " << pixels << " of them";
        }
}

// Paeth's choice for every left, upper and upper-left neighbour there is, by both unfilterings:
// rows of three 8-byte pixels, the middle one's eight samples meeting eight of the 2^24 triples,
// all of them in turn.
class PaethTest : public ::testing::TestWithParam<int> {};

TEST_P(PaethTest, TakesTheNearestForEveryTripleOfNeighbours) {
  const auto &unfiltering = kUnfilterings[GetParam()];
  constexpr size_t kStep = 8;
  uint8_t row[3 * kStep];
  uint8_t previous[3 * kStep];
  uint8_t expected[kStep];
  for (uint32_t first = 0; first < (1u << 24); first += kStep) {
    for (size_t j = 0; j < kStep; ++j) {
      const uint32_t triple = first + static_cast<uint32_t>(j);
      const int left = static_cast<int>(triple >> 16);
      const int above = static_cast<int>(triple >> 8 & 0xFF);
      const int upperLeft = static_cast<int>(triple & 0xFF);
      previous[j] = static_cast<uint8_t>(upperLeft);
      previous[kStep + j] = static_cast<uint8_t>(above);
      previous[2 * kStep + j] = static_cast<uint8_t>(triple * 7);
      // The first pixel has no left neighbours: it comes out as its filtered byte plus the one
      // above, and is made to come out as the middle pixel's left neighbour.
      row[j] = static_cast<uint8_t>(left - upperLeft);
      row[kStep + j] = static_cast<uint8_t>(triple * 13);
      row[2 * kStep + j] = static_cast<uint8_t>(triple * 3);
      expected[j] = static_cast<uint8_t>(triple * 13 + PaethAsDefined(left, above, upperLeft));
    }
    ASSERT_TRUE(unfiltering.unfilter(4, row, previous, sizeof row, kStep));
    if (std::memcmp(row + kStep, expected, kStep) == 0)
      continue;
    for (size_t j = 0; j < kStep; ++j)
      ASSERT_EQ(row[kStep + j], expected[j])
          << unfiltering.name << ": left, above, upper left " << ((first + j) >> 16) << ", "
          << ((first + j) >> 8 & 0xFF) << ", " << ((first + j) & 0xFF);
  }
}

INSTANTIATE_TEST_SUITE_P(BothUnfilterings, PaethTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &param) {
                           return std::string(kUnfilterings[param.param].name);
                         });

} // namespace
