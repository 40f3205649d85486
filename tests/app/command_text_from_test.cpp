#include "app/command_text_from.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "standin/process_control.h"
#include "standin/reset_control.h"

namespace {

// The expected text has to be a suffix of the line, since the check turns its length into an
// address.
struct CommandTextCase {
  const char *what;
  UINT codePage;
  std::string line;
  std::string commandText;
};

// Splitting a literal, as in "\x7F" "250", ends the hex escape, which would otherwise take the
// digits after it as well. In code page 932 the bytes 0x83 0x22 form one character, so the name
// runs on to the next quote; in 1252 the 0x22 closes it.
const CommandTextCase kCases[] = {
    {"plain name, one blank", 1252, "glimvar.exe x600", "x600"},
    {"nothing after the name", 1252, "glimvar.exe", ""},
    {"only blanks after the name", 1252, "glimvar.exe   ", ""},
    {"empty line", 1252, "", ""},
    {"quoted name with spaces", 1252, "\"C:\\Program Files\\Glimvar\\glimvar.exe\" 37%", "37%"},
    {"quoted name followed at once by the command", 1252, "\"C:\\Tools\\glimvar.exe\"x600", "x600"},
    {"quoted name alone", 1252, "\"glimvar.exe\"", ""},
    {"empty quotes", 1252, "\"\"250", "250"},
    {"unterminated quote swallows the line", 1252, "\"C:\\Program Files\\glimvar.exe x600", ""},
    {"tabs and blanks skipped, inner and final blanks kept", 1252,
     "glimvar.exe \t \t8 0 0 , 6 0 0 + ", "8 0 0 , 6 0 0 + "},
    {"control bytes 0x01 to 0x1F skipped", 1252, "glimvar.exe\x01\x02\x0A\x0D\x1F x600", "x600"},
    {"two words stay together", 1252, "glimvar.exe x600 y400", "x600 y400"},
    {"quotes in the command stay", 1252, "glimvar.exe \"x600\"", "\"x600\""},
    {"a quote inside an unquoted name is an ordinary byte", 1252, "glim\"var x600", "x600"},
    {"bytes above 127 belong to an unquoted name", 1252, "gl\xE9\xFFmvar.exe 37%", "37%"},
    {"byte 0x7F belongs to the name", 1252,
     "glimvar\x7F"
     "250",
     ""},
    {"bytes above 127 start the command text", 1252, "glimvar.exe \x80x600", "\x80x600"},
    {"a line that begins with a blank has an empty name", 1252, " \tx600", "x600"},
    // 0x83 is a lead byte in code page 932: the quote byte after it is its trail byte.
    {"DBCS trail byte with a quote's value does not close", 932,
     "\"C:\\\x83\"dir\\glimvar.exe\" x600", "x600"},
    {"the same bytes in a single-byte code page close at once", 1252,
     "\"C:\\\x83\"dir\\glimvar.exe\" x600", "dir\\glimvar.exe\" x600"},
    {"0xA0 is no lead byte in 932", 932, "\"\xA0\"x600", "x600"},
    {"0xFE leads in 936", 936, "\"\xFE\"name\" y400-", "y400-"},
    {"0xFE is no lead byte in 932", 932, "\"\xFE\"name\" y400-", "name\" y400-"},
    {"a lead byte before the end of the line stops there", 932, "\"glimvar\x83", ""},
    {"a lead byte outside quotes is an ordinary byte", 932, "gl\x83 x600", "x600"},
};

TEST(CommandTextFrom, CutsTheProgramNameAndTheBlanksAfterIt) {
  for (const CommandTextCase &c : kCases) {
    StandinResetAll();
    // Set after the reset, which would otherwise undo it.
    StandinSetAnsiCodePage(c.codePage);
    // An exactly sized heap copy, so any read past the terminator shows under AddressSanitizer.
    std::unique_ptr<char[]> line(new char[c.line.size() + 1]);
    std::memcpy(line.get(), c.line.c_str(), c.line.size() + 1);

    const char *text = CommandTextFrom(line.get());

    // The command text is always the tail of the line itself, never a copy.
    EXPECT_EQ(text, line.get() + c.line.size() - c.commandText.size()) << c.what;
    // Also catches a change made to the line itself, which the address check would not see.
    EXPECT_EQ(std::string(text), c.commandText) << c.what;
  }
  StandinResetAll();
}

} // namespace
