#include "command/parse_resize_command.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "command/report_error.h"
#include "standin/messagebox_control.h"
#include "standin/reset_control.h"
#include "tests/support/reports.h"

namespace {

// These are compared as whole strings with what ReportedMessages returns, so a change of wording
// or of the 4000 limit must be repeated here.
const std::string kBad = "Bad resize command";
const std::string kTooBigNumber = "Too big (max=4000)";
const std::string kTooBig = "Too big";
const std::string kClipboardError = "Clipboard error";

constexpr int32_t kUntouched = -7;  // outputs are preset to this to see whether they are written
constexpr DisplayMode kNoMode = 99; // likewise for the display mode
constexpr int32_t kMax32 = INT32_MAX;

struct Outcome {
  bool ok;
  int32_t width;
  int32_t height;
  DisplayMode mode;
  std::vector<std::string> messages; // the reports shown, in order
};

// The reset has to come before the call, or reports from an earlier row would be counted in this
// one; the messages are read only after the parser has returned.
Outcome Parse(const std::string &command, int32_t sourceWidth, int32_t sourceHeight) {
  StandinResetAll();
  Outcome outcome{false, kUntouched, kUntouched, kNoMode, {}};
  outcome.ok = ParseResizeCommand(command.c_str(), sourceWidth, sourceHeight, &outcome.width,
                                  &outcome.height, &outcome.mode);
  outcome.messages = ReportedMessages();
  return outcome;
}

struct SizeCase {
  std::string command;
  int32_t sourceWidth, sourceHeight;
  int32_t width, height;
  DisplayMode mode;
};

// A success must also be silent: a right size accompanied by a report still fails the row.
void ExpectSizes(const std::vector<SizeCase> &cases) {
  for (const SizeCase &c : cases) {
    SCOPED_TRACE("'" + c.command + "' on " + std::to_string(c.sourceWidth) + " x " +
                 std::to_string(c.sourceHeight));
    const Outcome got = Parse(c.command, c.sourceWidth, c.sourceHeight);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(got.height, c.height);
    EXPECT_EQ(got.mode, c.mode);
    EXPECT_TRUE(got.messages.empty());
  }
}

// The side that is not given follows the source's proportions. For x600 on 1023 x 767 the height
// is 767 * 600 / 1023 = 449.85, so 450. A lone number sets the diagonal: 3 x 4 has diagonal 5, so
// 250 scales by 50 to 150 x 200. On 999 x 1 the height comes to about 0.25, which rounds to 0 and
// is raised to 1.
TEST(ParseResizeCommand, ComputesEachFormRoundingToTheNearestPixel) {
  ExpectSizes({
      {"x600", 800, 600, 600, 450, ClipboardOnly},
      {"x600", 1023, 767, 600, 450, ClipboardOnly},
      {"X600", 800, 600, 600, 450, ClipboardOnly},
      {"x4", 3, 1, 4, 1, ClipboardOnly}, // half of the odd width 3 is 1: 5 / 3, not 6 / 3
      {"x4000", 800, 100, 4000, 500, ClipboardOnly},
      {"y400-", 800, 600, 533, 400, ScreenOnly},
      {"y400-", 1023, 767, 534, 400, ScreenOnly},
      {"37%", 801, 601, 296, 222, ClipboardOnly},
      {"50%", 3, 5, 2, 3, ClipboardOnly},  // exact halves go up
      {"1%", 10, 10, 1, 1, ClipboardOnly}, // 0 x 0 raised to 1 x 1
      {"100%", 1234, 567, 1234, 567, ClipboardOnly},
      {"500%", 800, 100, 4000, 500, ClipboardOnly},
      {"50%+", 800, 600, 400, 300, ClipboardAndScreen},
      {"250", 3, 4, 150, 200, ClipboardOnly},
      {"250", 800, 600, 200, 150, ClipboardOnly},
      {"250", 999, 1, 250, 1, ClipboardOnly},
      {"500", 300, 400, 300, 400, ClipboardOnly},
      {"4000", 1, 1, 4000, 4000, ClipboardOnly}, // the diagonal of 1 x 1 counts as 1
      {"0005", 800, 600, 4, 3, ClipboardOnly},
  });
}

// The smaller of the two scale factors decides. For 540 x 960 they are 800 / 540 = 1.48 and 600 /
// 960 = 0.625, so the height becomes 600 and the width 337.5, rounded to 338. For 399 x 300 the
// height wins narrowly, 2 against 2.005, giving 798 and not 800. For 400 x 300 both factors are 2.
TEST(ParseResizeCommand, BoxFitsTheTighterBoundAndTiesTakeTheWidth) {
  ExpectSizes({
      {"800,600+", 960, 540, 800, 450, ClipboardAndScreen},
      {"800,600+", 540, 960, 338, 600, ClipboardAndScreen},
      {"800,600+", 400, 300, 800, 600, ClipboardAndScreen},
      {"800,600", 399, 300, 798, 600, ClipboardOnly},
      {"4000,4000", 1, 1, 4000, 4000, ClipboardOnly},
  });
}

// Blanks may stand between digits and before the mode character, so the last character is judged
// after they are dropped: "x600 +" still selects the screen as well. The 2000 blanks in the last
// row must not count towards the command's length.
TEST(ParseResizeCommand, DropsBlanksAndUpperCasesLetters) {
  ExpectSizes({
      {"8 0 0 , 6 0 0 +", 960, 540, 800, 450, ClipboardAndScreen},
      {"x600 +", 800, 600, 600, 450, ClipboardAndScreen},
      {"   y 400   -   ", 800, 600, 533, 400, ScreenOnly},
      {std::string(1000, ' ') + "x600" + std::string(1000, ' '), 800, 600, 600, 450, ClipboardOnly},
  });
}

// Leading zeros make the text long without changing its value, so a command cut short at some
// fixed length would lose the 600 or the mode character and fail here.
TEST(ParseResizeCommand, HoldsCompactedCommandsOfAnyLength) {
  ExpectSizes({
      {"X" + std::string(99, '0') + "600", 800, 600, 600, 450, ClipboardOnly}, // 103 characters
      {"X" + std::string(100, '0') + "600", 800, 600, 600, 450, ClipboardOnly},
      {"X" + std::string(200, '0') + "600", 800, 600, 600, 450, ClipboardOnly},
      {std::string(5000, '0') + "37%-", 801, 601, 296, 222, ScreenOnly},
  });
}

// Sides far beyond what 32-bit products and sums of squares hold still give the exact result.
TEST(ParseResizeCommand, IsExactForHugeSources) {
  // 46341 squared is 2147488281, just above INT32_MAX, so a 32-bit square would already overflow.
  // The 300000000 x 400000000 source has diagonal 500000000, and 2500 on it gives exactly 1500 x
  // 2000. In the thin sources the short side rounds to 0 and is raised to 1.
  ExpectSizes({
      {"4000", 100000, 1, 4000, 1, ClipboardOnly},
      {"250", 46341, 1, 250, 1, ClipboardOnly},
      {"2500", 300000000, 400000000, 1500, 2000, ClipboardOnly},
      {"4000", kMax32, kMax32, 2828, 2828, ClipboardOnly},
      {"x4000", 1000000, 999999, 4000, 4000, ClipboardOnly},
      {"x3000", kMax32, kMax32 - 1, 3000, 3000, ClipboardOnly},
      {"y17", 3, kMax32, 1, 17, ClipboardOnly},
      {"4000,3", kMax32, 1, 4000, 1, ClipboardOnly},
      {"3,4000", kMax32, 1, 3, 1, ClipboardOnly},
  });
}

// The mode is expected even for refused commands, because the final '+' or '-' is taken whether or
// not the rest can be read.
struct FailureCase {
  std::string command;
  int32_t sourceWidth, sourceHeight;
  std::vector<std::string> messages;
  DisplayMode mode;
};

// Width and height are not compared here. The trace shows at most 60 characters of the command, as
// some rows hold thousands.
void ExpectFailures(const std::vector<FailureCase> &cases) {
  for (const FailureCase &c : cases) {
    SCOPED_TRACE("'" + c.command.substr(0, 60) + "' on " + std::to_string(c.sourceWidth) + " x " +
                 std::to_string(c.sourceHeight));
    const Outcome got = Parse(c.command, c.sourceWidth, c.sourceHeight);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.messages, c.messages);
    EXPECT_EQ(got.mode, c.mode);
  }
}

// Only a final '+' or '-' is a mode character: "-" leaves an empty number in ScreenOnly mode,
// while the '-' inside "x-600" stays in the number and spoils it. Thousands of nines must give the
// too-big report and not wrap round to a value that looks valid.
TEST(ParseResizeCommand, RefusesBadNumbersWithOneReport) {
  ExpectFailures({
      {"", 800, 600, {kBad}, ClipboardOnly},
      {"     ", 800, 600, {kBad}, ClipboardOnly},
      {"x", 800, 600, {kBad}, ClipboardOnly},
      {"y", 800, 600, {kBad}, ClipboardOnly},
      {"%", 800, 600, {kBad}, ClipboardOnly},
      {"+", 800, 600, {kBad}, ClipboardAndScreen},
      {"-", 800, 600, {kBad}, ScreenOnly},
      {"0", 800, 600, {kBad}, ClipboardOnly},
      {"00", 800, 600, {kBad}, ClipboardOnly},
      {"x0", 800, 600, {kBad}, ClipboardOnly},
      {"0%", 800, 600, {kBad}, ClipboardOnly},
      {"x-600", 800, 600, {kBad}, ClipboardOnly},
      {"4001", 800, 600, {kTooBigNumber}, ClipboardOnly},
      {"y4001", 800, 600, {kTooBigNumber}, ClipboardOnly},
      {"12345678901234567890", 800, 600, {kTooBigNumber}, ClipboardOnly},
      {std::string(3000, '9') + "%", 800, 600, {kTooBigNumber}, ClipboardOnly},
      {"4001a", 800, 600, {kBad}, ClipboardOnly}, // a non-digit decides before the size
      {"x" + std::string(5000, '0'), 800, 600, {kBad}, ClipboardOnly},
      {std::string(300, 'a'), 800, 600, {kBad}, ClipboardOnly},
  });
}

// The single report shows which form was chosen. "y50,60" is taken as a height with the number
// "50,60", so one number is faulty, not two. In "x600+-" only the '-' is removed, and the '+' left
// behind makes the number bad.
TEST(ParseResizeCommand, TestsLetterThenPercentThenCommaAndTakesOneModeCharacter) {
  ExpectFailures({
      {"x50%", 800, 600, {kBad}, ClipboardOnly},
      {"y50,60", 800, 600, {kBad}, ClipboardOnly},
      {"50,60%", 800, 600, {kBad}, ClipboardOnly},
      {"x600+-", 800, 600, {kBad}, ScreenOnly},
      {"++", 800, 600, {kBad}, ClipboardAndScreen},
      {"x600 y400", 800, 600, {kBad}, ClipboardOnly},
  });
}

// Only blanks are dropped, so a tab remains and spoils the number. In "x600+" within quotes the
// closing quote is last, which leaves the '+' without effect and the mode at ClipboardOnly. The
// literals are split after \xE9 and \xF8 because a hex escape would otherwise take in the digits
// that follow.
TEST(ParseResizeCommand, RefusesTabsHighBytesAndQuotes) {
  ExpectFailures({
      {"x\t600", 800, 600, {kBad}, ClipboardOnly},
      {"x600\t", 800, 600, {kBad}, ClipboardOnly},
      {"x6\xE9"
       "00",
       800,
       600,
       {kBad},
       ClipboardOnly},
      {"\xF8"
       "600",
       800,
       600,
       {kBad},
       ClipboardOnly},
      {"\"x600\"", 800, 600, {kBad}, ClipboardOnly},
      {"\"x600+\"", 800, 600, {kBad}, ClipboardOnly},
  });
}

// The second number is still checked after the first has failed, so two faults give two reports,
// in the order of the text. "1,2,3" gives one, since splitting it at a single comma leaves one
// good number and one bad.
TEST(ParseResizeCommand, BoxReportsEachFaultyNumberInOrder) {
  ExpectFailures({
      {"abc,def", 800, 600, {kBad, kBad}, ClipboardOnly},
      {"abc,def-", 800, 600, {kBad, kBad}, ScreenOnly},
      {"4001,4001", 800, 600, {kTooBigNumber, kTooBigNumber}, ClipboardOnly},
      {"abc,4001+", 800, 600, {kBad, kTooBigNumber}, ClipboardAndScreen},
      {"4001,0", 800, 600, {kTooBigNumber, kBad}, ClipboardOnly},
      {",", 800, 600, {kBad, kBad}, ClipboardOnly},
      {"50,abc", 800, 600, {kBad}, ClipboardOnly},
      {",600", 800, 600, {kBad}, ClipboardOnly},
      {"600,", 800, 600, {kBad}, ClipboardOnly},
      {"1,2,3", 800, 600, {kBad}, ClipboardOnly},
  });
}

// Only the width, height and percent forms can exceed the limit; the refused size stays in the
// outputs (a value beyond 32 bits is held as the largest 32-bit value).
TEST(ParseResizeCommand, TooBigLeavesTheRefusedSize) {
  // 501% of 800 x 100 is 4008 x 501, and one side above 4000 is enough for a refusal. For x4000 on
  // 1 x INT32_MAX the height would be 4000 times INT32_MAX, so it is held at INT32_MAX.
  const struct {
    std::string command;
    int32_t sourceWidth, sourceHeight;
    int32_t width, height;
    DisplayMode mode;
  } cases[] = {
      {"501%", 800, 100, 4008, 501, ClipboardOnly},
      {"4000%", 200, 100, 8000, 4000, ClipboardOnly},
      {"x4000", 600, 800, 4000, 5333, ClipboardOnly},
      {"y4000+", 800, 600, 5333, 4000, ClipboardAndScreen},
      {"x4001", 1, 1, kUntouched, kUntouched, ClipboardOnly}, // refused as a number instead
      {"1%-", kMax32, kMax32, 21474836, 21474836, ScreenOnly},
      {"x4000", 1, kMax32, 4000, kMax32, ClipboardOnly},
      {"4000%", kMax32, 1, kMax32, 40, ClipboardOnly},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("'" + c.command + "' on " + std::to_string(c.sourceWidth) + " x " +
                 std::to_string(c.sourceHeight));
    const Outcome got = Parse(c.command, c.sourceWidth, c.sourceHeight);
    EXPECT_FALSE(got.ok);
    // Outputs still at the preset value mean that the number itself was refused, which has a
    // different message from a refused size.
    const std::vector<std::string> expected{c.width == kUntouched ? kTooBigNumber : kTooBig};
    EXPECT_EQ(got.messages, expected);
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(got.height, c.height);
    EXPECT_EQ(got.mode, c.mode);
  }
}

// An unusable source is a clipboard fault, reported once whatever the command.
TEST(ParseResizeCommand, RefusesASourceSideBelowOne) {
  // With a usable source "abc,def+" would give two reports; here the source fault replaces them,
  // yet the mode is still read.
  ExpectFailures({
      {"x600", 0, 600, {kClipboardError}, ClipboardOnly},
      {"y400", 800, 0, {kClipboardError}, ClipboardOnly},
      {"250-", -1, 5, {kClipboardError}, ScreenOnly},
      {"abc,def+", 0, 0, {kClipboardError}, ClipboardAndScreen},
  });
}

// The return value is ignored because one of the texts is a bad command; failure must leave the
// text alone just as success does.
TEST(ParseResizeCommand, LeavesTheCallersTextUnchanged) {
  for (const std::string &original :
       {std::string("  x 600+  "), std::string("8 0 0 , 6 0 0 -"), std::string("37 %"),
        std::string("abc,def"), "X" + std::string(300, '0') + "600 +"}) {
    std::string command = original;
    int32_t width = 0, height = 0;
    DisplayMode mode = 0;
    ParseResizeCommand(command.c_str(), 800, 600, &width, &height, &mode);
    EXPECT_EQ(command, original);
  }
}

// A refused text returns 0, which cannot be mistaken for a size because 0 is itself refused.
// Blanks are not skipped at this level: "5 " is bad here, though ParseResizeCommand accepts blanks
// in a command.
TEST(ParseSizeNumber, AcceptsOneToFourThousandAndReportsEveryOtherTextOnce) {
  const struct {
    std::string text;
    int32_t value;
    std::string message; // empty when none is expected
  } cases[] = {
      {"1", 1, ""},
      {"4000", 4000, ""},
      {"0004000", 4000, ""},
      {"", 0, kBad},
      {"0", 0, kBad},
      {"000", 0, kBad},
      {"4001", 0, kTooBigNumber},
      {"99999999999999999999999999999999", 0, kTooBigNumber},
      {"12a", 0, kBad},
      {"4001a", 0, kBad},
      {"a4001", 0, kBad},
      {"+5", 0, kBad},
      {"5 ", 0, kBad},
      {"5\t", 0, kBad},
      {"1\xB2", 0, kBad},
      {"5%", 0, kBad},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    // This test does not go through Parse, so it must clear the earlier reports itself.
    StandinResetAll();
    EXPECT_EQ(ParseSizeNumber(c.text.c_str()), c.value);
    const std::vector<std::string> expected =
        c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message};
    EXPECT_EQ(ReportedMessages(), expected);
  }
}

} // namespace
