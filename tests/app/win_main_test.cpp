/*
 * Runs the whole program through WinMain and checks what it leaves behind: reports, clipboard,
 * preview image, windows and call trace. A run takes the named mutex, registers the class,
 * captures the clipboard's bitmap, reads and parses the command line, resamples, and then
 * publishes, previews or does both. The tests change the world between these steps through
 * callbacks for reading the command line, showing a message box and waiting for input. Those
 * callbacks run inside WinMain, so a second start can be nested in the first. The exit code is 0
 * in every run here, so failures show in the reports and the state instead.
 */
#include "app/win_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/preview_window.h"
#include "app_test_support.h"
#include "image/dib.h"
#include "standin/clipboard_control.h"
#include "standin/fault_control.h"
#include "standin/gdi_control.h"
#include "standin/memory_control.h"
#include "standin/messagebox_control.h"
#include "standin/process_control.h"
#include "standin/trace.h"
#include "standin/window_control.h"

namespace {

// The trace of a run that the guard stops consists of this one entry.
const std::string kMutexEntry = "CreateMutexA GlimvarAlreadyOpen";

class WinMainTest : public AppTest {
protected:
  // The reset has to come first, as it would remove the key press. With no input set, a preview
  // would make WaitMessage abort the test.
  void SetUp() override {
    AppTest::SetUp();
    PressAKeyWhenWaiting();
  }

  static int Run(const std::string &commandLine) { return RunProgram(commandLine); }
};

// Whatever keeps the guard from being taken ends the run before anything else is done: a second
// copy, but also a name held by an object of another kind, which would otherwise switch the guard
// off and let every copy run.
TEST_F(WinMainTest, EndsSilentlyBeforeTouchingAnythingWhenTheGuardIsNotOurs) {
  // The arrangements are stored as functions because they must run after the reset inside the
  // loop.
  const struct {
    const char *what;
    std::function<void()> arrange;
  } cases[] = {
      {"another copy holds the mutex", [] { StandinCreateMutexElsewhere("GlimvarAlreadyOpen"); }},
      {"an event holds the name", [] { StandinCreateEventElsewhere("GlimvarAlreadyOpen"); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // This also drops the key press from SetUp, so a preview opened here by mistake would abort in
    // WaitMessage.
    ResetEverything();
    // With a picture and a valid command in place, the guard is the one thing that can stop this
    // run.
    HBITMAP picture = PutPicture(80, 60);
    c.arrange();

    EXPECT_EQ(Run("glimvar.exe x40+"), 0);

    // Comparing the whole trace also rules out traced calls that the checks below do not name.
    EXPECT_EQ(StandinTraceLog(), std::vector<std::string>{kMutexEntry});
    EXPECT_TRUE(StandinMessageBoxes().empty());
    EXPECT_TRUE(StandinRegisteredClasses().empty());
    EXPECT_TRUE(StandinWindows().empty());
    EXPECT_EQ(StandinClipboardBitmap(), picture);
    EXPECT_EQ(StandinClipboardOpenCount(), 0);
    EXPECT_EQ(StandinLiveBlockCount(), 0);
    EXPECT_EQ(CurrentPreviewImage().block, nullptr);
  }
}

TEST_F(WinMainTest, TakesTheNamedMutexOwned) {
  PutPicture(80, 60);

  EXPECT_EQ(Run("glimvar.exe x40"), 0);

  ASSERT_EQ(StandinMutexRequests().size(), 1u);
  const StandinMutexRequest &request = StandinMutexRequests()[0];
  EXPECT_FALSE(request.securityAttributes);
  EXPECT_EQ(request.initialOwner, TRUE);
  EXPECT_EQ(request.name, "GlimvarAlreadyOpen");
  EXPECT_NE(request.result, nullptr);
  EXPECT_TRUE(StandinMessageBoxes().empty());
  // The run went past the guard and did its work, so taking the mutex for the first time does not
  // stop it.
  EXPECT_EQ(StandinDescribeBitmap(StandinClipboardBitmap()).width, 40);
}

// While glimvar resamples, the user copies something else: publishing over it would destroy the
// newer copy, so the run reports and ends, and shows no preview either.
TEST_F(WinMainTest, ACopyMadeWhileTheImageIsResampledIsKept) {
  // Both commands publish; the second would also open a preview, which must not follow the report.
  for (const char *command : {"glimvar.exe x40", "glimvar.exe x40+"}) {
    SCOPED_TRACE(command);
    ResetEverything();
    PressAKeyWhenWaiting();
    PutPicture(80, 60);
    // The command line is read after capture has closed the clipboard, before resampling.
    StandinOnGetCommandLine([] {
      // Clearing first leaves the new text as the sole content, so a bitmap found afterwards could
      // have come from the run alone.
      StandinClearClipboard();
      StandinPutClipboardText("NEWER");
    });

    EXPECT_EQ(Run(command), 0);

    EXPECT_EQ(ReportedMessages(), std::vector<std::string>{"Clipboard error"});
    EXPECT_EQ(StandinClipboardFormats(), std::vector<UINT>{CF_TEXT});
    EXPECT_EQ(StandinClipboardText(), "NEWER");
    // A run that emptied the clipboard and then gave up would already have lost the newer copy.
    EXPECT_EQ(TraceIndex("EmptyClipboard"), -1);
    EXPECT_TRUE(StandinWindows().empty());
    EXPECT_FALSE(StandinClipboardIsOpen());
    EXPECT_EQ(StandinLiveDcCount(), 0);
  }
}

// What the clipboard must hold after the run. AsBefore compares the formats and the bitmap handle
// with those noted just before the run.
enum class ClipboardAfter {
  AsBefore,
  Emptied, // publish emptied it, then setting the bitmap failed
  Result,  // the published result
};

// One run that fails at a chosen stage. The arrangement is carried out after the reset, and the
// reports must match in number, text and order.
struct FailingRun {
  const char *what;
  std::function<void()> arrange;
  std::string commandLine;
  std::vector<std::string> reports;
  bool resampled; // the display state holds the 40 x 30 result
  ClipboardAfter clipboard;
};

TEST_F(WinMainTest, EachFailingStageEndsTheRunWithExactlyItsReports) {
  // The cases follow the order of the stages. A faulty command with no bitmap still reports the
  // empty clipboard, because capture comes before parsing. For "abc,4001+" both numbers are
  // examined, hence two reports. With "x4000" the number itself is within the limit, but a 600 x
  // 800 picture would become 800 * 4000 / 600 = 5333 high.
  const FailingRun runs[] = {
      {"text only on the clipboard",
       [] { StandinPutClipboardText("hello"); },
       "glimvar.exe x40",
       {"Clipboard empty"},
       false,
       ClipboardAfter::AsBefore},
      {"no bitmap, whatever the command",
       [] { StandinPutClipboardText("hello"); },
       "glimvar.exe abc,def",
       {"Clipboard empty"},
       false,
       ClipboardAfter::AsBefore},
      {"no bitmap and no argument",
       [] {},
       "glimvar.exe",
       {"Clipboard empty"},
       false,
       ClipboardAfter::AsBefore},
      {"clipboard held by another program",
       [] {
         // The picture is there but capture cannot open the clipboard, and the report is the same
         // as for a clipboard without an image.
         PutPicture(80, 60);
         StandinHoldClipboardOpen(true);
       },
       "glimvar.exe x40",
       {"Clipboard empty"},
       false,
       ClipboardAfter::AsBefore},
      {"the clipboard's DIB is shorter than its header says",
       [] {
         // A bare 40-byte header. For 80 x 60 at 24 bits, a row takes 80 * 3 = 240 bytes, so 240 *
         // 60 = 14400 pixel bytes are missing.
         std::vector<uint8_t> dib(40, 0);
         const int32_t size[] = {40, 80, 60}; // header size, width, height
         std::memcpy(dib.data(), size, sizeof size);
         // Planes and bit count are 16-bit little-endian fields at offsets 12 and 14, so setting
         // the low byte is enough.
         dib[12] = 1;  // planes
         dib[14] = 24; // bits per pixel, and no pixel bytes follow
         // The bitmap given beside the DIB is complete, so the error has to come from the DIB's
         // own length.
         StandinPutClipboardDib(CF_DIB, dib, PatternBitmap(80, 60));
       },
       "glimvar.exe x40",
       {"Clipboard error"},
       false,
       ClipboardAfter::AsBefore},
      {"an image is listed but no bitmap can be had",
       [] { StandinPutClipboardBitmap(nullptr); },
       "glimvar.exe x40",
       {"Clipboard error"},
       false,
       ClipboardAfter::AsBefore},
      {"no argument",
       [] { PutPicture(80, 60); },
       "glimvar.exe",
       {"Bad resize command"},
       false,
       ClipboardAfter::AsBefore},
      {"blanks only after the name",
       [] { PutPicture(80, 60); },
       "glimvar.exe  \t  ",
       {"Bad resize command"},
       false,
       ClipboardAfter::AsBefore},
      {"two faulty numbers, two reports",
       [] { PutPicture(80, 60); },
       "glimvar.exe abc,4001+",
       {"Bad resize command", "Too big (max=4000)"},
       false,
       ClipboardAfter::AsBefore},
      {"target too big",
       [] { PutPicture(600, 800); },
       "glimvar.exe x4000",
       {"Too big"},
       false,
       ClipboardAfter::AsBefore},
      // Past resampling: the display state is written before publishing.
      {"another program holds the clipboard when publishing",
       [] {
         PutPicture(80, 60);
         // The command line is read after capture has closed the clipboard, so capture succeeds
         // and the opening for publishing fails.
         StandinOnGetCommandLine([] { StandinHoldClipboardOpen(true); });
       },
       "glimvar.exe x40+",
       {"Clipboard error"},
       true,
       ClipboardAfter::AsBefore},
      {"the clipboard refuses the bitmap",
       [] {
         PutPicture(80, 60);
         // Publishing empties the clipboard before it sets the bitmap, so this failure leaves it
         // with no formats at all.
         StandinFailEveryCall(StandinCall::SetClipboardData);
       },
       "glimvar.exe x40+",
       {"Clipboard error"},
       true,
       ClipboardAfter::Emptied},
      {"the preview window cannot be created after publishing",
       [] {
         PutPicture(80, 60);
         // The window is created after publishing, so the result is already on the clipboard and
         // stays there.
         StandinFailEveryCall(StandinCall::CreateWindowExA);
       },
       "glimvar.exe x40+",
       {"Window creation error"},
       true,
       ClipboardAfter::Result},
  };
  for (const FailingRun &run : runs) {
    ResetEverything();
    PressAKeyWhenWaiting();
    run.arrange();
    // Noted after the arrangement, since that is the state the run itself must keep.
    const std::vector<UINT> formatsBefore = StandinClipboardFormats();
    const HBITMAP bitmapBefore = StandinClipboardBitmap();

    EXPECT_EQ(Run(run.commandLine), 0) << run.what;

    EXPECT_EQ(ReportedMessages(), run.reports) << run.what;
    EXPECT_FALSE(AnyWindowAlive()) << run.what;
    EXPECT_EQ(TraceIndex("WaitMessage"), -1) << run.what << ": a preview ran";
    const PreviewImage shown = CurrentPreviewImage();
    // The preview image tells how far the run came: without a block it ended before resampling was
    // done.
    EXPECT_EQ(shown.block != nullptr, run.resampled) << run.what;
    if (run.resampled) {
      // A width of 40 from 80 x 60 gives a height of 60 * 40 / 80 = 30.
      EXPECT_EQ(shown.width, 40) << run.what;
      EXPECT_EQ(shown.height, 30) << run.what;
    } else {
      EXPECT_EQ(shown.width, 0) << run.what;
      EXPECT_EQ(shown.height, 0) << run.what;
    }
    switch (run.clipboard) {
    case ClipboardAfter::AsBefore:
      EXPECT_EQ(StandinClipboardFormats(), formatsBefore) << run.what;
      EXPECT_EQ(StandinClipboardBitmap(), bitmapBefore) << run.what;
      break;
    case ClipboardAfter::Emptied:
      EXPECT_TRUE(StandinClipboardFormats().empty()) << run.what;
      break;
    case ClipboardAfter::Result:
      ASSERT_EQ(StandinClipboardFormats(), std::vector<UINT>{CF_BITMAP}) << run.what;
      // Fatal, because the comparison below reads the pixels through this block.
      ASSERT_NE(shown.block, nullptr) << run.what;
      EXPECT_EQ(StandinBitmapRows24(StandinClipboardBitmap()),
                PixelBytes(shown.block, shown.width, shown.height))
          << run.what;
      break;
    }
    // These hold whatever stage failed: the clipboard is closed, the blocks are unlocked and the
    // device contexts are given back.
    EXPECT_FALSE(StandinClipboardIsOpen()) << run.what;
    EXPECT_EQ(StandinLockedBlockCount(), 0) << run.what;
    EXPECT_EQ(StandinLiveDcCount(), 0) << run.what;
  }
}

TEST_F(WinMainTest, ClipboardOnlyReplacesTheImageAndCreatesNoWindow) {
  PutPicture(800, 600);
  // A second format beside the picture. Publishing empties the whole clipboard, so the text must
  // be gone afterwards and CF_BITMAP alone remain.
  StandinPutClipboardText("old text");

  EXPECT_EQ(Run("glimvar.exe x600"), 0);

  EXPECT_TRUE(StandinMessageBoxes().empty());
  // The class is registered in every run, the window only for a preview.
  ASSERT_EQ(StandinRegisteredClasses().size(), 1u);
  EXPECT_EQ(StandinRegisteredClasses()[0].className, "gvMain");
  EXPECT_TRUE(StandinWindows().empty());
  EXPECT_EQ(TraceIndex("CreateWindowExA gvMain"), -1);

  EXPECT_EQ(StandinClipboardFormats(), std::vector<UINT>{CF_BITMAP});
  HBITMAP published = StandinClipboardBitmap();
  EXPECT_EQ(StandinDescribeBitmap(published).width, 600);
  // The height follows the picture's proportions: 600 * 600 / 800 = 450.
  EXPECT_EQ(StandinDescribeBitmap(published).height, 450);
  // What went to the clipboard is the result that the preview would show.
  const PreviewImage shown = CurrentPreviewImage();
  ASSERT_NE(shown.block, nullptr);
  EXPECT_EQ(shown.width, 600);
  EXPECT_EQ(shown.height, 450);
  EXPECT_EQ(StandinBitmapRows24(published), PixelBytes(shown.block, shown.width, shown.height));
  EXPECT_EQ(StandinLockedBlockCount(), 0);
  EXPECT_EQ(StandinLiveDcCount(), 0);
}

TEST_F(WinMainTest, ScreenOnlyShowsTheResultAndLeavesTheClipboardAsItWas) {
  HBITMAP picture = PutPicture(200, 100);
  StandinPutClipboardText("kept");
  // The pixels are kept as well as the handle, because the same bitmap could have been drawn into.
  const std::vector<uint32_t> pixelsBefore = StandinBitmapValues(picture);
  // The checks in the callback run only if the program waits for input. Without this flag, a run
  // that never showed a preview would skip them unnoticed.
  bool shown = false;
  StandinOnWaitMessage([&] {
    HWND window = StandinLastWindow();
    HBITMAP surface = StandinWindowSurface(window);
    // 100 % keeps the picture as it is: 200 × 100 centred at (412, 334).
    EXPECT_EQ(StandinBitmapPixel(surface, 412, 334), PatternRgb(0, 0));
    // The far corner of the picture: 412 + 199 = 611 and 334 + 99 = 433.
    EXPECT_EQ(StandinBitmapPixel(surface, 611, 433), PatternRgb(199, 99));
    EXPECT_EQ(StandinBitmapPixel(surface, 411, 334), 0x000000u);
    shown = true;
    PostMessageA(window, WM_LBUTTONDOWN, 0, 0);
  });

  EXPECT_EQ(Run("glimvar.exe 100%-"), 0);

  EXPECT_TRUE(shown);
  EXPECT_TRUE(StandinMessageBoxes().empty());
  EXPECT_FALSE(AnyWindowAlive());
  EXPECT_EQ(StandinClipboardFormats(), (std::vector<UINT>{CF_TEXT, CF_BITMAP}));
  EXPECT_EQ(StandinClipboardBitmap(), picture);
  EXPECT_EQ(StandinBitmapValues(picture), pixelsBefore);
  EXPECT_EQ(StandinClipboardText(), "kept");
  EXPECT_EQ(StandinClipboardOpenCount(), 1) << "only capture opens the clipboard";
  EXPECT_EQ(TraceIndex("EmptyClipboard"), -1);
}

TEST_F(WinMainTest, ClipboardAndScreenPublishesBeforeTheWindowExists) {
  PutPicture(800, 600);
  HBITMAP publishedDuringPreview = nullptr;
  StandinOnWaitMessage([&] {
    publishedDuringPreview = StandinClipboardBitmap();
    // Checked while the preview is up, when an open clipboard would keep other programs from using
    // it for as long as the user looks at the picture.
    EXPECT_FALSE(StandinClipboardIsOpen());
    PostMessageA(StandinLastWindow(), WM_CHAR, 'q', 0);
  });

  // Blanks inside the command are ignored, so this reads as "400,400+". The picture is fitted into
  // the box: 800 x 600 is halved to 400 x 300, as the width reaches its limit first.
  EXPECT_EQ(Run("glimvar.exe 4 0 0 , 4 0 0 +"), 0);

  const int published = TraceIndex("SetClipboardData CF_BITMAP");
  const int closed = TraceIndex("CloseClipboard");
  const int created = TraceIndex("CreateWindowExA gvMain");
  // A missing entry has index -1, which would pass the order checks below, so presence is checked
  // first.
  ASSERT_GE(published, 0);
  ASSERT_GE(created, 0);
  EXPECT_LT(published, created);
  EXPECT_LT(closed, created);
  ASSERT_NE(publishedDuringPreview, nullptr);
  EXPECT_EQ(StandinDescribeBitmap(publishedDuringPreview).width, 400);
  EXPECT_EQ(StandinDescribeBitmap(publishedDuringPreview).height, 300);
  EXPECT_EQ(StandinClipboardBitmap(), publishedDuringPreview);
  EXPECT_TRUE(StandinMessageBoxes().empty());
  EXPECT_FALSE(AnyWindowAlive());
  // The show command the process was started with is not used.
  EXPECT_GE(TraceIndex("ShowWindow 1"), 0);
}

TEST_F(WinMainTest, TheCommandComesFromTheProcessCommandLineNotFromTheRuntime) {
  PutPicture(800, 600);

  // The runtime's argument says "y100-"; the process command line says x600.
  EXPECT_EQ(Run("\"C:\\Program Files\\Glimvar\\glimvar.exe\" \t x600"), 0);

  EXPECT_TRUE(StandinMessageBoxes().empty());
  // Had the run used the runtime's argument, there would be a window and the clipboard would still
  // hold the 800 x 600 picture.
  EXPECT_TRUE(StandinWindows().empty());
  EXPECT_EQ(StandinDescribeBitmap(StandinClipboardBitmap()).width, 600);
  EXPECT_EQ(StandinDescribeBitmap(StandinClipboardBitmap()).height, 450);
}

TEST_F(WinMainTest, RegistersTheClassBeforeReadingTheClipboard) {
  PutPicture(80, 60);
  EXPECT_EQ(Run("glimvar.exe x40"), 0);
  const int registered = TraceIndex("RegisterClassA gvMain");
  // Without this check a missing registration, index -1, would count as coming first.
  ASSERT_GE(registered, 0);
  EXPECT_LT(registered, TraceIndex("OpenClipboard"));
}

TEST_F(WinMainTest, ASecondStartWhileAReportIsOnScreenEndsSilently) {
  PutPicture(80, 60);
  int nestedResult = -1;
  // Runs inside the first WinMain, which still holds the mutex while its report is on screen.
  StandinOnMessageBox([&](const StandinMessageBox &) {
    // Leaves the nested run's entries alone in the trace.
    StandinClearTrace();
    nestedResult = Run("glimvar.exe x40");
    EXPECT_EQ(StandinTraceLog(), std::vector<std::string>{kMutexEntry});
  });

  // A width of 0 is a bad command, which brings up the report that the nested start needs.
  EXPECT_EQ(Run("glimvar.exe x0"), 0);

  // The result began as -1, so 0 also proves that the nested run took place.
  EXPECT_EQ(nestedResult, 0);
  EXPECT_EQ(ReportedMessages(), std::vector<std::string>{"Bad resize command"});
}

TEST_F(WinMainTest, ASecondStartWhileThePreviewIsOnScreenEndsSilently) {
  PutPicture(80, 60);
  int nestedResult = -1;
  StandinOnWaitMessage([&] {
    // Taken before the nested start, so the key below goes to the first run's window whatever the
    // second one does.
    HWND preview = StandinLastWindow();
    const std::size_t windowsBefore = StandinWindows().size();
    const HBITMAP clipboardBefore = StandinClipboardBitmap();
    // This command would publish and open a window if it got past the guard, so either effect
    // would show in the checks that follow.
    nestedResult = Run("glimvar.exe 50%+");
    EXPECT_EQ(StandinWindows().size(), windowsBefore);
    EXPECT_EQ(StandinClipboardBitmap(), clipboardBefore);
    EXPECT_TRUE(StandinMessageBoxes().empty());
    PostMessageA(preview, WM_KEYDOWN, 'A', 0);
  });

  EXPECT_EQ(Run("glimvar.exe x40-"), 0);

  EXPECT_EQ(nestedResult, 0);
  // Both starts asked for the mutex, so the second one was stopped by the guard and not by
  // something earlier.
  EXPECT_EQ(StandinMutexRequests().size(), 2u);
  EXPECT_FALSE(AnyWindowAlive());
}

} // namespace
