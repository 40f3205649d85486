// The clipboard held open by another program: at capture it counts as empty, at publish it is an
// error that leaves the clipboard as it was and shows no preview.
#include "tests/wine/case_support.h"
#include "tests/wine/clipboard_holder.h"
#include "tests/wine/harness.h"
#include "tests/wine/put_clipboard.h"

namespace {

void RunHeldAtCapture() {
  REQUIRE(PutBitmap(SampleImage(), BitmapForm::Device, 0));
  ClipboardContents before = ReadClipboard();
  ClipboardHolder holder;
  HolderRelease release{&holder};
  REQUIRE(StartHolding(&holder));

  GlimvarOutcome outcome = RunGlimvar(RunOf("x100+"));
  ReleaseHolder(&holder);

  CheckEndedWithZero(outcome);
  CHECK(BoxMessages(outcome) == std::vector<std::string>{"Clipboard empty"});
  CHECK(!outcome.previewShown);
  CheckClipboardUnchanged(ReadClipboard(), before);
}

// The holder offers its bitmap for delayed rendering, so it learns the moment capture asks for it,
// and it opens the clipboard as soon as capture has closed it. Growing the 2000 × 1500 source to
// 4000 × 3000 keeps the resampler busy for far longer than that takes, so publish finds the
// clipboard held.
void RunHeldAtPublish(const char *command) {
  ClipboardHolder holder;
  HolderRelease release{&holder};
  REQUIRE(StartHoldingAfterRender(2000, 1500, 5, &holder));

  GlimvarRun run = RunOf(command);
  bool heldBeforeTheReport = false;
  run.duringFirstBox = [&](const ReportBox &) { heldBeforeTheReport = WaitHolding(holder, 0); };
  GlimvarOutcome outcome = RunGlimvar(run);
  ReleaseHolder(&holder);

  CHECK(heldBeforeTheReport);
  CheckEndedWithZero(outcome);
  CHECK(BoxMessages(outcome) == std::vector<std::string>{"Clipboard error"});
  CHECK(!outcome.previewShown);
  ClipboardContents after = ReadClipboard();
  REQUIRE(after.hasBitmap);
  CHECK_NO_DIFFERENCE("clipboard bitmap",
                      DescribeDifference(after.bitmap, PatternImage(2000, 1500, 5)));
}

} // namespace

void AddBusyCases() {
  AddCase("busy: held at capture reads as empty", RunHeldAtCapture);
  AddCase("busy: held at publish (x4000)", [] { RunHeldAtPublish("x4000"); });
  AddCase("busy: held at publish shows no preview (x4000+)", [] { RunHeldAtPublish("x4000+"); });
}
