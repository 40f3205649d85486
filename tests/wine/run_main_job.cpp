/*
 * Performs one run from command-line arguments and leaves pictures of it as files. The clipboard
 * is read before and after RunGlimvar, and the preview is captured by a callback during the run,
 * once the screen has stopped changing.
 */
#include "tests/wine/run_main_job.h"

#include <cstdio>
#include <string>

#include "tests/wine/helper_window.h"
#include "tests/wine/preview_screen.h"
#include "tests/wine/read_clipboard.h"
#include "tests/wine/run_glimvar.h"

// The X clipboard reaches Wine's through its desktop process, a moment after it changed.
static bool WaitForBitmap(DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (!IsClipboardFormatAvailable(CF_BITMAP)) {
    if (GetTickCount() - start > timeoutMs) {
      return false;
    }
    SleepPumping(20);
  }
  return true;
}

// The preview is on screen once two captures in a row agree.
static RgbImage SettledScreen() {
  RgbImage last = CaptureScreen();
  DWORD start = GetTickCount();
  // A screen that never settles is given up after three seconds, and the latest capture is used.
  while (GetTickCount() - start < 3000) {
    SleepPumping(50);
    RgbImage next = CaptureScreen();
    bool settled = DescribeDifference(next, last).empty();
    last = next;
    if (settled) {
      break;
    }
  }
  return last;
}

int RunMainJob(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: glimvar_e2e job|user-job GLIMVAR OUT_DIR COMMAND\n");
    return 2;
  }
  std::string out = argv[3];
  // A timeout is only printed; the run goes on, so the program's own answer to a clipboard without
  // a bitmap can still be seen.
  if (!WaitForBitmap(10000)) {
    std::printf("no bitmap reached the clipboard\n");
  }
  ClipboardContents before = ReadClipboard();
  if (before.hasBitmap) {
    WriteBmpFile(out + "\\before.bmp", before.bitmap);
  }
  GlimvarRun run;
  run.program = argv[2];
  run.commandLine = QuotedProgram(run.program);
  // An empty COMMAND adds nothing, not even a space, so the program sees a command line with only
  // its name.
  if (argv[4][0]) {
    run.commandLine += std::string(" ") + argv[4];
  }
  if (std::string(argv[1]) == "user-job") {
    run.actAsUser = false;
    run.timeoutMs = 3600 * 1000;
  }
  // The callback runs inside RunGlimvar, so the path it holds by reference is still alive.
  run.duringPreview = [&](HWND) { WriteBmpFile(out + "\\preview.bmp", SettledScreen()); };
  GlimvarOutcome outcome = RunGlimvar(run);
  for (const ReportBox &box : outcome.boxes) {
    std::printf("glimvar showed \"%s\":\n%s\n", box.caption.c_str(), box.text.c_str());
  }
  ClipboardContents after = ReadClipboard();
  if (after.hasBitmap) {
    WriteBmpFile(out + "\\after.bmp", after.bitmap);
  }
  std::fflush(stdout);
  return outcome.ended ? 0 : 1;
}
