// Which loop each kind of resize reaches, and that every loop is reached by some case here and
// gives the per-pixel reference's bytes there.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "image/resample_dib.h"
#include "image_blocks.h"
#include "reference_resample.h"
#include "standin/memory_control.h"
#include "standin/messagebox_control.h"

namespace {

// Every path by name: the compiler refuses a path left out of the switch, and values past the
// last path have no name.
const char *NameOf(ResamplePath path) {
  switch (path) {
  case ResamplePath::kCopyPixels:
    return "copy pixels";
  case ResamplePath::kHalvePixels:
    return "halve pixels";
  case ResamplePath::kAverageSmallBlocks:
    return "average small blocks";
  case ResamplePath::kAverageLargeBlocks:
    return "average large blocks";
  case ResamplePath::kAverageHugeBlocks:
    return "average huge blocks";
  case ResamplePath::kInterpolateQuarterSteps:
    return "interpolate quarter steps";
  case ResamplePath::kInterpolateRows:
    return "interpolate rows";
  case ResamplePath::kInterpolateAnySize:
    return "interpolate any size";
  }
  return nullptr;
}

struct PathCase {
  int32_t srcW, srcH, dstW, dstH;
  ResamplePath path;
  bool filled; // false for sources too large to fill in a test: only the choice is checked
};

constexpr PathCase kCases[] = {
    {5, 7, 5, 7, ResamplePath::kCopyPixels, true},
    {1, 1, 1, 1, ResamplePath::kCopyPixels, true},
    {8, 6, 4, 3, ResamplePath::kHalvePixels, true},
    {2, 2, 1, 1, ResamplePath::kHalvePixels, true},
    {7, 5, 3, 2, ResamplePath::kAverageSmallBlocks, true},
    {8, 6, 4, 2, ResamplePath::kAverageSmallBlocks, true},
    {101, 77, 37, 29, ResamplePath::kAverageSmallBlocks, true},
    {120, 40, 10, 4, ResamplePath::kAverageSmallBlocks, true},
    {256, 1, 1, 1, ResamplePath::kAverageSmallBlocks, true}, // blocks of 257 pixels at most
    {257, 1, 1, 1, ResamplePath::kAverageLargeBlocks, true},
    {600, 400, 1, 1, ResamplePath::kAverageLargeBlocks, true},
    {300, 300, 2, 3, ResamplePath::kAverageLargeBlocks, true},
    {70000, 1, 1, 1, ResamplePath::kAverageLargeBlocks, true},
    {16777214, 1, 1, 1, ResamplePath::kAverageLargeBlocks, false},
    {16777215, 1, 1, 1, ResamplePath::kAverageHugeBlocks, false}, // blocks of 2^24 pixels
    {4200, 4000, 1, 1, ResamplePath::kAverageHugeBlocks, true},
    {40, 10, 160, 13, ResamplePath::kInterpolateQuarterSteps, true},
    {33, 5, 66, 7, ResamplePath::kInterpolateQuarterSteps, true},
    {30, 8, 40, 9, ResamplePath::kInterpolateQuarterSteps, true},
    {17, 13, 101, 59, ResamplePath::kInterpolateRows, true},
    {3, 2, 7, 2, ResamplePath::kInterpolateRows, true},
    {10, 2, 4, 5, ResamplePath::kInterpolateRows, true},
    {400, 12, 100, 300, ResamplePath::kInterpolateRows, true},
    {1, 5, 3, 10, ResamplePath::kInterpolateAnySize, true},
    {9, 1, 5, 4, ResamplePath::kInterpolateAnySize, true},
    {1, 1, 2, 2, ResamplePath::kInterpolateAnySize, true},
    {21474837, 2, 4000, 3, ResamplePath::kInterpolateAnySize, false},
};

std::string Describe(const PathCase &c) {
  return std::to_string(c.srcW) + "x" + std::to_string(c.srcH) + " -> " + std::to_string(c.dstW) +
         "x" + std::to_string(c.dstH);
}

TEST(ResamplePathTest, EachSizeReachesItsPath) {
  for (const PathCase &c : kCases)
    EXPECT_STREQ(NameOf(ChooseResamplePath(c.srcW, c.srcH, c.dstW, c.dstH)), NameOf(c.path))
        << Describe(c);
}

TEST(ResamplePathTest, EveryPathIsReachedByACase) {
  std::set<ResamplePath> reached;
  for (const PathCase &c : kCases)
    if (c.filled)
      reached.insert(c.path);
  for (int value = 0; NameOf(static_cast<ResamplePath>(value)) != nullptr; ++value)
    EXPECT_EQ(reached.count(static_cast<ResamplePath>(value)), 1u)
        << NameOf(static_cast<ResamplePath>(value)) << " is reached by no filled case";
}

TEST(ResamplePathTest, EachPathGivesTheReferenceBytes) {
  StandinResetMemory();
  StandinResetMessageBoxes();
  uint32_t seed = 300;
  for (const PathCase &c : kCases) {
    if (!c.filled)
      continue;
    HGLOBAL source = MakeRandomBlock(c.srcW, c.srcH, seed++);
    ASSERT_NE(source, nullptr);
    HGLOBAL result = ResampleDib(source, c.srcW, c.srcH, c.dstW, c.dstH);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(PixelBytes(result, c.dstW, c.dstH),
              ReferenceResample(PixelBytes(source, c.srcW, c.srcH), c.srcW, c.srcH, c.dstW, c.dstH))
        << Describe(c) << " on " << NameOf(c.path);
    GlobalFree(result);
    GlobalFree(source);
  }
  StandinResetMemory();
}

} // namespace
