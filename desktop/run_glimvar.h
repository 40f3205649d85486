#pragma once

#include <string>
#include <vector>

// One run of the Windows program under Wine on the user's X display, with the clipboard as a Linux
// desktop user expects it before and after. Exit status: 0 when the run published its result or
// showed its preview, 1 after a report (or when nothing could run), 3 when another run holds the
// lock file and this one did nothing.
struct RunRequest {
  std::string lockFile;
  std::string outDir;
  // The command only shows its result (it ends in "-"): no publish to wait for.
  bool showOnly = false;
  std::vector<std::string> program;
};

int RunGlimvarOnDesktop(const RunRequest &request);
