// glimvar-x11: the native side of the installed glimvar command.
//
//   glimvar-x11 run [--out DIR] [--show-only] LOCK_FILE PROGRAM [ARG...]
//
// Runs PROGRAM (Wine with glimvar.exe) on the X display in DISPLAY with the clipboard prepared for
// it, then keeps the result, or the user's own copy, on the clipboard from a background process
// until something else is copied.
#include <cstdio>
#include <cstring>

#include "run_glimvar.h"

int main(int argc, char **argv) {
  RunRequest request;
  int at = 1;
  if (at < argc && std::strcmp(argv[at], "run") == 0) {
    ++at;
    if (at + 1 < argc && std::strcmp(argv[at], "--out") == 0) {
      request.outDir = argv[at + 1];
      at += 2;
    }
    if (at < argc && std::strcmp(argv[at], "--show-only") == 0) {
      request.showOnly = true;
      ++at;
    }
    if (at + 1 < argc) {
      request.lockFile = argv[at++];
      for (; at < argc; ++at)
        request.program.emplace_back(argv[at]);
      return RunGlimvarOnDesktop(request);
    }
  }
  std::fprintf(stderr,
               "usage: glimvar-x11 run [--out DIR] [--show-only] LOCK_FILE PROGRAM [ARG...]\n");
  return 2;
}
