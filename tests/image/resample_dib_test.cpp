#include "image/resample_dib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command/report_error.h"
#include "image/dib.h"
#include "image_blocks.h"
#include "standin/fault_control.h"
#include "standin/memory_control.h"
#include "standin/messagebox_control.h"
#include "standin/trace.h"
#include "tests/support/standin_test.h"

namespace {

class ResampleDibTest : public StandinTest {
protected:
  // Resamples and checks what every successful call leaves behind: both blocks unlocked, no
  // report, the result's header for the target size.
  HGLOBAL Resample(HGLOBAL source, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH) {
    HGLOBAL result = ResampleDib(source, srcW, srcH, dstW, dstH);
    EXPECT_NE(result, nullptr);
    EXPECT_EQ(StandinLockedBlockCount(), 0);
    EXPECT_TRUE(StandinMessageBoxes().empty());
    // EXPECT_NE does not end the test, so a null result has to be kept away from the reads below.
    if (result != nullptr) {
      EXPECT_EQ(GlobalSize(result), static_cast<SIZE_T>(DibBlockBytes(dstW, dstH)));
      const std::vector<uint8_t> bytes = BlockBytes(result);
      int32_t width, height;
      // The bitmap header holds width and height as 32-bit fields at bytes 4 and 8; memcpy reads
      // them whatever the alignment.
      std::memcpy(&width, bytes.data() + 4, 4);
      std::memcpy(&height, bytes.data() + 8, 4);
      EXPECT_EQ(width, dstW);
      EXPECT_EQ(height, dstH);
    }
    return result;
  }

  // Channel k of the whole result as rows of numbers, bottom row first.
  static std::vector<std::vector<int>> Channel(HGLOBAL block, int32_t width, int32_t height,
                                               int k) {
    std::vector<std::vector<int>> rows(height, std::vector<int>(width));
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        rows[y][x] = ChannelAt(block, width, x, y, k);
    return rows;
  }
};

TEST_F(ResampleDibTest, TwoByTwoGrowsToFiveByFiveByTheHundredthsTable) {
  // Blue: bottom row 0, 100; top row 200, 255. Green stays one value, red runs along x only.
  const Bgr bottom[2] = {{0, 77, 10}, {100, 77, 250}};
  const Bgr top[2] = {{200, 77, 10}, {255, 77, 250}};
  HGLOBAL source =
      MakeBlock(2, 2, [&](int32_t x, int32_t y) { return y == 0 ? bottom[x] : top[x]; });
  HGLOBAL result = Resample(source, 2, 2, 5, 5);
  // Both axes use the positions 0, 40, 80, 99, 99. The second value of the second row is
  // (40·60·100 + 60·40·200 + 40·40·255) / 10000 = 112.8, cut to 112. Because of the clamp the last
  // corner reaches 252 and not 255.
  const std::vector<std::vector<int>> blue = {{0, 40, 80, 99, 99},
                                              {80, 112, 145, 161, 161},
                                              {160, 185, 211, 223, 223},
                                              {198, 220, 242, 252, 252},
                                              {198, 220, 242, 252, 252}};
  EXPECT_EQ(Channel(result, 5, 5, 0), blue);
  EXPECT_EQ(Channel(result, 5, 5, 1), std::vector<std::vector<int>>(5, std::vector<int>(5, 77)));
  // Positions 0, 40, 80, 99, 99 hundredths between 10 and 250.
  EXPECT_EQ(Channel(result, 5, 5, 2),
            std::vector<std::vector<int>>(5, std::vector<int>{10, 106, 202, 247, 247}));
}

TEST_F(ResampleDibTest, FourByFourToTwoByTwoTakesTheTruncatedMeanOfEachBlock) {
  // Each 2 × 2 block holds 10, 11, 12, 14 in blue (mean 11.75), offset per block in green.
  const int values[2][2] = {{10, 11}, {12, 14}};
  HGLOBAL source = MakeBlock(4, 4, [&](int32_t x, int32_t y) {
    // Numbers the blocks 0 and 1 in the bottom row, 2 and 3 in the top one, so that swapped blocks
    // show in green: block 3 sums to 47 + 4 · 120 = 527, and 527 / 4 is cut to 131.
    const int block = (y / 2) * 2 + x / 2;
    return Bgr{static_cast<uint8_t>(values[y % 2][x % 2]),
               static_cast<uint8_t>(values[y % 2][x % 2] + 40 * block), 255};
  });
  HGLOBAL result = Resample(source, 4, 4, 2, 2);
  EXPECT_EQ(Channel(result, 2, 2, 0), (std::vector<std::vector<int>>{{11, 11}, {11, 11}}));
  EXPECT_EQ(Channel(result, 2, 2, 1), (std::vector<std::vector<int>>{{11, 51}, {91, 131}}));
  EXPECT_EQ(Channel(result, 2, 2, 2), (std::vector<std::vector<int>>{{255, 255}, {255, 255}}));
}

TEST_F(ResampleDibTest, SevenByFiveToThreeByTwoTakesTheWiderBlocksLastAndTheTopRowsTogether) {
  // Blue follows the column, green the row: the means show which source pixels each block took.
  HGLOBAL source = MakeBlock(7, 5, [](int32_t x, int32_t y) {
    return Bgr{static_cast<uint8_t>(30 * x), static_cast<uint8_t>(50 * y), 9};
  });
  // The edges i · 7 / 3 are cut to 0, 2, 4, 7 and the row edges j · 5 / 2 to 0, 2, 5, which leaves
  // the extra column and row to the last block.
  HGLOBAL result = Resample(source, 7, 5, 3, 2);
  // Columns 0–1, 2–3, 4–6; rows 0–1 and 2–4.
  EXPECT_EQ(Channel(result, 3, 2, 0),
            (std::vector<std::vector<int>>{{15, 75, 150}, {15, 75, 150}}));
  EXPECT_EQ(Channel(result, 3, 2, 1),
            (std::vector<std::vector<int>>{{25, 25, 25}, {150, 150, 150}}));

  // Nine columns into four: 0–1, 2–3, 4–5, 6–8.
  HGLOBAL row = MakeBlock(9, 1, [](int32_t x, int32_t) {
    return Bgr{static_cast<uint8_t>(20 * x), 0, 0};
  });
  // The last block averages three columns: (120 + 140 + 160) / 3 = 140.
  HGLOBAL quarter = Resample(row, 9, 1, 4, 1);
  EXPECT_EQ(Channel(quarter, 4, 1, 0), (std::vector<std::vector<int>>{{10, 50, 90, 140}}));
}

TEST_F(ResampleDibTest, WidthShrinksWhileHeightGrowsAndBothAxesAreInterpolated) {
  // Blue rises along x, green marks the columns that must not contribute, red rises along y.
  HGLOBAL source = MakeBlock(10, 2, [](int32_t x, int32_t y) {
    // Columns 1 and 6 are the right-hand neighbours at positions 0 and 500, where the fraction is
    // 0, so their 255 must get no weight. Columns 4 and 9 belong to none of the pairs.
    const bool skipped = x == 1 || x == 4 || x == 6 || x == 9;
    return Bgr{static_cast<uint8_t>(20 * x), static_cast<uint8_t>(skipped ? 255 : 0),
               static_cast<uint8_t>(100 * y)};
  });
  HGLOBAL result = Resample(source, 10, 2, 4, 5);
  // Column positions 0, 250, 500, 750: column 0, the even blend of 2 and 3, column 5, of 7 and 8.
  EXPECT_EQ(Channel(result, 4, 5, 0), std::vector<std::vector<int>>(5, {0, 50, 100, 150}));
  // Averaging would join columns 0 and 1 and give 127 in the first place, so the zeros also show
  // that the shrinking axis is interpolated.
  EXPECT_EQ(Channel(result, 4, 5, 1), std::vector<std::vector<int>>(5, {0, 0, 0, 0}));
  // Row positions 0, 40, 80, 99, 99.
  const std::vector<int> red = {0, 40, 80, 99, 99};
  // Red is 0 below and 100 above, so each result equals its row position in hundredths.
  for (int32_t y = 0; y < 5; ++y)
    EXPECT_EQ(Channel(result, 4, 5, 2)[y], std::vector<int>(4, red[y])) << "row " << y;
}

TEST_F(ResampleDibTest, WidthGrowsWhileHeightKeepsItsSizeAndBothAxesAreInterpolated) {
  // Blue: 0 in the bottom row, 255 in the top row. Green: 0, 100, 200 across.
  HGLOBAL source = MakeBlock(3, 2, [](int32_t x, int32_t y) {
    // With green at 100 · x the expected numbers are the positions themselves: 5 · 300 / 7 = 214
    // lies past the last pair and is clamped to 199.
    return Bgr{static_cast<uint8_t>(y == 0 ? 0 : 255), static_cast<uint8_t>(100 * x), 0};
  });
  // The unchanged height is interpolated as well: its second position, 100, is clamped to 99, and
  // 255 · 99 / 100 = 252.45 is cut to 252. A plain copy of the row would give 255.
  HGLOBAL result = Resample(source, 3, 2, 7, 2);
  EXPECT_EQ(Channel(result, 7, 2, 0),
            (std::vector<std::vector<int>>{std::vector<int>(7, 0), std::vector<int>(7, 252)}));
  // Positions 0, 42, 85, 128, 171, 199, 199 hundredths.
  EXPECT_EQ(Channel(result, 7, 2, 1),
            std::vector<std::vector<int>>(2, {0, 42, 85, 128, 171, 199, 199}));
}

TEST_F(ResampleDibTest, OnePixelSourcesTakeTheirOnlyColumnOrRowWhole) {
  // Three different channel values show mixed-up channels as well as a lost weight.
  HGLOBAL dot = MakeBlock(1, 1, [](int32_t, int32_t) { return Bgr{3, 140, 255}; });
  HGLOBAL grown = Resample(dot, 1, 1, 3, 4);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(Channel(grown, 3, 4, k),
              std::vector<std::vector<int>>(4, std::vector<int>(3, k == 0   ? 3
                                                                   : k == 1 ? 140
                                                                            : 255)));

  // 1 × 5 to 1 × 10 interpolates along the height only: positions 0, 50, ..., 350, then 399.
  HGLOBAL column = MakeBlock(1, 5, [](int32_t, int32_t y) {
    return Bgr{static_cast<uint8_t>(50 * y), 255, static_cast<uint8_t>(250 - 50 * y)};
  });
  HGLOBAL taller = Resample(column, 1, 5, 1, 10);
  std::vector<std::vector<int>> blue, red;
  // Blue rises by 50 per source row, so it is half the position: 350 gives 175. The last two
  // positions are both 399, where 150 · 0.01 + 200 · 0.99 = 199.5 is cut to 199.
  for (int v : {0, 25, 50, 75, 100, 125, 150, 175, 199, 199}) {
    blue.push_back({v});
    // Red falls as blue rises and the two add up to 250, except at 399: there 50.5 is cut to 50
    // while blue is cut to 199, which loses one.
    red.push_back({250 - v - (v == 199 ? 1 : 0)});
  }
  EXPECT_EQ(Channel(taller, 1, 10, 0), blue);
  EXPECT_EQ(Channel(taller, 1, 10, 1), std::vector<std::vector<int>>(10, {255}));
  EXPECT_EQ(Channel(taller, 1, 10, 2), red);
}

TEST_F(ResampleDibTest, OneColourStaysThatColourAtEverySizeUnderBothMethods) {
  const Bgr colour{12, 200, 255};
  const struct {
    int32_t srcW, srcH, dstW, dstH;
  } cases[] = {{37, 23, 37, 23}, {37, 23, 5, 3},   {37, 23, 1, 1},   {37, 23, 80, 50},
               {37, 23, 100, 7}, {37, 23, 11, 61}, {2, 2, 401, 399}, {1, 1, 9, 2}};
  // The weights of each axis add up to 100 and the mean of equal values is that value, so both
  // methods must return the colour exactly; a quotient one too low would show as 11 or 199.
  for (const auto &c : cases) {
    HGLOBAL source = MakeBlock(c.srcW, c.srcH, [&](int32_t, int32_t) { return colour; });
    HGLOBAL result = Resample(source, c.srcW, c.srcH, c.dstW, c.dstH);
    const std::vector<uint8_t> bytes = PixelBytes(result, c.dstW, c.dstH);
    // PixelBytes leaves out the padding, so each step of three bytes is one pixel.
    for (size_t i = 0; i < bytes.size(); i += 3)
      ASSERT_TRUE(bytes[i] == 12 && bytes[i + 1] == 200 && bytes[i + 2] == 255)
          << c.srcW << "x" << c.srcH << " -> " << c.dstW << "x" << c.dstH << " at byte " << i;
  }
}

TEST_F(ResampleDibTest, EqualSizeMakesANewBlockWithEveryPixelByteCopied) {
  // Widths 1 to 4 leave 1, 2, 3 and 0 padding bytes; 17 and 64 add longer rows of 51 and 192
  // bytes.
  for (int32_t width : {1, 2, 3, 4, 5, 17, 64}) {
    HGLOBAL source = MakeRandomBlock(width, 9, 1000 + width);
    HGLOBAL result = Resample(source, width, 9, width, 9);
    // Equal sizes must not be answered with the source itself, as the caller would then hold one
    // block twice.
    EXPECT_NE(result, source);
    EXPECT_EQ(PixelBytes(result, width, 9), PixelBytes(source, width, 9)) << "width " << width;
  }
}

TEST_F(ResampleDibTest, PaddingBytesKeepWhatTheNewBlockHeld) {
  // Widths 5, 6 and 7 leave 1, 2 and 3 padding bytes per row; the allocator leaves 0xCD there.
  const struct {
    int32_t srcW, srcH, dstW, dstH;
  } cases[] = {{5, 4, 5, 4}, {10, 8, 5, 4}, {13, 9, 7, 3},
               {2, 3, 5, 7}, {9, 2, 6, 5},  {40, 40, 7, 1}};
  for (const auto &c : cases) {
    // The flat colour contains no 0xCD, so a pixel byte written past the end of a row cannot pass
    // for the allocator's fill.
    HGLOBAL source = MakeBlock(c.srcW, c.srcH, [](int32_t, int32_t) { return Bgr{1, 2, 3}; });
    HGLOBAL result = Resample(source, c.srcW, c.srcH, c.dstW, c.dstH);
    const std::vector<uint8_t> bytes = BlockBytes(result);
    const int32_t stride = DibStride(c.dstW);
    // The pixels start after 108 header bytes; the inner loop runs from the end of the row's
    // pixels to its stride, over bytes 15 to 15 for width 5 and 21 to 23 for width 7.
    for (int32_t y = 0; y < c.dstH; ++y)
      for (int32_t b = 3 * c.dstW; b < stride; ++b)
        EXPECT_EQ(bytes[108 + y * stride + b], 0xCD)
            << c.dstW << "x" << c.dstH << " row " << y << " byte " << b;
  }
}

TEST_F(ResampleDibTest, AWhite4000By4000PictureAveragesToWhiteInOnePixel) {
  // One block of 16,000,000 pixels: each channel sums to 4,080,000,000, beyond 32 bits signed.
  HGLOBAL source = AllocateDib(4000, 4000);
  ASSERT_NE(source, nullptr);
  // A row of 12,000 bytes is a multiple of 4 and needs no padding, so 48,000,000 bytes cover the
  // picture.
  std::memset(DibPixels(GlobalLock(source)), 255, 48000000);
  GlobalUnlock(source);
  HGLOBAL result = Resample(source, 4000, 4000, 1, 1);
  // Held as a signed 32-bit number the sum would be -214,967,296, and its quotient -13 instead of
  // 255.
  EXPECT_EQ(PixelBytes(result, 1, 1), (std::vector<uint8_t>{255, 255, 255}));
}

TEST_F(ResampleDibTest, LocksTheResultFirstAndTheSourceSecondAndLetsTheSourceGoFirst) {
  // From 6 × 4, the first target is averaged and the second interpolated, so both methods are held
  // to the same order.
  for (const auto &target : {std::pair{3, 2}, std::pair{9, 5}}) {
    StandinResetAll();
    HGLOBAL source = MakeRandomBlock(6, 4, 7);
    const std::vector<uint8_t> before = BlockBytes(source);
    // Building the source locked it too; counting from here leaves those events out.
    const size_t eventsBefore = StandinLockEvents().size();
    HGLOBAL result = ResampleDib(source, 6, 4, target.first, target.second);
    ASSERT_NE(result, nullptr);
    const std::vector<StandinLockEvent> events(StandinLockEvents().begin() + eventsBefore,
                                               StandinLockEvents().end());
    // AllocateDib's own lock of the header block comes first; then the resampling proper.
    ASSERT_EQ(events.size(), 6u);
    // The first lock sees only the 108 header bytes, while event 2 below must see the full size:
    // the result is locked for resampling after it has grown.
    EXPECT_EQ(events[0].size, 108u);
    const SIZE_T resultBytes = static_cast<SIZE_T>(DibBlockBytes(target.first, target.second));
    const struct {
      HGLOBAL block;
      bool locked;
    } expected[] = {{result, true}, {source, true}, {source, false}, {result, false}};
    for (int e = 0; e < 4; ++e) {
      EXPECT_EQ(events[2 + e].block, expected[e].block) << "event " << e;
      EXPECT_EQ(events[2 + e].locked, expected[e].locked) << "event " << e;
    }
    EXPECT_EQ(events[2].size, resultBytes);
    EXPECT_EQ(BlockBytes(source), before);
    // These are the source and the result; a scratch block left behind would make it three.
    EXPECT_EQ(StandinLiveBlockCount(), 2);
  }
}

TEST_F(ResampleDibTest, WhenTheResultBlockCannotBeMadeItReportsAndTouchesNothing) {
  // One round fails the first allocation, the other the later growth of a block that already
  // exists.
  for (bool failFirst : {true, false}) {
    StandinResetAll();
    HGLOBAL source = MakeRandomBlock(8, 8, 3);
    const std::vector<uint8_t> before = BlockBytes(source);
    const size_t eventsBefore = StandinLockEvents().size();
    // No lock count is -1, so a report that never came cannot pass for one made with nothing
    // locked.
    int lockedDuringReport = -1;
    StandinOnMessageBox(
        [&](const StandinMessageBox &) { lockedDuringReport = StandinLockedBlockCount(); });
    // Failures are armed only after the source exists, since making it needs the allocator too.
    if (failFirst)
      StandinFailEveryCall(StandinCall::GlobalAlloc);
    else
      StandinFailEveryCall(StandinCall::GlobalReAlloc);

    EXPECT_EQ(ResampleDib(source, 8, 8, 16, 16), nullptr);

    ASSERT_EQ(StandinMessageBoxes().size(), 1u);
    EXPECT_EQ(StandinMessageBoxes()[0].text, std::string("** Clipboard error") + kHelpText);
    EXPECT_EQ(StandinMessageBoxes()[0].caption, "Glimvar v1.0");
    EXPECT_EQ(lockedDuringReport, 0);
    EXPECT_EQ(StandinLockedBlockCount(), 0);
    // Only the source is left. A failed GlobalReAlloc keeps the old block valid, so in the second
    // round this shows that ResampleDib's unfinished block was freed.
    EXPECT_EQ(StandinLiveBlockCount(), 1);
    // From eventsBefore on, the source must not appear among the lock events at all, so the result
    // has to be made before the source is touched.
    for (size_t e = eventsBefore; e < StandinLockEvents().size(); ++e)
      EXPECT_NE(StandinLockEvents()[e].block, source);
    EXPECT_EQ(BlockBytes(source), before);
  }
}

} // namespace
