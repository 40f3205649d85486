// The Windows side of the end-to-end suite, one program in several roles:
//   suite GLIMVAR SAMPLE WORK [FILTER...]   runs the cases against glimvar.exe
//   keep READY_FILE                          the long-lived process whose window keeps Wine's
//                                            desktop, and with it the clipboard, alive
//   hold NAME, hold-after-render ...,        a clipboard holder (see clipboard_holder.h)
//   copy-after-render ...
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

#include "tests/wine/case_support.h"
#include "tests/wine/clipboard_holder.h"
#include "tests/wine/harness.h"
#include "tests/wine/helper_window.h"

// Tells that it is up by creating READY_FILE: by then Wine's desktop process runs, started by this
// process and so bound to its standard handles rather than a caller's pipe.
static int Keep(int argc, char **argv) {
  CreateHelperWindow("GlimvarSuiteKeeper", nullptr);
  if (argc > 2) {
    if (FILE *ready = std::fopen(argv[2], "w")) {
      std::fclose(ready);
    }
  }
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    DispatchMessageA(&message);
  }
  return 0;
}

static int RunSuite(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: glimvar_e2e suite GLIMVAR SAMPLE WORK [FILTER...]\n");
    return 2;
  }
  Paths() = SuitePaths{argv[2], argv[3], argv[4]};
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  int bits = ScreenBitsPerPixel();
  std::printf("screen %dx%d at %d bits per pixel\n", width, height, bits);
  if (width != 1024 || height != 768) {
    std::printf("the suite needs a 1024x768 screen\n0 passed, 1 failed\n");
    return 1;
  }
  if (bits != 32) {
    SetCaseNamePrefix(std::to_string(bits) + "-bit screen, ");
  }
  AddFormCases();
  AddDepthCases();
  AddReportCases();
  AddBusyCases();
  AddDibCases();
  AddInstanceCases();
  AddLargeBitmapCases();
  AddPreviewCases();
  AddCommandLineCases();
  return RunCases(argc - 5, argv + 5) == 0 ? 0 : 1;
}

int main(int argc, char **argv) {
  // Unbuffered output keeps the suite's progress in order with Wine's own messages; binary mode
  // keeps its lines ending in a bare line feed, as the Linux side reads them.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  _setmode(_fileno(stdout), _O_BINARY);
  const char *role = argc > 1 ? argv[1] : "";
  if (std::strcmp(role, "suite") == 0) {
    return RunSuite(argc, argv);
  }
  if (std::strcmp(role, "keep") == 0) {
    return Keep(argc, argv);
  }
  if (std::strcmp(role, "hold") == 0 || std::strcmp(role, "hold-after-render") == 0 ||
      std::strcmp(role, "copy-after-render") == 0) {
    return RunHolder(argc, argv);
  }
  std::fprintf(stderr,
               "usage: glimvar_e2e suite|keep|hold|hold-after-render|copy-after-render ...\n");
  return 2;
}
