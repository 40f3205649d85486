#include "command/report_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/messagebox_control.h"
#include "tests/support/standin_test.h"

namespace {

class ReportErrorTest : public StandinTest {};

// The report, line by line: the prefix and message, then the help, with single line feeds and no
// line ending in a blank.
TEST_F(ReportErrorTest, ComposesPrefixMessageAndTheHelpTextLineByLine) {
  const std::vector<std::string> expected = {
      "** Clipboard empty",
      "______________________________________",
      "",
      "Glimvar resizes an image in the clipboard. Supply a rescaling command as a command-line "
      "argument in one of the formats below to create a new image resized as follows:",
      "",
      " x<x>      width <x> pixels",
      " y<y>      height <y> pixels",
      " <n>%      <n>% of original size",
      " <x>,<y>   as large as possible within maxima of <x>, <y>",
      " <n>       diagonal <n> pixels",
      "",
      "By default, the new image replaces the original in the clipboard. A final '+' displays it "
      "on the screen as well (click anywhere to clear). A final '-' displays the image only, "
      "without modifying the clipboard contents. Examples:",
      "",
      " x600   y400-   37%   800,600+   250",
  };
  ReportError("Clipboard empty");
  // This stops the test when no box was recorded, since the reference taken next would be invalid.
  ASSERT_EQ(StandinMessageBoxes().size(), 1u);
  const StandinMessageBox &box = StandinMessageBoxes()[0];
  std::vector<std::string> lines;
  // Text after the last line feed is kept even if empty, so a trailing line feed would add a line
  // and fail the comparison. On the last pass end is npos, and substr limits the oversized count
  // to what is left.
  for (std::size_t start = 0;;) {
    const std::size_t end = box.text.find('\n', start);
    lines.push_back(box.text.substr(start, end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(box.caption, "Glimvar v1.0");
  EXPECT_EQ(box.type, MB_OK);
  EXPECT_EQ(box.owner, nullptr);
}

// The 1999 characters and a terminating null fill 2000 bytes. The message alone exceeds that, so
// the cut falls inside it: the prefix takes 3 characters, 1996 remain for the message, and no help
// text follows.
TEST_F(ReportErrorTest, AnOverlongMessageIsCutAtTheBufferBound) {
  const std::string longMessage(5000, 'm');
  ReportError(longMessage.c_str());
  const std::string &text = StandinMessageBoxes().at(0).text;
  EXPECT_EQ(text.size(), 1999u);
  EXPECT_EQ(text.substr(0, 4), "** m");
}

} // namespace
