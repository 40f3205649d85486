// The preview: closed by a key, a character or a left click, through its queue or the system's
// input; kept open by other mouse input; repainted when uncovered; cut at the screen's edges.
#include "tests/wine/case_support.h"
#include "tests/wine/expected_resample.h"
#include "tests/wine/harness.h"
#include "tests/wine/helper_window.h"
#include "tests/wine/preview_screen.h"
#include "tests/wine/put_clipboard.h"

namespace {

struct CloseCase {
  const char *name;
  CloseInput input;
};

const CloseCase kCloseCases[] = {
    {"a key", CloseInput::Key},
    {"a character", CloseInput::Character},
    {"a left click", CloseInput::LeftClick},
    {"a typed key", CloseInput::TypedKey},
    {"a clicked mouse button", CloseInput::ClickedMouse},
};

void RunCloseCase(const CloseCase &c) {
  REQUIRE(PutBitmap(SampleImage(), BitmapForm::Device, 0));
  ClipboardContents before = ReadClipboard();
  RgbImage screen = ComposePreviewScreen(ExpectedResample(before.bitmap, 160, 120), 1024, 768);
  GlimvarRun run = RunOf("50%-");
  run.expectedScreen = &screen;
  run.closeWith = c.input;
  run.probeInputsThatKeepItOpen = true;

  GlimvarOutcome outcome = RunGlimvar(run);

  CheckEndedWithZero(outcome);
  CHECK(outcome.previewShown);
  CHECK_NO_DIFFERENCE("preview screen", outcome.screenDifference);
  CHECK(outcome.keptOpen);
  CHECK_EQ(outcome.previewNote, "");
  CheckClipboardUnchanged(ReadClipboard(), before);
}

// A window of the suite's own covers part of the preview and goes away again; the uncovered part is
// invalidated, as Windows does on uncovering. (Wine keeps a copy of every window's pixels and puts
// them back itself, without a paint; the invalidation asks for the paint that Windows would.) The
// preview must blacken the part and draw the whole image again.
void RunUncoverCase() {
  REQUIRE(PutBitmap(SampleImage(), BitmapForm::Device, 0));
  RgbImage source = ReadClipboard().bitmap;
  RgbImage screen = ComposePreviewScreen(ExpectedResample(source, 640, 480), 1024, 768);
  GlimvarRun run = RunOf("200%-");
  run.expectedScreen = &screen;
  bool covered = false, repainted = false;
  run.duringPreview = [&](HWND preview) {
    RECT part = {100, 100, 600, 500};
    HWND cover = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE, part.left,
                                 part.top, part.right - part.left, part.bottom - part.top, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    DWORD start = GetTickCount();
    while (!covered && GetTickCount() - start < 5000) {
      SleepPumping(20);
      covered = !DescribeDifference(CaptureScreen(), screen).empty();
    }
    DestroyWindow(cover);
    InvalidateRect(preview, &part, TRUE);
    start = GetTickCount();
    while (!repainted && GetTickCount() - start < 5000) {
      SleepPumping(20);
      repainted = DescribeDifference(CaptureScreen(), screen).empty();
    }
  };

  GlimvarOutcome outcome = RunGlimvar(run);

  CheckEndedWithZero(outcome);
  CHECK_NO_DIFFERENCE("preview screen", outcome.screenDifference);
  CHECK(covered);
  CHECK(repainted);
}

// Wider than the screen but not as tall: drawn from the left edge, centred from top to bottom.
void RunWiderThanScreenCase() {
  REQUIRE(PutBitmap(PatternImage(400, 100, 3), BitmapForm::Device, 0));
  RgbImage source = ReadClipboard().bitmap;
  RgbImage screen = ComposePreviewScreen(ExpectedResample(source, 1200, 300), 1024, 768);
  GlimvarRun run = RunOf("x1200+");
  run.expectedScreen = &screen;
  run.closeWith = CloseInput::LeftClick;

  GlimvarOutcome outcome = RunGlimvar(run);

  CheckEndedWithZero(outcome);
  CHECK(outcome.previewShown);
  CHECK_NO_DIFFERENCE("preview screen", outcome.screenDifference);
}

} // namespace

void AddPreviewCases() {
  for (const CloseCase &c : kCloseCases) {
    AddCase(std::string("preview: closed by ") + c.name, [&c] { RunCloseCase(c); });
  }
  AddCase("preview: repainted when uncovered", RunUncoverCase);
  AddCase("preview: wider than the screen", RunWiderThanScreenCase);
}
