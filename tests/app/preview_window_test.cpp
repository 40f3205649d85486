#include "app/preview_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "app_test_support.h"
#include "image/dib.h"
#include "standin/fault_control.h"
#include "standin/gdi_control.h"
#include "standin/memory_control.h"
#include "standin/trace.h"
#include "standin/window_control.h"

namespace {

constexpr uint32_t kBlack = 0x000000;

class PreviewWindowTest : public AppTest {
protected:
  // A registered class and a created, still hidden window.
  HWND NewWindow() {
    RegisterPreviewClass(kInstance);
    HWND window = CreatePreviewWindow(kInstance);
    // EXPECT rather than ASSERT, because a fatal assertion can stand only in a function that
    // returns void.
    EXPECT_NE(window, nullptr);
    return window;
  }

  // Sets what the next WM_PAINT draws; the test still has to bring about that paint.
  void ShowImage(int32_t width, int32_t height) {
    SetPreviewImage(PatternBlock(width, height), width, height);
  }

  // The reference points into the list behind StandinWindows, so do not hold it while another
  // window is created. A failed lookup records a failure and returns a static empty record, which
  // keeps the reference valid.
  const StandinWindow &Record(HWND window) {
    for (const StandinWindow &record : StandinWindows())
      if (record.handle == window)
        return record;
    ADD_FAILURE() << "no such window";
    static const StandinWindow none{};
    return none;
  }

  // True when the quit message is waiting, with parameter 0.
  bool QuitWithZeroQueued() {
    // The filter lets through WM_QUIT alone, so other messages still queued do not hide it.
    // PM_REMOVE takes the message out, so ask once per expected quit.
    MSG message;
    return PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) &&
           message.message == WM_QUIT && message.wParam == 0;
  }
};

TEST_F(PreviewWindowTest, RegistersTheClassWithItsIconCursorAndBlackBrush) {
  RegisterPreviewClass(kInstance);

  ASSERT_EQ(StandinRegisteredClasses().size(), 1u);
  const StandinWindowClass &registered = StandinRegisteredClasses()[0];
  EXPECT_EQ(registered.className, "gvMain");
  const WNDCLASSA &fields = registered.fields;
  EXPECT_EQ(fields.style, 0x0803u);
  EXPECT_EQ(fields.lpfnWndProc, &PreviewWindowProc);
  EXPECT_EQ(fields.cbClsExtra, 0);
  EXPECT_EQ(fields.cbWndExtra, 0);
  EXPECT_EQ(fields.hInstance, kInstance);
  EXPECT_EQ(fields.hbrBackground, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(fields.lpszMenuName, nullptr);

  ASSERT_EQ(StandinIconRequests().size(), 1u);
  EXPECT_EQ(StandinIconRequests()[0].instance, kInstance);
  EXPECT_EQ(StandinIconRequests()[0].name, "GVICON");
  EXPECT_EQ(fields.hIcon, StandinIconRequests()[0].result);
  ASSERT_EQ(StandinCursorRequests().size(), 1u);
  // A predefined system cursor is loaded with a null instance, while the icon comes from the
  // program's own resources.
  EXPECT_EQ(StandinCursorRequests()[0].instance, nullptr);
  EXPECT_EQ(StandinCursorRequests()[0].name, "#32512"); // IDC_ARROW
  EXPECT_EQ(fields.hCursor, StandinCursorRequests()[0].result);
}

TEST_F(PreviewWindowTest, CreatesAHiddenBorderlessPopupOverTheDesktopRectangle) {
  // A desktop that does not start at (0, 0), so position and size cannot be mixed up.
  StandinSetDesktopRect(RECT{-1280, -200, 1920, 1080});
  HWND window = NewWindow();

  const StandinWindow &record = Record(window);
  EXPECT_EQ(record.className, "gvMain");
  EXPECT_EQ(record.title, "");
  EXPECT_EQ(record.style, WS_POPUP);
  EXPECT_EQ(record.exStyle, 0u);
  EXPECT_EQ(record.x, -1280);
  EXPECT_EQ(record.y, -200);
  // The size is the difference of the edges: 1920 - (-1280) = 3200 and 1080 - (-200) = 1280.
  // Passing right and bottom through as a size would give 1920 and 1080.
  EXPECT_EQ(record.width, 3200);
  EXPECT_EQ(record.height, 1280);
  EXPECT_EQ(record.parent, nullptr);
  EXPECT_EQ(record.menu, nullptr);
  EXPECT_EQ(record.instance, kInstance);
  EXPECT_EQ(record.param, nullptr);
  EXPECT_FALSE(record.visible);
  EXPECT_FALSE(record.destroyed);
}

TEST_F(PreviewWindowTest, CreationFailsWithoutTheClassOrWhenTheSystemRefuses) {
  EXPECT_EQ(CreatePreviewWindow(kInstance), nullptr) << "no class registered";
  RegisterPreviewClass(kInstance);
  // The count starts here, so the creation below is call 1, although a registration and a creation
  // were made before.
  StandinFailNthCall(1);
  EXPECT_EQ(CreatePreviewWindow(kInstance), nullptr);
  ASSERT_EQ(StandinFaults().size(), 1u);
  EXPECT_EQ(StandinFaults()[0].call, StandinCall::CreateWindowExA);
  // The fault hits a single call and leaves the class registered, so a further attempt succeeds.
  EXPECT_NE(CreatePreviewWindow(kInstance), nullptr);
}

TEST_F(PreviewWindowTest, AKeyACharacterOrALeftClickDestroysTheWindowAndQuitsWithZero) {
  for (UINT message : {WM_KEYDOWN, WM_CHAR, WM_LBUTTONDOWN}) {
    // The window of the previous message is destroyed and the record of default calls has grown,
    // so each message starts afresh.
    ResetEverything();
    HWND window = NewWindow();
    ShowWindow(window, SW_SHOWNORMAL);

    // Called directly, without a message loop, so the quit message stays in the queue for the
    // check below.
    EXPECT_EQ(PreviewWindowProc(window, message, 'Q', 0x00100001), 0);

    EXPECT_TRUE(Record(window).destroyed) << message;
    // Showing and destroying the window may send other messages to the default handling, so the
    // count covers just the message under test.
    EXPECT_EQ(std::count_if(StandinDefWindowProcCalls().begin(), StandinDefWindowProcCalls().end(),
                            [&](const MSG &passed) { return passed.message == message; }),
              0)
        << message;
    EXPECT_TRUE(QuitWithZeroQueued()) << message;
  }
}

TEST_F(PreviewWindowTest, OtherInputGetsTheDefaultHandlingAndLeavesTheWindowOpen) {
  HWND window = NewWindow();
  ShowWindow(window, SW_SHOWNORMAL);
  // All of these go to the same window without a reset, so it has to survive the whole series.
  // WM_SYSKEYDOWN is among them: keys pressed with Alt keep their system meaning and do not close
  // the preview.
  for (UINT message : {WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_SYSKEYDOWN,
                       WM_KEYUP, WM_LBUTTONUP}) {
    PreviewWindowProc(window, message, 0x1234, 0x00560078);

    ASSERT_FALSE(StandinDefWindowProcCalls().empty());
    // The distinct wParam and lParam values show that the arguments are handed on unchanged and
    // not swapped.
    const MSG &passed = StandinDefWindowProcCalls().back();
    EXPECT_EQ(passed.hwnd, window);
    EXPECT_EQ(passed.message, message);
    EXPECT_EQ(passed.wParam, 0x1234u);
    EXPECT_EQ(passed.lParam, 0x00560078);
    EXPECT_FALSE(Record(window).destroyed) << message;
  }
  EXPECT_FALSE(QuitWithZeroQueued());
}

TEST_F(PreviewWindowTest, PaintBlackensTheUpdateRectangleThenDrawsTheWholeImage) {
  HWND window = NewWindow();
  ShowWindow(window, SW_SHOWNORMAL);
  // This clears the update region left by showing the window. Without it the next paint would
  // cover the full client area and the strip could not be told apart.
  UpdateWindow(window); // the first, full paint, before any image is set
  ShowImage(801, 601);
  StandinClearTrace();
  // Uncovering a strip at the top left repaints that strip and the whole image.
  StandinUncoverWindow(window, RECT{0, 0, 300, 100});

  EXPECT_EQ(PreviewWindowProc(window, WM_PAINT, 0, 0), 0);

  // The image is drawn through a DC from GetDC after EndPaint. The DC of BeginPaint is clipped to
  // the update region, so drawing there would leave out the part of the image outside the strip.
  EXPECT_EQ(
      TraceOf({"BeginPaint", "FillRect", "EndPaint", "GetDC", "SetDIBitsToDevice", "ReleaseDC"}),
      (std::vector<std::string>{"BeginPaint", "FillRect", "EndPaint", "GetDC", "SetDIBitsToDevice",
                                "ReleaseDC"}));
  ASSERT_FALSE(StandinFills().empty());
  // The first paint filled as well, so the last fill is the one that belongs to the strip.
  const StandinFill &fill = StandinFills().back();
  EXPECT_EQ(fill.dc, StandinLastPaintDC());
  EXPECT_EQ(fill.rect.left, 0);
  EXPECT_EQ(fill.rect.top, 0);
  EXPECT_EQ(fill.rect.right, 300);
  EXPECT_EQ(fill.rect.bottom, 100);
  EXPECT_EQ(fill.brush, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_FALSE(Record(window).invalid);

  // The image lies across the strip's edge and is drawn whole, inside and outside the strip.
  HBITMAP surface = StandinWindowSurface(window);
  // The strip ends at x = 300 and y = 100, and the image starts at (112, 84). The first two points
  // lie inside the strip; the last two lie outside and can have got the image from this paint
  // alone.
  EXPECT_EQ(StandinBitmapPixel(surface, 111, 84), kBlack);
  EXPECT_EQ(StandinBitmapPixel(surface, 112, 84), PatternRgb(0, 0));
  EXPECT_EQ(StandinBitmapPixel(surface, 112 + 800, 84 + 600), PatternRgb(800, 600));
  EXPECT_EQ(StandinBitmapPixel(surface, 500, 300), PatternRgb(500 - 112, 300 - 84));
  // Nothing is held once the paint is over.
  EXPECT_EQ(StandinLockedBlockCount(), 0);
  EXPECT_EQ(StandinLiveDcCount(), 0);
}

TEST_F(PreviewWindowTest, TheFirstPaintLeavesBlackBordersAroundTheCentredImage) {
  HWND window = NewWindow();
  ShowImage(801, 601);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);

  // 112 black columns on the left and 111 on the right; 84 black rows above and 83 below.
  HBITMAP surface = StandinWindowSurface(window);
  // Rows 83 and 685 touch the image, which covers 84 to 84 + 601 - 1 = 684; columns 111 and 913 do
  // the same for 112 to 912. The other values are the edges of the screen.
  for (int32_t y : {0, 83, 685, 767})
    EXPECT_EQ(StandinBitmapPixel(surface, 500, y), kBlack) << y;
  for (int32_t x : {0, 111, 913, 1023})
    EXPECT_EQ(StandinBitmapPixel(surface, x, 400), kBlack) << x;
  EXPECT_EQ(StandinBitmapPixel(surface, 112, 84), PatternRgb(0, 0));
  EXPECT_EQ(StandinBitmapPixel(surface, 912, 684), PatternRgb(800, 600));
}

// The last two fields are the expected position of the image's top left corner in the client area.
struct CentringCase {
  int32_t clientWidth, clientHeight, imageWidth, imageHeight;
  int x, y;
};

TEST_F(PreviewWindowTest, DrawCenteredHalvesEachSideOnItsOwnAndClampsAtZero) {
  // Each offset is client / 2 - image / 2 in whole numbers, and never below 0. For 3 x 5 in 1024 x
  // 768 that is 512 - 1 = 511 and 384 - 2 = 382. For 2000 x 100 it is 512 - 1000, clamped to 0,
  // and 384 - 50 = 334, so one side may be clamped while the other is centred.
  const CentringCase cases[] = {
      // 512 - 400 and 384 - 300; halving the differences would give 111 and 83.
      {1024, 768, 801, 601, 112, 84}, {1024, 768, 3, 5, 511, 382},
      {1023, 767, 800, 600, 111, 83}, {1023, 767, 801, 601, 111, 83},
      {1024, 768, 1024, 768, 0, 0},   {1024, 768, 1, 1, 512, 384},
      {1024, 768, 2000, 100, 0, 334}, {1024, 768, 100, 4000, 462, 0},
      {1024, 768, 4000, 4000, 0, 0},
  };
  for (const CentringCase &c : cases) {
    ResetEverything();
    // The window takes over the desktop's size and has no border, so this sets the client area
    // too.
    StandinSetDesktopRect(RECT{0, 0, c.clientWidth, c.clientHeight});
    HWND window = NewWindow();
    HGLOBAL block = PatternBlock(c.imageWidth, c.imageHeight);
    StandinClearTrace();

    DrawCentered(window, block, c.imageWidth, c.imageHeight);

    ASSERT_EQ(StandinDibDraws().size(), 1u);
    const StandinDibDraw &draw = StandinDibDraws()[0];
    EXPECT_EQ(draw.x, c.x) << c.imageWidth << " in " << c.clientWidth;
    EXPECT_EQ(draw.y, c.y) << c.imageHeight << " in " << c.clientHeight;
    EXPECT_EQ(draw.window, window);
    EXPECT_FALSE(draw.memoryDc);
    EXPECT_EQ(draw.width, static_cast<DWORD>(c.imageWidth));
    EXPECT_EQ(draw.height, static_cast<DWORD>(c.imageHeight));
    EXPECT_EQ(draw.xSrc, 0);
    EXPECT_EQ(draw.ySrc, 0);
    // Start scan 0 with a line count equal to the full height hands over the whole image in one
    // call.
    EXPECT_EQ(draw.startScan, 0u);
    EXPECT_EQ(draw.lines, static_cast<UINT>(c.imageHeight));
    EXPECT_EQ(draw.header.biSize, 108u);
    EXPECT_EQ(draw.header.biWidth, c.imageWidth);
    EXPECT_EQ(draw.header.biHeight, c.imageHeight);
    // The pixel rows start right behind the block's header, and the block is unlocked again.
    void *locked = GlobalLock(block);
    // The address was recorded while DrawCentered held its own lock, so this comparison relies on
    // the block not moving between the two locks.
    EXPECT_EQ(draw.bits, DibPixels(locked));
    GlobalUnlock(block);
    EXPECT_EQ(StandinLockedBlockCount(), 0);
    EXPECT_EQ(TraceOf({"GetDC", "SetDIBitsToDevice", "ReleaseDC"}),
              (std::vector<std::string>{"GetDC", "SetDIBitsToDevice", "ReleaseDC"}));
    EXPECT_EQ(StandinLiveDcCount(), 0);
  }
}

TEST_F(PreviewWindowTest, AnImageLargerThanTheScreenShowsItsTopLeftCorner) {
  HWND window = NewWindow();
  ShowImage(1500, 900);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);

  HBITMAP surface = StandinWindowSurface(window);
  // Centring would start at 512 - 750 and 384 - 450, both negative. Clamped to 0, the image keeps
  // its corner in view and is cut off at the right and bottom.
  EXPECT_EQ(StandinBitmapPixel(surface, 0, 0), PatternRgb(0, 0));
  EXPECT_EQ(StandinBitmapPixel(surface, 1023, 767), PatternRgb(1023, 767));
}

TEST_F(PreviewWindowTest, RunShowsAndPaintsFirstThenWaitsForInputUntilAKey) {
  HWND window = NewWindow();
  ShowImage(40, 30);
  int waits = 0;
  // Runs each time the queue is empty, so the number of calls also shows that the loop went back
  // to waiting after input it ignores.
  StandinOnWaitMessage([&] {
    ++waits;
    // What the user does while the picture is on screen, one action per wait.
    switch (waits) {
    case 1:
      EXPECT_TRUE(Record(window).visible);
      EXPECT_EQ(StandinBitmapPixel(StandinWindowSurface(window), 512 - 20, 384 - 15),
                PatternRgb(0, 0));
      PostMessageA(window, WM_MOUSEMOVE, 0, 0x00100010);
      break;
    case 2:
      PostMessageA(window, WM_RBUTTONDOWN, 0, 0);
      PostMessageA(window, WM_MBUTTONDOWN, 0, 0);
      break;
    case 3:
      StandinUncoverWindow(window, RECT{10, 20, 30, 40});
      break;
    default:
      PostMessageA(window, WM_KEYDOWN, 'A', 0);
      break;
    }
  });
  // Drops the entries from creating the window, so the trace below starts with RunPreview's own
  // calls.
  StandinClearTrace();

  EXPECT_EQ(RunPreview(window), 0);

  EXPECT_EQ(waits, 4);
  EXPECT_TRUE(Record(window).destroyed);
  // The window is shown normally and painted before the loop looks at the queue; the uncovered
  // area is repainted by the loop; only the key ends it.
  EXPECT_EQ(TraceOf({"ShowWindow", "UpdateWindow", "WindowProc WM_PAINT", "WaitMessage",
                     "WindowProc WM_KEYDOWN", "DestroyWindow", "PostQuitMessage"}),
            (std::vector<std::string>{"ShowWindow 1", "UpdateWindow", "WindowProc WM_PAINT",
                                      "WaitMessage", "WaitMessage", "WaitMessage",
                                      "WindowProc WM_PAINT", "WaitMessage", "WindowProc WM_KEYDOWN",
                                      "DestroyWindow", "PostQuitMessage 0"}));
  ASSERT_FALSE(StandinFills().empty());
  EXPECT_EQ(StandinFills().back().rect.left, 10);
  EXPECT_EQ(StandinFills().back().rect.bottom, 40);
}

TEST_F(PreviewWindowTest, RunEndsOnALeftClickAndOnAKeyWithoutACharacter) {
  // Key 0 stands for the left click. F1 and the left arrow produce no WM_CHAR, so WM_KEYDOWN has
  // to close the window by itself.
  for (WPARAM key : {WPARAM{0}, WPARAM{0x70} /* F1 */, WPARAM{0x25} /* left arrow */}) {
    ResetEverything();
    HWND window = NewWindow();
    ShowImage(2, 2);
    StandinOnWaitMessage([&] {
      if (key == 0)
        PostMessageA(window, WM_LBUTTONDOWN, 0, 0x00050005);
      else
        PostMessageA(window, WM_KEYDOWN, key, 0);
    });

    EXPECT_EQ(RunPreview(window), 0);
    EXPECT_TRUE(Record(window).destroyed) << key;
  }
}

TEST_F(PreviewWindowTest, RunReturnsTheQuitMessagesParameter) {
  HWND window = NewWindow();
  ShowImage(2, 2);
  // The quit comes without any key or click, and 7 differs from the window's own 0, so the result
  // must be the parameter of WM_QUIT.
  StandinOnWaitMessage([] { PostQuitMessage(7); });
  EXPECT_EQ(RunPreview(window), 7);
}

} // namespace
