// The command is what follows the program's name on the process command line: after a quoted path
// (spaces inside it included) or an unquoted one, with the blanks and tabs behind it skipped.
#include "tests/wine/case_support.h"
#include "tests/wine/expected_resample.h"
#include "tests/wine/harness.h"
#include "tests/wine/put_clipboard.h"

namespace {

struct CommandLineCase {
  const char *name;
  bool quotedPathWithSpaces; // otherwise an unquoted path without any
  const char *rest;          // everything after the program's path
  int32_t width, height;     // of the result from the sample; 0 when a report is expected
};

const CommandLineCase kCommandLineCases[] = {
    {"quoted path with spaces", true, " x200", 200, 150},
    {"blanks and tabs before the command", true, " \t \tx200", 200, 150},
    {"command right after the closing quote", true, "x200", 200, 150},
    {"unquoted path and tabs", false, "\t\tx200", 200, 150},
    {"unquoted path and blanks inside the command", false, "  8 0 0 , 6 0 0", 800, 600},
    {"blanks after the command", true, " x200   ", 200, 150},
    {"a tab inside the command", true, " x2\t00", 0, 0},
};

std::string CopyOfGlimvar(const std::string &directory, const std::string &name) {
  std::string folder = Paths().work + "\\" + directory;
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string path = folder + "\\" + name;
  if (!CopyFileA(Paths().glimvar.c_str(), path.c_str(), FALSE)) {
    RecordFailure(__FILE__, __LINE__, "cannot copy glimvar.exe to " + path);
    throw CaseAborted{};
  }
  return path;
}

void RunCommandLineCase(const CommandLineCase &c) {
  GlimvarRun run;
  if (c.quotedPathWithSpaces) {
    run.program = CopyOfGlimvar("dir with spaces", "glim var.exe");
    run.commandLine = QuotedProgram(run.program) + c.rest;
  } else {
    run.program = CopyOfGlimvar("plain", "glimvar.exe");
    run.commandLine = run.program + c.rest;
  }
  REQUIRE(PutBitmap(SampleImage(), BitmapForm::Device, 0));
  ClipboardContents before = ReadClipboard();

  GlimvarOutcome outcome = RunGlimvar(run);

  CheckEndedWithZero(outcome);
  if (c.width == 0) {
    CHECK(BoxMessages(outcome) == std::vector<std::string>{"Bad resize command"});
    CheckClipboardUnchanged(ReadClipboard(), before);
  } else {
    CHECK(outcome.boxes.empty());
    CheckClipboardHoldsResult(ReadClipboard(), ExpectedResample(before.bitmap, c.width, c.height));
  }
}

} // namespace

void AddCommandLineCases() {
  for (const CommandLineCase &c : kCommandLineCases) {
    AddCase(std::string("command line: ") + c.name, [&c] { RunCommandLineCase(c); });
  }
}
