// Which loop each kind of resize reaches, and that every loop is reached by some case here and
// gives the per-pixel reference's bytes there.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "image/build_rules.h"
#include "image/dib.h"
#include "image/interpolation/interpolate_bilinear.h"
#include "image/interpolation/interpolate_quarter_steps_sse2.h"
#include "image/resample_dib.h"
#include "image_blocks.h"
#include "platform_state.h"
#include "reference_resample.h"

namespace {

// Every path by name: the compiler refuses a path left out of the switch, and values past the
// last path have no name.
const char *NameOf(ResamplePath path) {
  switch (path) {
  case ResamplePath::kCopyPixels:
    return "copy pixels";
  case ResamplePath::kAverageColumnRuns:
    return "average column runs";
  case ResamplePath::kAverageTwoColumnsSsse3:
    return "average two columns, SSSE3";
  case ResamplePath::kAverageSmallBlocks:
    return "average small blocks";
  case ResamplePath::kAverageLargeBlocks:
    return "average large blocks";
  case ResamplePath::kAverageHugeBlocks:
    return "average huge blocks";
  case ResamplePath::kInterpolateReachSsse3:
    return "interpolate reach, SSSE3";
  case ResamplePath::kInterpolateReachAvx2:
    return "interpolate reach, AVX2";
  case ResamplePath::kInterpolateSpreadSsse3:
    return "interpolate spread, SSSE3";
  case ResamplePath::kInterpolateNarrowSsse3:
    return "interpolate narrow, SSSE3";
  case ResamplePath::kInterpolateQuarterSteps:
    return "interpolate quarter steps";
  case ResamplePath::kInterpolateRows:
    return "interpolate rows";
  case ResamplePath::kInterpolateOneColumn:
    return "interpolate one column";
  case ResamplePath::kInterpolateAnySize:
    return "interpolate any size";
  }
  // Values outside the enum fall through to here, and EveryPathIsReachedByACase counts up from 0
  // until it meets this null. The enumerators therefore have to run from 0 without a gap: a gap
  // would end that count early and leave the later paths unchecked.
  return nullptr;
}

constexpr VectorLevel kSse2 = VectorLevel::kSse2, kSsse3 = VectorLevel::kSsse3,
                      kAvx2 = VectorLevel::kAvx2;

// One resize and the loop expected for it at a given vector level. `path` is written for the build
// with the wide-register loops; InThisBuild translates it for the other build, so a new row needs
// no second version.
struct PathCase {
  int32_t srcW, srcH, dstW, dstH;
  VectorLevel level;
  ResamplePath path;
  bool filled; // false for sources too large to fill in a test: only the choice is checked here
};

// Several rows sit in pairs on either side of a limit, so that a moved limit shows up. At SSSE3,
// 256 rows shrunk to 2 give blocks of 128 rows and still take the two-column loop, while 257 rows
// go to large blocks; 79 columns to 60 stay with the reach loop, and 80 to 60 go to the spread
// loop. Other rows repeat one size at several levels: 17x13 to 101x59 expects plain rows at SSE2
// and a different reach loop at each of SSSE3 and AVX2.
constexpr PathCase kCases[] = {
    {5, 7, 5, 7, kSse2, ResamplePath::kCopyPixels, true},
    {1, 1, 1, 1, kSse2, ResamplePath::kCopyPixels, true},
    {8, 6, 4, 3, kSse2, ResamplePath::kAverageSmallBlocks, true},
    {2, 2, 1, 1, kSse2, ResamplePath::kAverageSmallBlocks, true},
    {2, 2, 1, 1, kSsse3, ResamplePath::kAverageTwoColumnsSsse3, true},
    {17, 5, 16, 3, kSse2, ResamplePath::kAverageColumnRuns, true}, // 16 columns per wide block
    {18, 5, 16, 3, kSse2, ResamplePath::kAverageSmallBlocks, true},
    {40, 30, 40, 7, kSse2, ResamplePath::kAverageColumnRuns, true},
    {17, 17, 16, 16, kSsse3, ResamplePath::kAverageColumnRuns, true}, // rows nearly kept too
    {17, 5, 16, 3, kSsse3, ResamplePath::kAverageTwoColumnsSsse3, true},
    {40, 30, 40, 7, kSsse3, ResamplePath::kAverageTwoColumnsSsse3, true},
    {8, 6, 4, 3, kSsse3, ResamplePath::kAverageTwoColumnsSsse3, true},
    {101, 77, 51, 39, kSsse3, ResamplePath::kAverageTwoColumnsSsse3, true},
    {18, 5, 16, 3, kAvx2, ResamplePath::kAverageTwoColumnsSsse3, true},
    {70, 256, 35, 2, kSsse3, ResamplePath::kAverageTwoColumnsSsse3, true}, // 128 rows at most
    {70, 257, 35, 2, kSsse3, ResamplePath::kAverageLargeBlocks, true},
    {71, 9, 35, 9, kSsse3, ResamplePath::kAverageSmallBlocks, true},
    {7, 5, 3, 2, kSse2, ResamplePath::kAverageSmallBlocks, true},
    {8, 6, 4, 2, kSse2, ResamplePath::kAverageSmallBlocks, true},
    {101, 77, 37, 29, kSse2, ResamplePath::kAverageSmallBlocks, true},
    {120, 40, 10, 4, kSse2, ResamplePath::kAverageSmallBlocks, true},
    {256, 1, 1, 1, kSse2, ResamplePath::kAverageSmallBlocks, true}, // blocks of 257 pixels at most
    {257, 1, 1, 1, kSse2, ResamplePath::kAverageLargeBlocks, true},
    {600, 400, 1, 1, kSse2, ResamplePath::kAverageLargeBlocks, true},
    {300, 300, 2, 3, kSse2, ResamplePath::kAverageLargeBlocks, true},
    {70000, 1, 1, 1, kSse2, ResamplePath::kAverageLargeBlocks, true},
    {16777214, 1, 1, 1, kSse2, ResamplePath::kAverageLargeBlocks, false},
    {16777215, 1, 1, 1, kSse2, ResamplePath::kAverageHugeBlocks, false}, // blocks of 2^24 pixels
    {4200, 4000, 1, 1, kSse2, ResamplePath::kAverageHugeBlocks, true},
    {40, 10, 160, 13, kSse2, ResamplePath::kInterpolateQuarterSteps, true},
    {33, 5, 66, 7, kSse2, ResamplePath::kInterpolateQuarterSteps, true},
    {30, 8, 40, 9, kSse2, ResamplePath::kInterpolateQuarterSteps, true},
    {17, 13, 101, 59, kSse2, ResamplePath::kInterpolateRows, true},
    {17, 13, 101, 59, kSsse3, ResamplePath::kInterpolateReachSsse3, true},
    {41, 10, 160, 13, kSsse3, ResamplePath::kInterpolateReachSsse3, true},
    {40, 10, 160, 13, kSsse3, ResamplePath::kInterpolateReachSsse3, true},
    {30, 8, 40, 9, kAvx2, ResamplePath::kInterpolateReachAvx2, true},
    {3, 2, 7, 2, kSsse3, ResamplePath::kInterpolateNarrowSsse3, true},
    {2, 2, 37, 9, kSsse3, ResamplePath::kInterpolateNarrowSsse3, true},
    {5, 3, 4, 40, kSsse3, ResamplePath::kInterpolateNarrowSsse3, true},
    {5, 7, 200, 9, kAvx2, ResamplePath::kInterpolateNarrowSsse3, true},
    {6, 7, 200, 9, kAvx2, ResamplePath::kInterpolateReachAvx2, true},
    {20, 5, 20, 9, kSsse3, ResamplePath::kInterpolateReachSsse3, true},
    {79, 5, 60, 9, kSsse3, ResamplePath::kInterpolateReachSsse3, true},
    {80, 5, 60, 9, kSsse3, ResamplePath::kInterpolateSpreadSsse3, true},
    {10, 2, 4, 5, kSsse3, ResamplePath::kInterpolateSpreadSsse3, true},
    {400, 12, 100, 300, kSsse3, ResamplePath::kInterpolateSpreadSsse3, true},
    {1000, 3, 37, 7, kSsse3, ResamplePath::kInterpolateSpreadSsse3, true},
    {32768, 2, 100, 3, kSsse3, ResamplePath::kInterpolateRows, true},
    {17, 13, 101, 59, kAvx2, ResamplePath::kInterpolateReachAvx2, true},
    {41, 10, 160, 13, kAvx2, ResamplePath::kInterpolateReachAvx2, true},
    {7, 200, 20, 300, kAvx2, ResamplePath::kInterpolateReachAvx2, true},
    {14, 20, 100, 21, kSsse3, ResamplePath::kInterpolateReachSsse3, true},
    {14, 20, 100, 21, kAvx2, ResamplePath::kInterpolateReachAvx2, true},
    {3, 2, 7, 2, kAvx2, ResamplePath::kInterpolateNarrowSsse3, true},
    {79, 5, 60, 9, kAvx2, ResamplePath::kInterpolateReachAvx2, true},
    {333, 7, 1001, 9, kAvx2, ResamplePath::kInterpolateReachAvx2, true},
    {80, 5, 60, 9, kAvx2, ResamplePath::kInterpolateSpreadSsse3, true},
    {1, 5, 3, 10, kAvx2, ResamplePath::kInterpolateOneColumn, true},
    {3, 2, 7, 2, kSse2, ResamplePath::kInterpolateRows, true},
    {10, 2, 4, 5, kSse2, ResamplePath::kInterpolateRows, true},
    {400, 12, 100, 300, kSse2, ResamplePath::kInterpolateRows, true},
    {1, 5, 3, 10, kSse2, ResamplePath::kInterpolateOneColumn, true},
    {1, 5, 3, 10, kSsse3, ResamplePath::kInterpolateOneColumn, true},
    {1, 1, 2, 2, kAvx2, ResamplePath::kInterpolateOneColumn, true},
    {1, 40, 37, 9, kAvx2, ResamplePath::kInterpolateOneColumn, true},
    {9, 1, 5, 4, kSse2, ResamplePath::kInterpolateRows, true},
    {300, 1, 400, 1, kAvx2, ResamplePath::kInterpolateReachAvx2, true},
    {7, 1, 13, 3, kAvx2, ResamplePath::kInterpolateReachAvx2, true},
    {7, 1, 13, 3, kSsse3, ResamplePath::kInterpolateReachSsse3, true},
    {5, 1, 9, 3, kSsse3, ResamplePath::kInterpolateNarrowSsse3, true},
    {40, 1, 7, 5, kSsse3, ResamplePath::kInterpolateSpreadSsse3, true},
    {1, 1, 2, 2, kSse2, ResamplePath::kInterpolateOneColumn, true},
    {21474837, 2, 4000, 3, kSse2, ResamplePath::kInterpolateAnySize, false},
};

// The path a case takes in this build: the 32-bit one has no AVX2 reach or pixel-pair loops,
// and their sizes go to the loops that come next; it takes whole quarter steps before the
// reach loops.
ResamplePath InThisBuild(ResamplePath path) {
  if (kWideRegisterLoops)
    return path;
  if (path == ResamplePath::kInterpolateReachAvx2)
    return ResamplePath::kInterpolateReachSsse3;
  if (path == ResamplePath::kInterpolateSpreadSsse3)
    return ResamplePath::kInterpolateRows;
  return path;
}

// Takes the whole case because the quarter-step choice depends on the widths, which the path alone
// does not tell. The replacement by path has to come first: 30 to 40 columns at AVX2 is listed as
// AVX2 reach, becomes SSSE3 reach, and only then can match the test below, which moves it to
// quarter steps if QuarterStepGroups finds groups for those widths.
ResamplePath InThisBuild(const PathCase &c) {
  const ResamplePath path = InThisBuild(c.path);
  if (!kWideRegisterLoops && path == ResamplePath::kInterpolateReachSsse3 &&
      QuarterStepGroups(c.srcW, c.dstW) > 0)
    return ResamplePath::kInterpolateQuarterSteps;
  return path;
}

std::string Describe(const PathCase &c) {
  return std::to_string(c.srcW) + "x" + std::to_string(c.srcH) + " -> " + std::to_string(c.dstW) +
         "x" + std::to_string(c.dstH);
}

// The choice needs only the sizes and the level, no pixels, so this covers the unfilled rows too
// and checks the AVX2 rows on processors without AVX2. Comparing names rather than enum values
// makes a failure print both paths in words.
TEST(ResamplePathTest, EachSizeReachesItsPath) {
  for (const PathCase &c : kCases)
    EXPECT_STREQ(NameOf(ChooseResamplePath(c.srcW, c.srcH, c.dstW, c.dstH, c.level)),
                 NameOf(InThisBuild(c)))
        << Describe(c);
}

// The loop for sources too wide to fill here gives the reference bytes on small sizes too, as
// AnySizeLoopMatchesTheReference checks; every other path has a filled case.
TEST(ResamplePathTest, EveryPathIsReachedByACase) {
  std::set<ResamplePath> reached{ResamplePath::kInterpolateAnySize};
  for (const PathCase &c : kCases)
    if (c.filled)
      reached.insert(InThisBuild(c));
  // Walks the enum by number, so a path newly added to the enum and to NameOf is asked for here
  // without a change to this test.
  for (int value = 0; NameOf(static_cast<ResamplePath>(value)) != nullptr; ++value) {
    const ResamplePath path = static_cast<ResamplePath>(value);
    // A path that InThisBuild turns into another cannot be reached in this build; without the
    // wide-register loops that skips the AVX2 reach and the spread loop.
    if (InThisBuild(path) == path) {
      EXPECT_EQ(reached.count(path), 1u) << NameOf(path) << " is reached by no filled case";
    }
  }
}

TEST(ResamplePathTest, EachPathGivesTheReferenceBytes) {
  ResetPlatformState();
  // Fixed seeds keep a failing case repeatable. The seed moves on only for cases that run: the
  // first row is filled from 300 and the second from 301, but after a skipped row the numbers
  // depend on the processor's level.
  uint32_t seed = 300;
  for (const PathCase &c : kCases) {
    // Running a loop above the processor's level could stop the whole test program on an illegal
    // instruction. The comparison relies on VectorLevel's values rising with the level.
    if (!c.filled || c.level > ProcessorVectorLevel())
      continue;
    HGLOBAL source = MakeRandomBlock(c.srcW, c.srcH, seed++);
    ASSERT_NE(source, nullptr);
    // The level comes from the case, not from the processor, so a machine with AVX2 also runs the
    // SSE2 and SSSE3 cases. The source stays the test's own: it is read again for the reference
    // below, and both blocks are freed here.
    HGLOBAL result = ResampleDibAt(c.level, source, c.srcW, c.srcH, c.dstW, c.dstH);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(PixelBytes(result, c.dstW, c.dstH),
              ReferenceResample(PixelBytes(source, c.srcW, c.srcH), c.srcW, c.srcH, c.dstW, c.dstH))
        << Describe(c) << " on " << NameOf(InThisBuild(c));
    GlobalFree(result);
    GlobalFree(source);
  }
  ResetPlatformState();
}

// The loop that takes sources of any width, called by itself on small ones of every shape that
// interpolates.
TEST(ResamplePathTest, AnySizeLoopMatchesTheReference) {
  ResetPlatformState();
  struct Shape {
    int32_t srcW, srcH, dstW, dstH;
  };
  // One source column, one source row, a single pixel, growth both ways, columns shrinking while
  // rows grow (10 to 4, 2 to 5), and one more column with the row count kept.
  const Shape shapes[] = {{1, 5, 3, 10},     {9, 1, 5, 4},  {1, 1, 2, 2},
                          {17, 13, 101, 59}, {10, 2, 4, 5}, {40, 7, 41, 7}};
  uint32_t seed = 700;
  for (const Shape &c : shapes) {
    HGLOBAL source = MakeRandomBlock(c.srcW, c.srcH, seed++);
    // This loop writes into memory the caller supplies, whereas ResampleDibAt returns a block, so
    // the result is allocated first. Both handles are checked before the calls that lock them.
    HGLOBAL result = AllocateDib(c.dstW, c.dstH);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(result, nullptr);
    // Each block is locked once inside the arguments and unlocked once after the call, so the
    // pixel pointers stay valid while the loop runs. The stride is passed beside the width because
    // DIB rows are padded to a multiple of 4 bytes: 3 columns take 9 pixel bytes in a stride of
    // 12.
    InterpolateAnySize(
        SourceRows{DibPixels(GlobalLock(source)), c.srcW, c.srcH, DibStride(c.srcW)},
        TargetRows{DibPixels(GlobalLock(result)), c.dstW, c.dstH, DibStride(c.dstW)});
    GlobalUnlock(source);
    GlobalUnlock(result);
    EXPECT_EQ(PixelBytes(result, c.dstW, c.dstH),
              ReferenceResample(PixelBytes(source, c.srcW, c.srcH), c.srcW, c.srcH, c.dstW, c.dstH))
        << c.srcW << "x" << c.srcH << " -> " << c.dstW << "x" << c.dstH;
    GlobalFree(result);
    GlobalFree(source);
  }
  ResetPlatformState();
}

} // namespace
