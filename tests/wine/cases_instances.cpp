// A second start while the first run still shows a report or the preview ends at once, silently,
// with exit code 0, and changes nothing; the first run goes on undisturbed.
#include "tests/wine/case_support.h"
#include "tests/wine/expected_resample.h"
#include "tests/wine/harness.h"
#include "tests/wine/preview_screen.h"
#include "tests/wine/put_clipboard.h"

namespace {

// With a bitmap on the clipboard a second run that went on would replace it; with none it would
// report. Either shows in its outcome or in the clipboard.
void CheckSecondEndsSilently(const ClipboardContents &before) {
  GlimvarRun second = RunOf("x10");
  second.timeoutMs = 10000;
  GlimvarOutcome outcome = RunGlimvar(second);
  CheckEndedWithZero(outcome);
  CHECK(outcome.boxes.empty());
  CHECK(!outcome.previewShown);
  CheckClipboardUnchanged(ReadClipboard(), before);
}

void RunWhileReportShown() {
  REQUIRE(PutNothing());
  ClipboardContents before = ReadClipboard();
  GlimvarRun first = RunOf("x600");
  bool boxStayed = false;
  first.duringFirstBox = [&](const ReportBox &box) {
    CheckSecondEndsSilently(before);
    boxStayed = IsWindowVisible(box.window) != 0;
  };
  GlimvarOutcome outcome = RunGlimvar(first);
  CheckEndedWithZero(outcome);
  CHECK(boxStayed);
  CHECK(BoxMessages(outcome) == std::vector<std::string>{"Clipboard empty"});
}

void RunWhilePreviewShown() {
  REQUIRE(PutBitmap(SampleImage(), BitmapForm::Device, 0));
  ClipboardContents before = ReadClipboard();
  RgbImage screen = ComposePreviewScreen(ExpectedResample(before.bitmap, 160, 120), 1024, 768);
  GlimvarRun first = RunOf("50%-");
  first.expectedScreen = &screen;
  bool previewStayed = false;
  first.duringPreview = [&](HWND preview) {
    CheckSecondEndsSilently(before);
    previewStayed = IsWindowVisible(preview) != 0;
    CHECK_NO_DIFFERENCE("screen after the second start",
                        DescribeDifference(CaptureScreen(), screen));
  };
  GlimvarOutcome outcome = RunGlimvar(first);
  CheckEndedWithZero(outcome);
  CHECK(outcome.boxes.empty());
  CHECK(outcome.previewShown);
  CHECK_NO_DIFFERENCE("preview screen", outcome.screenDifference);
  CHECK(previewStayed);
}

// The guard is the named mutex "GlimvarAlreadyOpen": whoever holds it, glimvar ends at once.
void RunWhileMutexHeldElsewhere() {
  REQUIRE(PutNothing());
  ClipboardContents before = ReadClipboard();
  HANDLE mutex = CreateMutexA(nullptr, TRUE, "GlimvarAlreadyOpen");
  REQUIRE(mutex);
  CheckSecondEndsSilently(before);
  CloseHandle(mutex);
  // Once it is gone, the same start runs and reports the empty clipboard.
  GlimvarOutcome outcome = RunGlimvar(RunOf("x10"));
  CheckEndedWithZero(outcome);
  CHECK(BoxMessages(outcome) == std::vector<std::string>{"Clipboard empty"});
}

// Another program holds an event under the guard's name, so the mutex cannot be made: glimvar ends
// at once as for a second copy, rather than running unguarded.
void RunWhileTheNameIsAnEvent() {
  REQUIRE(PutBitmap(SampleImage(), BitmapForm::Device, 0));
  ClipboardContents before = ReadClipboard();
  HANDLE squatter = CreateEventA(nullptr, TRUE, FALSE, "GlimvarAlreadyOpen");
  REQUIRE(squatter);
  CheckSecondEndsSilently(before);
  CloseHandle(squatter);
}

} // namespace

void AddInstanceCases() {
  AddCase("instance: a second start while a report is shown", RunWhileReportShown);
  AddCase("instance: a second start while the preview is shown", RunWhilePreviewShown);
  AddCase("instance: the guard is the mutex GlimvarAlreadyOpen", RunWhileMutexHeldElsewhere);
  AddCase("instance: an event named GlimvarAlreadyOpen stops every start",
          RunWhileTheNameIsAnEvent);
}
