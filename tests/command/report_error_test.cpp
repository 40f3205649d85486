#include "command/report_error.h"

#include <gtest/gtest.h>

#include <string>

#include "standin/messagebox_control.h"

namespace {

class ReportErrorTest : public ::testing::Test {
protected:
  void SetUp() override { StandinResetMessageBoxes(); }
};

TEST_F(ReportErrorTest, ComposesPrefixMessageAndTheExactHelpText) {
  ReportError("Clipboard empty");
  ASSERT_EQ(StandinMessageBoxes().size(), 1u);
  const StandinMessageBox &box = StandinMessageBoxes()[0];
  const std::string expected =
      "** Clipboard empty\n"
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
      "By default, the new image replaces the original in the clipboard. A final '+' displays it "
      "on the screen as well (click anywhere to clear). A final '-' displays the image only, "
      "without modifying the clipboard contents. Examples:\n"
      "\n"
      " x600   y400-   37%   800,600+   250";
  EXPECT_EQ(box.text, expected);
  EXPECT_EQ(box.caption, "Glimvar v1.0");
  EXPECT_EQ(box.type, MB_OK);
  EXPECT_EQ(box.owner, nullptr);
}

TEST_F(ReportErrorTest, HelpHasThirteenLinesOfLineFeedsOnlyAndNoTrailingBlanks) {
  ReportError("Too big");
  const std::string &text = StandinMessageBoxes().at(0).text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
  std::size_t lines = 1, start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      std::string line = text.substr(start, i - start);
      EXPECT_TRUE(line.empty() || line.back() != ' ') << "trailing blank in: " << line;
      if (i < text.size())
        ++lines;
      start = i + 1;
    }
  }
  EXPECT_EQ(lines, 14u);
  EXPECT_EQ(text.substr(text.size() - 3), "250");
}

TEST_F(ReportErrorTest, AnOverlongMessageIsCutAtTheBufferBound) {
  const std::string longMessage(5000, 'm');
  ReportError(longMessage.c_str());
  const std::string &text = StandinMessageBoxes().at(0).text;
  EXPECT_EQ(text.size(), 1999u);
  EXPECT_EQ(text.substr(0, 4), "** m");
}

} // namespace
