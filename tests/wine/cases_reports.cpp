// Every fault shows its report box, each with the caption, "** ", the message and the full help,
// one box per fault and two only for a box command with two faulty numbers; the clipboard stays
// as it was and nothing else is shown.
#include "tests/wine/case_support.h"
#include "tests/wine/harness.h"
#include "tests/wine/helper_window.h"
#include "tests/wine/put_clipboard.h"

namespace {

const char kEmpty[] = "Clipboard empty";
const char kBad[] = "Bad resize command";
const char kTooBigNumber[] = "Too big (max=4000)";
const char kTooBig[] = "Too big";

enum class Clipboard { Nothing, TextOnly, Sample };

struct ReportCase {
  const char *name;
  Clipboard clipboard;
  const char *command; // "" is a start without an argument
  std::vector<const char *> messages;
};

const ReportCase kReportCases[] = {
    {"an empty clipboard", Clipboard::Nothing, "x600", {kEmpty}},
    {"an empty clipboard is read before the command", Clipboard::Nothing, "abc,def", {kEmpty}},
    {"an empty clipboard and no argument", Clipboard::Nothing, "", {kEmpty}},
    {"text is no bitmap", Clipboard::TextOnly, "x600", {kEmpty}},
    {"no argument", Clipboard::Sample, "", {kBad}},
    {"blanks only", Clipboard::Sample, "   ", {kBad}},
    {"two faulty numbers, two reports", Clipboard::Sample, "abc,def", {kBad, kBad}},
    {"two numbers above the limit", Clipboard::Sample, "4001,4001", {kTooBigNumber, kTooBigNumber}},
    {"each number its own report", Clipboard::Sample, "abc,4001", {kBad, kTooBigNumber}},
    {"one faulty number of two", Clipboard::Sample, "50,abc", {kBad}},
    {"a number above the limit", Clipboard::Sample, "4001", {kTooBigNumber}},
    {"twenty digits", Clipboard::Sample, "99999999999999999999", {kTooBigNumber}},
    {"zero", Clipboard::Sample, "x0", {kBad}},
    {"a result above the limit", Clipboard::Sample, "y4000", {kTooBig}},
    {"a percentage above the limit", Clipboard::Sample, "1251%+", {kTooBig}},
    {"two signs", Clipboard::Sample, "x600+-", {kBad}},
    {"two arguments", Clipboard::Sample, "x600 y400", {kBad}},
    {"quotes are not removed", Clipboard::Sample, "\"x600\"", {kBad}},
};

// While the run's first box is up, tries whether another program can open the clipboard.
void ProbeClipboardDuringFirstBox(GlimvarRun &run, bool &othersCouldOpen) {
  run.duringFirstBox = [&othersCouldOpen](const ReportBox &) {
    othersCouldOpen = OpenClipboard(DriverWindow()) != 0;
    if (othersCouldOpen) {
      CloseClipboard();
    }
  };
}

void RunReportCase(const ReportCase &c) {
  switch (c.clipboard) {
  case Clipboard::Nothing:
    REQUIRE(PutNothing());
    break;
  case Clipboard::TextOnly:
    REQUIRE(PutText("only text here"));
    break;
  case Clipboard::Sample:
    REQUIRE(PutBitmap(SampleImage(), BitmapForm::Device, 0));
    break;
  }
  ClipboardContents before = ReadClipboard();

  // No report waits with the clipboard held: capture closes it before it reports, and by the time
  // the parser reports capture is long done, so other programs can open it while any box is up.
  GlimvarRun run = RunOf(c.command);
  bool othersCouldOpenDuringReport = false;
  ProbeClipboardDuringFirstBox(run, othersCouldOpenDuringReport);
  GlimvarOutcome outcome = RunGlimvar(run);

  CheckEndedWithZero(outcome);
  CHECK(!outcome.previewShown);
  CHECK(othersCouldOpenDuringReport);
  std::vector<std::string> expected(c.messages.begin(), c.messages.end());
  std::vector<std::string> shown = BoxMessages(outcome);
  if (!CHECK(shown == expected)) {
    for (const std::string &message : shown) {
      std::printf("    shown: %s\n", message.c_str());
    }
  }
  CheckClipboardUnchanged(ReadClipboard(), before);
}

// 27000 × 27000 pixels need a block of more than 2^31 - 1 bytes at 24 bits per pixel, which no
// block can have, while the 1-bit bitmap itself takes 91 MB.
void RunTooLargeForABlockCase() {
  HBITMAP huge = CreateBitmap(27000, 27000, 1, 1, nullptr);
  REQUIRE(huge);
  REQUIRE(OpenClipboard(DriverWindow()));
  EmptyClipboard();
  bool set = SetClipboardData(CF_BITMAP, huge) != nullptr;
  CloseClipboard();
  REQUIRE(set);
  ClipboardContents before = ReadClipboard(false);
  REQUIRE(before.hasBitmap);

  GlimvarRun run = RunOf("x100");
  bool othersCouldOpenDuringReport = false;
  ProbeClipboardDuringFirstBox(run, othersCouldOpenDuringReport);
  GlimvarOutcome outcome = RunGlimvar(run);

  CheckEndedWithZero(outcome);
  CHECK(BoxMessages(outcome) == std::vector<std::string>{"Clipboard error"});
  // Capture gave the clipboard back before reporting, with the same bitmap on it.
  CHECK(othersCouldOpenDuringReport);
  ClipboardContents after = ReadClipboard(false);
  REQUIRE(after.opened);
  CHECK(after.formats == before.formats);
  CHECK_EQ(after.bitmap.width, 27000);
  CHECK_EQ(after.bitmap.height, 27000);
  REQUIRE(PutNothing()); // frees the 91 MB for the cases that follow
}

} // namespace

void AddReportCases() {
  for (const ReportCase &c : kReportCases) {
    AddCase(std::string("report: ") + c.name + " (" + c.command + ")", [&c] { RunReportCase(c); });
  }
  AddCase("report: a bitmap too large for any block", RunTooLargeForABlockCase);
}
