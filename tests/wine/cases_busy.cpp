// The clipboard held open by another program: at capture it counts as empty, at publish it is an
// error that leaves the clipboard as it was and shows no preview. A clipboard changed by another
// program between capture and publish is left as that program made it.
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

// The user copies text while glimvar resamples: publish finds the clipboard changed since capture
// and leaves the newer copy, reporting instead of publishing over it.
void RunCopiedDuringResample(const char *command) {
  ClipboardHolder holder;
  HolderRelease release{&holder};
  REQUIRE(StartCopyingAfterRender(2000, 1500, 5, &holder));

  GlimvarRun run = RunOf(command);
  bool copiedBeforeTheReport = false;
  run.duringFirstBox = [&](const ReportBox &) { copiedBeforeTheReport = WaitHolding(holder, 0); };
  GlimvarOutcome outcome = RunGlimvar(run);
  ClipboardContents after = ReadClipboard();
  ReleaseHolder(&holder);

  CHECK(copiedBeforeTheReport);
  CheckEndedWithZero(outcome);
  CHECK(BoxMessages(outcome) == std::vector<std::string>{"Clipboard error"});
  CHECK(!outcome.previewShown);
  REQUIRE(after.opened);
  CHECK(!after.hasBitmap);
  CHECK(after.hasText);
  CHECK_EQ(after.text, std::string(kNewerText));
}

} // namespace

void AddBusyCases() {
  AddCase("busy: held at capture reads as empty", RunHeldAtCapture);
  AddCase("busy: held at publish (x4000)", [] { RunHeldAtPublish("x4000"); });
  AddCase("busy: held at publish shows no preview (x4000+)", [] { RunHeldAtPublish("x4000+"); });
  AddCase("busy: a copy made while resampling is kept (x4000)",
          [] { RunCopiedDuringResample("x4000"); });
  AddCase("busy: a copy made while resampling is kept, no preview (x4000+)",
          [] { RunCopiedDuringResample("x4000+"); });
}
