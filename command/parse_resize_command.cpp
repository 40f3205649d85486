#include "command/parse_resize_command.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "command/integer_square_root.h"
#include "command/report_error.h"

namespace {

// The command buffer holds 103 characters and the terminating NUL, which covers every command
// typed by hand. A longer compacted command is held in a heap block of its length instead, never
// cut.
constexpr std::size_t kCommandBufferChars = 104;

// The largest number a command may hold and the largest side the tool makes.
constexpr int32_t kMaxSide = 4000;

std::size_t CompactedLength(const char *command) {
  std::size_t length = 0;
  for (; *command != '\0'; ++command)
    if (*command != ' ')
      ++length;
  return length;
}

// Copies the command without its blanks and with a..z in capitals. Only code 32 is a blank: a tab
// stays and later fails as a non-digit. Bytes above 127 stay as they are, whatever the locale.
std::size_t CompactCommand(const char *command, char *compacted) {
  std::size_t length = 0;
  for (; *command != '\0'; ++command) {
    char c = *command;
    if (c == ' ')
      continue;
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    compacted[length++] = c;
  }
  compacted[length] = '\0';
  return length;
}

// A refused size from a huge source can exceed what the caller's 32-bit outputs hold; it is kept
// at the largest value they can show, which is still refused.
int32_t ClampToInt32(int64_t value) {
  return value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                     : static_cast<int32_t>(value);
}

// The four size formulas, each rounding to the nearest pixel by adding half the divisor (itself
// rounded down) before the division. Source sides are at least 1, so no divisor is 0. Products and
// the sum of squares are 64-bit: exact for every 32-bit source side.
void ComputeTargetSize(char form, int64_t n, int64_t sourceWidth, int64_t sourceHeight,
                       int64_t *width, int64_t *height) {
  switch (form) {
  case 'X':
    *width = n;
    *height = (n * sourceHeight + sourceWidth / 2) / sourceWidth;
    break;
  case 'Y':
    *height = n;
    *width = (n * sourceWidth + sourceHeight / 2) / sourceHeight;
    break;
  case '%':
    *width = (n * sourceWidth + 50) / 100;
    *height = (n * sourceHeight + 50) / 100;
    break;
  default: { // '1', the diagonal
    const int64_t diagonal = static_cast<int64_t>(IntegerSquareRoot(
        static_cast<uint64_t>(sourceWidth * sourceWidth + sourceHeight * sourceHeight)));
    *width = (n * sourceWidth + diagonal / 2) / diagonal;
    *height = (n * sourceHeight + diagonal / 2) / diagonal;
    break;
  }
  }
}

// Works on the compacted command, cutting it in place into its number texts.
bool ParseCompactedCommand(char *text, std::size_t length, int32_t sourceWidth,
                           int32_t sourceHeight, int32_t *targetWidth, int32_t *targetHeight,
                           DisplayMode *mode) {
  *mode = ClipboardOnly;
  if (length > 0 && (text[length - 1] == '+' || text[length - 1] == '-')) {
    *mode = text[length - 1] == '+' ? ClipboardAndScreen : ScreenOnly;
    text[--length] = '\0';
  }

  // Every formula divides by a source side or the diagonal. A side below 1 means the source
  // image is unusable, whatever the command says, so it is reported as a clipboard fault.
  if (sourceWidth < 1 || sourceHeight < 1) {
    ReportError("Clipboard error");
    return false;
  }

  // The form code: X and Y for width and height, '%' for percent, '2' for the box of two numbers,
  // '1' for the diagonal. Letter, then percent sign, then comma decide, in that order.
  char form;
  int32_t number;
  int32_t secondNumber = 0;
  char *comma = nullptr;
  if (text[0] == 'X' || text[0] == 'Y') {
    form = text[0];
    number = ParseSizeNumber(text + 1);
  } else if (length > 0 && text[length - 1] == '%') {
    form = '%';
    text[length - 1] = '\0';
    number = ParseSizeNumber(text);
  } else if ((comma = std::strchr(text, ',')) != nullptr) {
    // Both numbers are read before either is examined, so each faulty one shows its own report.
    form = '2';
    *comma = '\0';
    number = ParseSizeNumber(text);
    secondNumber = ParseSizeNumber(comma + 1);
  } else {
    form = '1';
    number = ParseSizeNumber(text);
  }
  if (number == 0 || (form == '2' && secondNumber == 0))
    return false;

  // The box becomes the width form unless the height is the tighter bound; a tie takes the width.
  if (form == '2') {
    if (int64_t{number} * sourceHeight > int64_t{secondNumber} * sourceWidth) {
      form = 'Y';
      number = secondNumber;
    } else {
      form = 'X';
    }
  }

  int64_t width = 0;
  int64_t height = 0;
  ComputeTargetSize(form, number, sourceWidth, sourceHeight, &width, &height);
  if (width < 1)
    width = 1;
  if (height < 1)
    height = 1;
  *targetWidth = ClampToInt32(width);
  *targetHeight = ClampToInt32(height);
  if (width > kMaxSide || height > kMaxSide) {
    ReportError("Too big");
    return false;
  }
  return true;
}

} // namespace

bool ParseResizeCommand(const char *command, int32_t sourceWidth, int32_t sourceHeight,
                        int32_t *targetWidth, int32_t *targetHeight, DisplayMode *mode) {
  char buffer[kCommandBufferChars];
  char *compacted = buffer;
  const std::size_t needed = CompactedLength(command) + 1;
  if (needed > kCommandBufferChars) {
    // A plain heap block, freed below. A command line is at most 32767 characters, so this fails
    // only when memory is exhausted; the command then cannot be held and is refused.
    compacted = static_cast<char *>(std::malloc(needed));
    if (compacted == nullptr) {
      *mode = ClipboardOnly;
      ReportError("Bad resize command");
      return false;
    }
  }
  const std::size_t length = CompactCommand(command, compacted);
  const bool parsed = ParseCompactedCommand(compacted, length, sourceWidth, sourceHeight,
                                            targetWidth, targetHeight, mode);
  if (compacted != buffer)
    std::free(compacted);
  return parsed;
}

int32_t ParseSizeNumber(const char *text) {
  // The value stops growing once it passes the limit, so a digit string of any length is refused
  // as too big without overflowing. An empty text leaves the value 0.
  int32_t value = 0;
  for (const char *c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') {
      ReportError("Bad resize command");
      return 0;
    }
    if (value <= kMaxSide)
      value = value * 10 + (*c - '0');
  }
  if (value == 0) {
    ReportError("Bad resize command");
    return 0;
  }
  if (value > kMaxSide) {
    ReportError("Too big (max=4000)");
    return 0;
  }
  return value;
}
