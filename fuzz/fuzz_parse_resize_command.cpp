// Feeds arbitrary commands and source sizes to the resize command parser and aborts on any result
// outside what a run may rely on.
//
// Input layout: bytes 0-3 and 4-7 (little endian) choose the source width and height, the rest is
// the command (up to its first NUL byte, if any).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command/parse_resize_command.h"
#include "command/report_error.h"
#include "standin/messagebox_control.h"
#include "standin/reset_control.h"

namespace {

void Require(bool condition, const char *what, const std::string &command) {
  if (condition)
    return;
  std::fprintf(stderr, "violated: %s (command of %zu bytes: \"%s\")\n", what, command.size(),
               command.c_str());
  std::abort();
}

uint32_t ReadLittleEndian(const uint8_t *data, std::size_t size, std::size_t offset) {
  uint32_t value = 0;
  for (std::size_t i = 0; i < 4 && offset + i < size; ++i)
    value |= uint32_t{data[offset + i]} << (8 * i);
  return value;
}

// The top two bits pick a range, so small, large and huge sides all come up often: 1..4096
// (0 gives 1), up to about a million, up to 2^30, and the last 65536 values below INT32_MAX.
int32_t DeriveSide(uint32_t choice) {
  switch (choice >> 30) {
  case 0:
    return static_cast<int32_t>(1 + (choice & 0xFFFu));
  case 1:
    return static_cast<int32_t>(1 + (choice & 0xFFFFFu));
  case 2:
    return static_cast<int32_t>(1 + (choice & 0x3FFFFFFFu));
  default:
    return static_cast<int32_t>(INT32_MAX - (choice & 0xFFFFu));
  }
}

// The report's message, or an empty text when the box is not "** " + message + help.
std::string ReportedMessage(const std::string &text) {
  const std::size_t helpSize = std::strlen(kHelpText);
  if (text.size() < 3 + helpSize || text.compare(0, 3, "** ") != 0 ||
      text.compare(text.size() - helpSize, helpSize, kHelpText) != 0)
    return "";
  return text.substr(3, text.size() - 3 - helpSize);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const int32_t sourceWidth = DeriveSide(ReadLittleEndian(data, size, 0));
  const int32_t sourceHeight = DeriveSide(ReadLittleEndian(data, size, 4));
  std::string command;
  if (size > 8)
    command.assign(reinterpret_cast<const char *>(data + 8), size - 8);
  command.resize(std::strlen(command.c_str())); // what the parser sees ends at the first NUL
  const std::string original = command;

  StandinResetAll();
  int32_t width = -7, height = -7;
  DisplayMode mode = 99;
  const bool ok =
      ParseResizeCommand(command.c_str(), sourceWidth, sourceHeight, &width, &height, &mode);

  Require(command == original, "the caller's text is unchanged", original);
  Require(mode == ClipboardOnly || mode == ClipboardAndScreen || mode == ScreenOnly,
          "the display mode is set to -1, 0 or +1", original);
  const std::size_t reports = StandinMessageBoxes().size();
  if (ok) {
    Require(reports == 0, "success shows no report", original);
    Require(width >= 1 && width <= 4000, "the target width lies in 1..4000", original);
    Require(height >= 1 && height <= 4000, "the target height lies in 1..4000", original);
    return 0;
  }

  Require(reports == 1 || reports == 2, "failure shows one or two reports", original);
  Require(reports == 1 || original.find(',') != std::string::npos,
          "two reports only for a command with a comma", original);
  for (const StandinMessageBox &box : StandinMessageBoxes()) {
    const std::string message = ReportedMessage(box.text);
    Require(message == "Bad resize command" || message == "Too big (max=4000)" ||
                message == "Too big",
            "each report carries a parser message and the help", original);
    if (message == "Too big")
      Require(reports == 1 && width >= 1 && height >= 1 && (width > 4000 || height > 4000),
              "\"Too big\" stands alone and leaves a refused size", original);
  }
  return 0;
}
