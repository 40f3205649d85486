#include "winsys/capture_clipboard_image.h"

#include <functional>

#include "image/dib.h"
#include "tests/winsys/winsys_fixture.h"

namespace {

using CallList = std::vector<std::string>;

class CaptureClipboardImageTest : public WinsysTest {};

// The block's pixel (x, y from the top) as 0xRRGGBB.
uint32_t BlockPixel(HGLOBAL block, int32_t width, int32_t height, int32_t x, int32_t y) {
  const uint8_t *pixels = DibPixels(GlobalLock(block));
  const uint8_t *p = pixels + static_cast<std::size_t>(height - 1 - y) * DibStride(width) + 3 * x;
  const uint32_t rgb = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  GlobalUnlock(block);
  return rgb;
}

struct DepthCase {
  int depth;
  std::vector<uint32_t> values; // 3 x 2, top-down, in the bitmap's own format
  std::vector<RGBQUAD> palette;
  std::vector<uint32_t> expectedRgb; // top-down
};

TEST_F(CaptureClipboardImageTest, ConvertsEveryDepthIntoBottomUp24BitRowsAndLeavesTheClipboard) {
  const uint32_t white = 0xFFFFFF;
  const std::vector<DepthCase> cases = {
      {1, {1, 0, 1, 0, 1, 1}, {}, {white, 0, white, 0, white, white}},
      {8,
       {2, 0, 1, 3, 3, 0},
       {{30, 20, 10, 0}, {50, 100, 200, 0}, {128, 255, 0, 0}, {7, 7, 9, 0}},
       {0x00FF80, 0x0A141E, 0xC86432, 0x090707, 0x090707, 0x0A141E}},
      // 5-6-5 channels widened by repeating their top bits.
      {16,
       {0xF800, 0x07E0, 0x001F, 0x8410, 0x0000, 0xFFFF},
       {},
       {0xFF0000, 0x00FF00, 0x0000FF, 0x848284, 0, white}},
      {24,
       {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x010203},
       {},
       {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x010203}},
      // The fourth byte of a 32-bit pixel is not colour.
      {32,
       {0xAB112233, 0xFF445566, 0x00778899, 0x12AABBCC, 0xEEDDEEFF, 0x01010203},
       {},
       {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x010203}},
  };
  for (const DepthCase &c : cases) {
    SCOPED_TRACE("depth " + std::to_string(c.depth));
    Restart();
    HBITMAP source = StandinCreateBitmap(3, 2, c.depth, c.values, c.palette);
    ASSERT_NE(source, nullptr);
    StandinPutClipboardBitmap(source);
    StandinPutClipboardText("also here");

    int32_t width = 0, height = 0;
    HGLOBAL block = CaptureClipboardImage(&width, &height);

    ASSERT_NE(block, nullptr);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(GlobalSize(block), static_cast<SIZE_T>(DibBlockBytes(3, 2)));
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x)
        EXPECT_EQ(BlockPixel(block, 3, 2, x, y), c.expectedRgb[y * 3 + x]) << x << "," << y;
    EXPECT_EQ(Calls(), (CallList{"OpenClipboard", "GetClipboardData", "GetObjectA", "GetDC",
                                 "GetDIBits", "ReleaseDC", "CloseClipboard"}));
    EXPECT_TRUE(StandinMessageBoxes().empty());
    EXPECT_EQ(StandinClipboardOpenCount(), 1);
    ExpectNothingHeld();
    EXPECT_EQ(StandinLiveBlockCount(), 1);
    // Only read: the same bitmap with the same pixels, and the text beside it.
    EXPECT_EQ(StandinClipboardBitmap(), source);
    EXPECT_EQ(StandinBitmapValues(source), c.values);
    EXPECT_EQ(StandinClipboardFormats(), (std::vector<UINT>{CF_TEXT, CF_BITMAP}));
    EXPECT_EQ(StandinClipboardText(), "also here");
  }
}

TEST_F(CaptureClipboardImageTest, CapturesABitmapWiderThanTheTargetLimitInFull) {
  const int32_t width = 4501, height = 3;
  std::vector<uint32_t> values(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  StandinPutClipboardBitmap(StandinCreateBitmap(width, height, 24, values));

  int32_t gotWidth = 0, gotHeight = 0;
  HGLOBAL block = CaptureClipboardImage(&gotWidth, &gotHeight);

  ASSERT_NE(block, nullptr);
  EXPECT_EQ(gotWidth, width);
  EXPECT_EQ(gotHeight, height);
  int mismatches = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      mismatches += BlockPixel(block, width, height, x, y) != values[y * width + x] ? 1 : 0;
  EXPECT_EQ(mismatches, 0);
  ExpectNothingHeld();
}

struct CaptureFailure {
  const char *name;
  std::function<void()> arrange;
  const char *message;
  CallList calls;
};

const CallList kEmptyCalls = {"OpenClipboard", "GetClipboardData", "CloseClipboard", "MessageBoxA"};
const CallList kUnreadableCalls = {"OpenClipboard", "GetClipboardData", "GetObjectA",
                                   "CloseClipboard", "MessageBoxA"};

TEST_F(CaptureClipboardImageTest, EveryFailureGivesEverythingBackThenReportsOnce) {
  const std::vector<CaptureFailure> failures = {
      {"nothing on the clipboard", [] {}, "Clipboard empty", kEmptyCalls},
      {"text only", [] { StandinPutClipboardText("words"); }, "Clipboard empty", kEmptyCalls},
      {"held open by another program",
       [] {
         StandinPutClipboardBitmap(StandinCreateBitmap(2, 2, 24));
         StandinHoldClipboardOpen(true);
       },
       "Clipboard empty", kEmptyCalls},
      {"opening fails",
       [] {
         StandinPutClipboardBitmap(StandinCreateBitmap(2, 2, 24));
         StandinFailNextOpenClipboard();
       },
       "Clipboard empty", kEmptyCalls},
      {"record unreadable",
       [] {
         StandinPutClipboardBitmap(StandinCreateBitmap(2, 2, 24));
         StandinFailNextGetObject();
       },
       "Clipboard error", kUnreadableCalls},
      {"width 0", [] { StandinPutClipboardBitmap(StandinCreateBitmap(0, 5, 24)); },
       "Clipboard error", kUnreadableCalls},
      {"height -2", [] { StandinPutClipboardBitmap(StandinCreateBitmap(5, -2, 32)); },
       "Clipboard error", kUnreadableCalls},
      {"too large for a block",
       [] { StandinPutClipboardBitmap(StandinCreateBitmap(100000, 100000, 32)); },
       "Clipboard error",
       {"OpenClipboard", "GetClipboardData", "GetObjectA", "GetDC", "ReleaseDC", "CloseClipboard",
        "MessageBoxA"}},
      {"memory refuses the block",
       [] {
         StandinPutClipboardBitmap(StandinCreateBitmap(4, 4, 24));
         StandinFailNextGlobalReAlloc();
       },
       "Clipboard error",
       // The one GlobalFree is AllocateDib's own, of its header-sized first block.
       {"OpenClipboard", "GetClipboardData", "GetObjectA", "GetDC", "GlobalFree", "ReleaseDC",
        "CloseClipboard", "MessageBoxA"}},
      {"GetDIBits copies no rows",
       [] {
         StandinPutClipboardBitmap(StandinCreateBitmap(4, 4, 24));
         StandinFailNextGetDIBits();
       },
       "Clipboard error",
       {"OpenClipboard", "GetClipboardData", "GetObjectA", "GetDC", "GetDIBits", "GlobalFree",
        "ReleaseDC", "CloseClipboard", "MessageBoxA"}},
  };
  for (const CaptureFailure &f : failures) {
    SCOPED_TRACE(f.name);
    Restart();
    f.arrange();
    const std::vector<UINT> formatsBefore = StandinClipboardFormats();
    const HBITMAP bitmapBefore = StandinClipboardBitmap();
    const std::string textBefore = StandinClipboardText();

    int32_t width = 0, height = 0;
    EXPECT_EQ(CaptureClipboardImage(&width, &height), nullptr);

    ASSERT_EQ(StandinMessageBoxes().size(), 1u);
    EXPECT_EQ(StandinMessageBoxes()[0].text, Report(f.message));
    EXPECT_EQ(Calls(), f.calls);
    // By the time the report is up, the clipboard is free and nothing else is held.
    ASSERT_EQ(heldDuringReports.size(), 1u);
    EXPECT_FALSE(heldDuringReports[0].clipboardOpen);
    EXPECT_EQ(heldDuringReports[0].liveDcs, 0);
    EXPECT_EQ(heldDuringReports[0].lockedBlocks, 0);
    EXPECT_EQ(heldDuringReports[0].liveBlocks, 0);
    ExpectNothingHeld();
    EXPECT_EQ(StandinLiveBlockCount(), 0);
    // The clipboard's contents are untouched.
    EXPECT_EQ(StandinClipboardFormats(), formatsBefore);
    EXPECT_EQ(StandinClipboardBitmap(), bitmapBefore);
    EXPECT_EQ(StandinClipboardText(), textBefore);
    if (bitmapBefore != nullptr) {
      EXPECT_TRUE(StandinDescribeBitmap(bitmapBefore).exists);
    }
  }
}

TEST_F(CaptureClipboardImageTest, AnotherProgramsHoldIsNotClosedByCapture) {
  StandinPutClipboardBitmap(StandinCreateBitmap(2, 2, 24));
  StandinHoldClipboardOpen(true);
  int32_t width = 0, height = 0;
  EXPECT_EQ(CaptureClipboardImage(&width, &height), nullptr);
  EXPECT_EQ(StandinClipboardOpenCount(), 0);
  EXPECT_EQ(StandinClipboardCloseCount(), 0);
  // Once the other program lets go, the bitmap is there to capture.
  StandinHoldClipboardOpen(false);
  EXPECT_NE(CaptureClipboardImage(&width, &height), nullptr);
  EXPECT_EQ(width, 2);
}

} // namespace
