#include "winsys/publish_to_clipboard.h"

#include <cstring>
#include <functional>

#include "image/dib.h"
#include "tests/winsys/winsys_fixture.h"

namespace {

using CallList = std::vector<std::string>;

// The second SelectObject puts the displaced bitmap back, so the new one is out of the memory DC
// before DeleteDC and before it is offered to the clipboard.
const CallList kDrawCalls = {"GetDC",        "CreateCompatibleDC", "CreateCompatibleBitmap",
                             "SelectObject", "SetDIBitsToDevice",  "SelectObject",
                             "DeleteDC",     "ReleaseDC"};

CallList DrawCallsThen(CallList more) {
  CallList calls = kDrawCalls;
  calls.insert(calls.end(), more.begin(), more.end());
  return calls;
}

class PublishToClipboardTest : public WinsysTest {
protected:
  // What the clipboard held before: an image from another program and text beside it.
  void PutEarlierContents() {
    // Each call replaces the handle, which outlives the bitmap itself so that a test can ask
    // whether the image was deleted.
    earlierBitmap = StandinCreateBitmap(5, 5, 32);
    StandinPutClipboardBitmap(earlierBitmap);
    StandinPutClipboardText("earlier text");
  }

  HBITMAP earlierBitmap = nullptr;
};

struct ScreenCase {
  int depth;
  int32_t width;
  int32_t height;
};

TEST_F(PublishToClipboardTest, ReplacesEverythingWithOneBitmapOfTheScreensFormat) {
  const std::vector<ScreenCase> cases = {{32, 3, 2}, {24, 3, 2}, {16, 3, 2}, {32, 1, 1}};
  for (const ScreenCase &c : cases) {
    SCOPED_TRACE("depth " + std::to_string(c.depth) + ", " + std::to_string(c.width) + " x " +
                 std::to_string(c.height));
    Restart();
    StandinSetScreenDepth(c.depth);
    PutEarlierContents();
    HGLOBAL block = PatternBlock(c.width, c.height);
    const std::vector<uint8_t> blockBefore = BlockBytes(block);
    // Taken after the earlier contents are in place, so the number is still current when
    // publishing. The query is itself traced, hence the trace is cleared after it.
    const DWORD captured = GetClipboardSequenceNumber();
    StandinClearTrace();

    ASSERT_TRUE(PublishToClipboard(block, c.width, c.height, captured));

    EXPECT_EQ(Calls(),
              DrawCallsThen({"OpenClipboard", "GetClipboardSequenceNumber", "EmptyClipboard",
                             "SetClipboardData CF_BITMAP", "CloseClipboard"}));
    EXPECT_TRUE(StandinMessageBoxes().empty());
    EXPECT_EQ(StandinClipboardOpenCount(), 1);
    ExpectNothingHeld();
    EXPECT_EQ(BlockBytes(block), blockBefore);

    // One format, the new bitmap; the earlier image was deleted with the text.
    EXPECT_EQ(StandinClipboardFormats(), std::vector<UINT>{CF_BITMAP});
    EXPECT_EQ(StandinClipboardText(), "");
    EXPECT_FALSE(StandinDescribeBitmap(earlierBitmap).exists);
    HBITMAP published = StandinClipboardBitmap();
    const StandinBitmapInfo info = StandinDescribeBitmap(published);
    ASSERT_TRUE(info.exists);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.depth, c.depth);
    EXPECT_EQ(info.selectedInto, nullptr);
    // The one bitmap left is the published one; the earlier image is gone.
    EXPECT_EQ(StandinLiveBitmapCount(), 1);

    // The whole block drawn at the origin, bottom-up rows into top-down pixels.
    const std::vector<uint8_t> rows = PixelBytes(block, c.width, c.height);
    // At 24 and 32 bits no colour is lost, so the rows compare byte for byte.
    if (c.depth >= 24) {
      EXPECT_EQ(StandinBitmapRows24(published), rows);
    } else {
      const std::vector<uint32_t> values = StandinBitmapValues(published);
      ASSERT_EQ(values.size(), static_cast<std::size_t>(c.width * c.height));
      for (int32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
          // Rows are bottom-up without padding, while values run top-down. For 3 x 2, the pixel x
          // = 1, y = 0 is in stored row 1, at byte 3 * (1 * 3 + 1) = 12.
          const uint8_t *p = &rows[3 * (static_cast<std::size_t>(c.height - 1 - y) * c.width + x)];
          // Bytes are blue, green, red. Blue 8, green 4, red 16 give 2 << 11 | 1 << 5 | 1 = 4129.
          const uint32_t rgb565 = (p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3;
          EXPECT_EQ(values[y * c.width + x], rgb565) << x << "," << y;
        }
      }
    }
    ASSERT_FALSE(StandinDibDraws().empty());
    const StandinDibDraw &draw = StandinDibDraws().back();
    EXPECT_TRUE(draw.memoryDc);
    EXPECT_EQ(draw.x, 0);
    EXPECT_EQ(draw.y, 0);
    EXPECT_EQ(draw.width, static_cast<DWORD>(c.width));
    EXPECT_EQ(draw.height, static_cast<DWORD>(c.height));
    EXPECT_EQ(draw.lines, static_cast<UINT>(c.height));
    // Compares addresses, not contents: the draw must read straight from the caller's block.
    EXPECT_EQ(draw.bits, DibPixels(GlobalLock(block)));
    GlobalUnlock(block);
  }
}

// Unchanged: as it was when publish began.
enum class Afterwards { Unchanged, Emptied };

struct PublishFailure {
  const char *name;
  std::function<void()> arrange;
  CallList calls;
  Afterwards clipboard;
  int liveBitmaps; // the earlier image and any bitmap left undeleted
};

TEST_F(PublishToClipboardTest, EveryFailureReportsAfterGivingBackItsDcsAndTheClipboard) {
  // Each list stops where its step failed. A failed OpenClipboard is followed by no
  // CloseClipboard, while a changed sequence number closes the clipboard without emptying it.
  const std::vector<PublishFailure> failures = {
      {"bitmap cannot be created",
       [] { StandinFailEveryCall(StandinCall::CreateCompatibleBitmap); },
       {"GetDC", "CreateCompatibleDC", "CreateCompatibleBitmap", "DeleteDC", "ReleaseDC",
        "MessageBoxA"},
       Afterwards::Unchanged,
       1},
      {"no rows drawn", [] { StandinFailEveryCall(StandinCall::SetDIBitsToDevice); },
       DrawCallsThen({"MessageBoxA"}), Afterwards::Unchanged, 2},
      {"held open by another program", [] { StandinHoldClipboardOpen(true); },
       DrawCallsThen({"OpenClipboard", "MessageBoxA"}), Afterwards::Unchanged, 2},
      {"opening fails", [] { StandinFailEveryCall(StandinCall::OpenClipboard); },
       DrawCallsThen({"OpenClipboard", "MessageBoxA"}), Afterwards::Unchanged, 2},
      {"setting the data fails", [] { StandinFailEveryCall(StandinCall::SetClipboardData); },
       DrawCallsThen({"OpenClipboard", "GetClipboardSequenceNumber", "EmptyClipboard",
                      "SetClipboardData CF_BITMAP", "CloseClipboard", "MessageBoxA"}),
       Afterwards::Emptied, 1},
      // The user copied something newer while the image was resampled: it stays.
      {"another program put text since capture", [] { StandinPutClipboardText("NEWER"); },
       DrawCallsThen(
           {"OpenClipboard", "GetClipboardSequenceNumber", "CloseClipboard", "MessageBoxA"}),
       Afterwards::Unchanged, 2},
      {"another program emptied it since capture", [] { StandinClearClipboard(); },
       DrawCallsThen(
           {"OpenClipboard", "GetClipboardSequenceNumber", "CloseClipboard", "MessageBoxA"}),
       Afterwards::Unchanged, 1},
  };
  for (const PublishFailure &f : failures) {
    SCOPED_TRACE(f.name);
    Restart();
    PutEarlierContents();
    HGLOBAL block = PatternBlock(3, 2);
    const std::vector<uint8_t> blockBefore = BlockBytes(block);
    const DWORD captured = GetClipboardSequenceNumber();
    // Runs after the capture, so a row that alters the clipboard makes the captured number stale.
    // The snapshots follow it, so "unchanged" includes what the row itself did.
    f.arrange();
    const std::vector<UINT> formatsBefore = StandinClipboardFormats();
    const HBITMAP bitmapBefore = StandinClipboardBitmap();
    const std::string textBefore = StandinClipboardText();
    StandinClearTrace();

    EXPECT_FALSE(PublishToClipboard(block, 3, 2, captured));

    ASSERT_EQ(StandinMessageBoxes().size(), 1u);
    EXPECT_EQ(StandinMessageBoxes()[0].text, ReportText("Clipboard error"));
    EXPECT_EQ(Calls(), f.calls);
    // Recorded while the message box was showing, so this proves the release came before the
    // report; ExpectNothingHeld only sees the state after the return.
    ASSERT_EQ(heldDuringReports.size(), 1u);
    EXPECT_FALSE(heldDuringReports[0].clipboardOpen);
    EXPECT_EQ(heldDuringReports[0].liveDcs, 0);
    EXPECT_EQ(heldDuringReports[0].selectedBitmaps, 0);
    EXPECT_EQ(heldDuringReports[0].lockedBlocks, 0);
    ExpectNothingHeld();
    EXPECT_EQ(BlockBytes(block), blockBefore);
    // A count of 1 can be either bitmap: the earlier one when creation fails, the new one when
    // setting the data fails, since EmptyClipboard has by then deleted the earlier.
    EXPECT_EQ(StandinLiveBitmapCount(), f.liveBitmaps);
    if (f.clipboard == Afterwards::Unchanged) {
      EXPECT_EQ(StandinClipboardFormats(), formatsBefore);
      EXPECT_EQ(StandinClipboardBitmap(), bitmapBefore);
      EXPECT_EQ(StandinClipboardText(), textBefore);
      // Null when the row itself emptied the clipboard, which leaves no earlier image to look for.
      if (bitmapBefore != nullptr) {
        EXPECT_EQ(bitmapBefore, earlierBitmap);
        EXPECT_TRUE(StandinDescribeBitmap(earlierBitmap).exists);
      }
    } else {
      EXPECT_TRUE(StandinClipboardFormats().empty());
      EXPECT_FALSE(StandinDescribeBitmap(earlierBitmap).exists);
    }
  }
}

} // namespace
