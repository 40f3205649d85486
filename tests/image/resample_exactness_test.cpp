// ResampleDib against the formulas written out per pixel, over sizes chosen to reach every path
// of both methods: equal sizes, whole and uneven ratios, one-pixel sources and targets, axes that
// shrink while the other grows, widths with every amount of padding, and rows long enough for the
// vector loops and their tails.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "image/dib.h"
#include "image/resample_dib.h"
#include "image_blocks.h"
#include "platform_state.h"
#include "reference_resample.h"

namespace {

struct Sizes {
  int32_t srcW, srcH, dstW, dstH;
};

std::string Describe(const Sizes &s) {
  return std::to_string(s.srcW) + "x" + std::to_string(s.srcH) + " -> " + std::to_string(s.dstW) +
         "x" + std::to_string(s.dstH);
}

class ResampleExactnessTest : public ::testing::Test {
protected:
  void SetUp() override { ResetPlatformState(); }
  void TearDown() override { ResetPlatformState(); }

  // Compares pixel bytes with the reference and, where unwritten bytes can be told, checks that no
  // padding byte was written. At every vector level the processor offers, as each has loops of its
  // own.
  static void ExpectMatchesReference(const Sizes &s, HGLOBAL source) {
    for (const VectorLevel level : {VectorLevel::kSse2, VectorLevel::kSsse3, VectorLevel::kAvx2})
      if (level <= ProcessorVectorLevel()) {
        ExpectMatchesReference(s, source, level);
        if (HasFatalFailure())
          return;
      }
  }

  static void ExpectMatchesReference(const Sizes &s, HGLOBAL source, VectorLevel level) {
    HGLOBAL result = ResampleDibAt(level, source, s.srcW, s.srcH, s.dstW, s.dstH);
    ASSERT_NE(result, nullptr) << Describe(s);
    const std::vector<uint8_t> expected =
        ReferenceResample(PixelBytes(source, s.srcW, s.srcH), s.srcW, s.srcH, s.dstW, s.dstH);
    const std::vector<uint8_t> actual = PixelBytes(result, s.dstW, s.dstH);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t b = 0; b < actual.size(); ++b) {
      const size_t pixel = b / 3, row = pixel / s.dstW;
      ASSERT_EQ(static_cast<int>(actual[b]), static_cast<int>(expected[b]))
          << Describe(s) << " at level " << static_cast<int>(level) << ": pixel (" << pixel % s.dstW
          << ", " << row << ") channel " << b % 3;
    }
    const std::vector<uint8_t> block = BlockBytes(result);
    const int32_t stride = DibStride(s.dstW);
    for (int32_t y = 0; y < s.dstH && MarksUndefinedBytes(); ++y)
      for (int32_t b = 3 * s.dstW; b < stride; ++b)
        ASSERT_EQ(block[108 + static_cast<size_t>(y) * stride + b], kUndefinedByte)
            << Describe(s) << ": padding of row " << y;
    EXPECT_TRUE(NoneLocked({source, result}));
    GlobalFree(result);
  }

  static void ExpectMatchesReference(const Sizes &s, uint32_t seed) {
    HGLOBAL source = MakeRandomBlock(s.srcW, s.srcH, seed);
    ASSERT_NE(source, nullptr);
    ExpectMatchesReference(s, source);
    GlobalFree(source);
  }
};

TEST_F(ResampleExactnessTest, ChosenSizesOfEveryShape) {
  const Sizes cases[] = {
      // equal sizes, every padding
      {1, 1, 1, 1},
      {4, 3, 4, 3},
      {5, 7, 5, 7},
      {6, 2, 6, 2},
      {7, 5, 7, 5},
      {133, 17, 133, 17},
      // whole ratios
      {2, 2, 1, 1},
      {8, 6, 4, 3},
      {10, 10, 5, 5},
      {66, 34, 33, 17},
      {9, 9, 3, 3},
      {99, 48, 33, 16},
      {12, 9, 6, 3},
      {12, 9, 3, 9},
      {64, 64, 16, 4},
      {200, 100, 50, 50},
      {250, 14, 125, 7},
      // uneven ratios
      {7, 5, 3, 2},
      {9, 1, 4, 1},
      {8, 6, 3, 2},
      {101, 77, 37, 29},
      {80, 60, 30, 22},
      {255, 3, 254, 2},
      {301, 41, 300, 40},
      {64, 64, 63, 1},
      // one-pixel targets
      {37, 23, 1, 1},
      {37, 23, 1, 9},
      {37, 23, 12, 1},
      {1, 40, 1, 7},
      {40, 1, 7, 1},
      // growing, whole and uneven
      {2, 2, 5, 5},
      {3, 2, 7, 2},
      {10, 10, 20, 20},
      {10, 10, 40, 40},
      {25, 19, 100, 76},
      {30, 20, 40, 27},
      {17, 13, 101, 59},
      {2, 3, 200, 3},
      {5, 5, 5, 6},
      {5, 5, 6, 5},
      // one-pixel sources that grow
      {1, 1, 2, 2},
      {1, 1, 5, 1},
      {1, 1, 1, 5},
      {1, 5, 1, 10},
      {300, 1, 400, 1},
      {1, 5, 3, 10},
      {7, 1, 13, 3},
      {1, 9, 4, 5},
      {9, 1, 5, 4},
      // one axis shrinks, the other grows
      {10, 2, 4, 5},
      {2, 10, 5, 4},
      {100, 3, 33, 50},
      {3, 100, 50, 33},
      {64, 8, 16, 80},
      {41, 7, 40, 8},
  };
  uint32_t seed = 1;
  for (const Sizes &s : cases)
    ExpectMatchesReference(s, seed++);
}

TEST_F(ResampleExactnessTest, RandomSizesInBothMethodsAndMixed) {
  std::mt19937 random(20240607);
  auto between = [&](int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
  };
  for (int run = 0; run < 400; ++run) {
    Sizes s{between(1, 120), between(1, 60), 0, 0};
    switch (run % 8) {
    case 0: // shrink both
      s.dstW = between(1, s.srcW);
      s.dstH = between(1, s.srcH);
      break;
    case 1: { // whole ratios
      const int32_t fx = between(1, 4), fy = between(1, 4);
      s.dstW = between(1, 40);
      s.dstH = between(1, 20);
      s.srcW = s.dstW * fx;
      s.srcH = s.dstH * fy;
      break;
    }
    case 2: // grow both
      s.dstW = between(s.srcW, 300);
      s.dstH = between(s.srcH, 150);
      break;
    case 3: { // whole growth ratios
      s.srcW = between(1, 60);
      s.srcH = between(1, 30);
      s.dstW = s.srcW * between(1, 5);
      s.dstH = s.srcH * between(1, 5);
      break;
    }
    case 4: // width shrinks, height grows
      s.dstW = between(1, s.srcW);
      s.dstH = between(s.srcH, 150);
      break;
    case 5: // width grows, height shrinks
      s.dstW = between(s.srcW, 300);
      s.dstH = between(1, s.srcH);
      break;
    case 6: // thin sources
      if (random() & 1)
        s.srcW = 1;
      else
        s.srcH = 1;
      s.dstW = between(1, 200);
      s.dstH = between(1, 100);
      break;
    default: // anything
      s.dstW = between(1, 300);
      s.dstH = between(1, 150);
      break;
    }
    ExpectMatchesReference(s, 5000 + run);
    if (HasFatalFailure())
      return;
  }
}

TEST_F(ResampleExactnessTest, WidthsGrowingTwiceFourTimesAndByFourThirds) {
  // Column positions that advance by whole quarters of a source pixel, over widths that leave
  // different numbers of source columns after the last full group of target columns.
  uint32_t seed = 900;
  for (int32_t srcW : {2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 17, 24, 31, 64, 99, 150}) {
    const int32_t srcH = 2 + srcW % 5;
    ExpectMatchesReference(Sizes{srcW, srcH, 4 * srcW, srcH + 3}, seed++);
    ExpectMatchesReference(Sizes{srcW, srcH, 2 * srcW, 3 * srcH}, seed++);
    ExpectMatchesReference(Sizes{srcW, srcH, 2 * srcW, srcH}, seed++);
    if (srcW % 3 == 0)
      ExpectMatchesReference(Sizes{srcW, srcH, srcW / 3 * 4, 2 * srcH + 1}, seed++);
    if (HasFatalFailure())
      return;
  }
}

TEST_F(ResampleExactnessTest, TallGrowthsWhoseRowsShareTheirSourceRows) {
  // Heights that grow so much that up to 16 target rows in a row blend the same two source rows,
  // and that take them in full bands, in a band cut short by the next pair of source rows, and
  // in the top rows, which the clamp makes equal; for widths that grow (reach loops), shrink (pixel
  // pairs) and sources of 1 to 5 columns, with groups of eight target columns and a tail.
  uint32_t seed = 1200;
  for (const auto &[srcW, dstW] : {std::pair{40, 57}, {100, 30}, {3, 21}, {5, 44}, {1, 9}})
    for (const auto &[srcH, dstH] :
         {std::pair{2, 16}, {2, 17}, {2, 40}, {3, 100}, {1, 35}, {5, 81}, {7, 20}}) {
      ExpectMatchesReference(Sizes{srcW, srcH, dstW, dstH}, seed++);
      if (HasFatalFailure())
        return;
    }
}

TEST_F(ResampleExactnessTest, ShrinksOfEveryBlockWidthUpToFourChunksOfFiveColumns) {
  // Blocks of 1 to 23 columns, widths that divide evenly and that leave every remainder, target
  // widths below, at and above a group of four, so that blocks are read in whole and partial
  // chunks both far from the row's end and up against it.
  uint32_t seed = 2000;
  for (int32_t columns = 1; columns <= 23; ++columns)
    for (int32_t dstW : {1, 3, 4, 9}) {
      const int32_t srcW = columns * dstW + (columns + dstW) % dstW;
      const int32_t dstH = 1 + columns % 3, srcH = dstH * (1 + columns % 4) + columns % 2;
      ExpectMatchesReference(Sizes{srcW, srcH, dstW, dstH}, seed++);
      if (HasFatalFailure())
        return;
    }
}

TEST_F(ResampleExactnessTest, WidthsThatShrinkByAFewColumns) {
  // Long runs of one-column blocks between two-column ones: runs that end at the row's end or
  // just before a wide block, with and without a tail of fewer than 16 bytes, one, two or more
  // rows per block, and blocks of 257 rows, which the large blocks take.
  uint32_t seed = 3000;
  for (int32_t srcW : {1, 5, 16, 17, 22, 64, 101, 333})
    for (int32_t fewer : {0, 1, 2, 3}) {
      const int32_t dstW = srcW - fewer;
      if (dstW < 1 || fewer * 16 > dstW)
        continue;
      for (const auto &[srcH, dstH] : {std::pair{7, 7}, {7, 6}, {9, 4}, {514, 2}}) {
        ExpectMatchesReference(Sizes{srcW, srcH, dstW, dstH}, seed++);
        if (HasFatalFailure())
          return;
      }
    }
}

TEST_F(ResampleExactnessTest, TargetsAtLeastHalfAsWideAsTheSource) {
  // Blocks of one and two columns in every mix: target widths below, at and past one group of
  // eight pixels and with every tail, sources from the target's width to twice it, so that the
  // last groups end just before the row's end; one, two, three and 128 rows per block, and
  // 129, which the two-column loop leaves to the others. White fills 128 rows' lanes.
  uint32_t seed = 3500;
  for (int32_t dstW : {1, 2, 7, 8, 9, 15, 16, 17, 23, 40})
    for (int32_t srcW : {dstW, dstW + 1, dstW + dstW / 3, 2 * dstW - 1, 2 * dstW})
      for (const auto &[srcH, dstH] : {std::pair{1, 1}, {5, 3}, {4, 2}, {7, 3}, {9, 1}}) {
        ExpectMatchesReference(Sizes{srcW, srcH, dstW, dstH}, seed++);
        if (HasFatalFailure())
          return;
      }
  for (const Sizes &s : {Sizes{45, 256, 23, 2}, Sizes{45, 258, 23, 2}, Sizes{31, 128, 31, 1}}) {
    ExpectMatchesReference(s, seed++);
    HGLOBAL white = MakeBlock(s.srcW, s.srcH, [](int32_t, int32_t) { return Bgr{255, 255, 255}; });
    ExpectMatchesReference(s, white);
    GlobalFree(white);
  }
}

TEST_F(ResampleExactnessTest, BlocksWhoseLanesFillUpWithinARowAndAcrossRows) {
  // More than 256 chunks in one row of a block (1,500 columns), and rows that add up past 256
  // chunks together; white makes the lanes as full as they get.
  const Sizes cases[] = {{1500, 3, 1, 1}, {2999, 2, 2, 1}, {300, 300, 2, 3}, {97, 1000, 5, 2}};
  for (const Sizes &s : cases) {
    ExpectMatchesReference(s, 40u);
    HGLOBAL white = MakeBlock(s.srcW, s.srcH, [](int32_t, int32_t) { return Bgr{255, 255, 255}; });
    ExpectMatchesReference(s, white);
    GlobalFree(white);
  }
}

TEST_F(ResampleExactnessTest, WidthsAroundTheLimitsOfTheReachLoops) {
  // Target widths on both sides of 4 · dstW = 3 · srcW (reach loops or pixel pairs), just wider
  // than the source and many times wider, sources from those held whole in a register to rows of
  // many groups, and heights that grow a little or keep their size.
  uint32_t seed = 1700;
  for (int32_t srcW : {5, 6, 7, 8, 11, 16, 23, 37, 64, 150, 301}) {
    for (int64_t dstW : {int64_t{3} * srcW / 4, int64_t{3} * srcW / 4 + 1, 7 * int64_t{srcW} / 3,
                         7 * int64_t{srcW} / 3 + 1, int64_t{srcW} + 1, 9 * int64_t{srcW} + 5}) {
      if (dstW < 1)
        continue;
      ExpectMatchesReference(Sizes{srcW, 3, static_cast<int32_t>(dstW), 4}, seed++);
      ExpectMatchesReference(Sizes{srcW, 4, static_cast<int32_t>(dstW), 4}, seed++);
      if (HasFatalFailure())
        return;
    }
  }
}

TEST_F(ResampleExactnessTest, ExtremeChannelValuesAndLargeBlocks) {
  // Full intensity everywhere makes the largest sums and weighted products; alternating 0 and
  // 255 makes the truncation visible in every block. 4200 × 4000 → 1 × 1 is one block of more than
  // 2^24 pixels (the huge-block loop), where a pixel left out of white gives 254.
  const Sizes cases[] = {{600, 400, 1, 1},  {600, 400, 7, 3},  {600, 400, 300, 200},
                         {3, 3, 4000, 2},   {2, 2, 1000, 999}, {999, 5, 1000, 4},
                         {4200, 4000, 1, 1}};
  for (const Sizes &s : cases) {
    HGLOBAL white = MakeBlock(s.srcW, s.srcH, [](int32_t, int32_t) { return Bgr{255, 255, 255}; });
    ExpectMatchesReference(s, white);
    GlobalFree(white);
    HGLOBAL checks = MakeBlock(s.srcW, s.srcH, [](int32_t x, int32_t y) {
      const uint8_t v = (x + y) % 2 ? 255 : 0;
      return Bgr{v, static_cast<uint8_t>(255 - v), v};
    });
    ExpectMatchesReference(s, checks);
    GlobalFree(checks);
  }
}

TEST_F(ResampleExactnessTest, ThreeThousandSmallSizesOfEveryKind) {
  // Many small cases rather than a few large ones: each mix of a method per axis, whole growth
  // ratios (quarter steps among them), four thirds and twice the width, and whole blocks.
  std::mt19937 random(77);
  auto between = [&](int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
  };
  for (int run = 0; run < 3000; ++run) {
    Sizes s{between(1, 130), between(1, 40), 0, 0};
    switch (run % 5) {
    case 0: // shrink both
      s.dstW = between(1, s.srcW);
      s.dstH = between(1, s.srcH);
      break;
    case 1: // whole growth ratios
      s.dstW = s.srcW * between(1, 4);
      s.dstH = s.srcH * between(1, 3);
      break;
    case 2: // width shrinks, height grows
      s.dstW = between(1, s.srcW);
      s.dstH = between(s.srcH, 90);
      break;
    case 3: // four thirds or twice the width
      s.dstW = s.srcW % 3 == 0 ? s.srcW / 3 * 4 : 2 * s.srcW;
      s.dstH = between(1, 90);
      break;
    default: // whole blocks, 2 x 2 among them
      s.dstW = between(1, 40);
      s.dstH = between(1, 20);
      s.srcW = s.dstW * between(1, 3);
      s.srcH = s.dstH * between(1, 3);
      break;
    }
    ExpectMatchesReference(s, 20000 + run);
    if (HasFatalFailure())
      return;
  }
}

TEST_F(ResampleExactnessTest, PositionNumeratorsBeyond32Bits) {
  // 1,000,000 rows into 4,000: the row numerators reach 4,000,000,000. 30,000 columns interpolated
  // to 4,000: the column numerators, in hundredths, reach 11,997,000,000.
  ExpectMatchesReference(Sizes{1, 1000000, 1, 4000}, 11u);
  ExpectMatchesReference(Sizes{30000, 1, 4000, 2}, 12u);
  ExpectMatchesReference(Sizes{30000, 2, 3999, 3}, 13u);
}

} // namespace
