/*
 * Builds a report in a fixed stack buffer and shows it in a message box that blocks until it is
 * closed. The message goes in ahead of the help text, so when space runs out it is the help that
 * loses its end.
 */
#include "command/report_error.h"

#include <cstddef>

#include "platform/win32.h"

// The extern declaration in the header gives this const array external linkage.
const char kHelpText[] =
    "\n"
    "______________________________________\n"
    "\n"
    "Glimvar resizes an image in the clipboard. Supply a rescaling command as a command-line "
    "argument in one of the formats below to create a new image resized as follows:\n"
    "\n"
    " x<x>      width <x> pixels\n"
    " y<y>      height <y> pixels\n"
    " <n>%      <n>% of original size\n"
    " <x>,<y>   as large as possible within maxima of <x>, <y>\n"
    " <n>       diagonal <n> pixels\n"
    "\n"
    "By default, the new image replaces the original in the clipboard. A final '+' displays it on "
    "the screen as well (click anywhere to clear). A final '-' displays the image only, without "
    "modifying the clipboard contents. Examples:\n"
    "\n"
    " x600   y400-   37%   800,600+   250";

namespace {

constexpr std::size_t kReportBufferBytes = 2000;

// Appends as much of `text` as fits, always leaving room for the terminating zero.
std::size_t AppendBounded(char *buffer, std::size_t used, const char *text) {
  // The last character can land at index 1998, leaving index 1999 for the zero.
  while (*text != '\0' && used + 1 < kReportBufferBytes)
    buffer[used++] = *text++;
  buffer[used] = '\0';
  // The index of the zero, where the next append continues.
  return used;
}

} // namespace

void ReportError(const char *message) {
  char text[kReportBufferBytes];
  std::size_t used = AppendBounded(text, 0, "** ");
  used = AppendBounded(text, used, message);
  AppendBounded(text, used, kHelpText);
  MessageBoxA(nullptr, text, "Glimvar v1.0", MB_OK);
}
