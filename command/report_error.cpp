#include "command/report_error.h"

#include <cstddef>

#include "platform/win32.h"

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
