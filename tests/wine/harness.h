// A small harness for the Windows-side suite: named cases run in order, checks record a failure and
// go on, REQUIRE ends the case, and the run ends with one line "N passed, N failed".
//
// Not GoogleTest, unlike the image checks that also run under Wine: the driver is built in the
// program's own trees (win32 and win64) with the program's toolchain and runtime, which
// GoogleTest's Windows build does not use, and its cases are not independent tests but steps on one
// shared desktop (a helper window and clipboard holders that outlive a case, screens of two depths,
// cases run in the order given), whose one summary line run-suite adds up across screens.
#pragma once

#include <functional>
#include <sstream>
#include <string>

void AddCase(const std::string &name, std::function<void()> run);

// Put before the names of the cases added from now on (the screen they run on, say).
void SetCaseNamePrefix(const std::string &prefix);

// Runs every case whose name contains one of the filters (all when there are none); returns the
// number of failed cases.
int RunCases(int filterCount, char **filters);

void RecordFailure(const char *file, int line, const std::string &what);

// Thrown by REQUIRE: the rest of the case depends on what failed.
struct CaseAborted {};

template <typename A, typename B>
std::string DescribeMismatch(const char *actualText, const A &actual, const B &expected) {
  std::ostringstream out;
  out << actualText << " is " << actual << ", expected " << expected;
  return out.str();
}

#define CHECK(condition)                                                                           \
  ((condition) ? true : (RecordFailure(__FILE__, __LINE__, "failed: " #condition), false))
#define CHECK_EQ(actual, expected)                                                                 \
  (((actual) == (expected))                                                                        \
       ? true                                                                                      \
       : (RecordFailure(__FILE__, __LINE__, DescribeMismatch(#actual, (actual), (expected))),      \
          false))
// A check whose detail is a text that is empty on success (as DescribeDifference gives).
#define CHECK_NO_DIFFERENCE(what, difference)                                                      \
  do {                                                                                             \
    std::string glimvarDifference_ = (difference);                                                 \
    if (!glimvarDifference_.empty())                                                               \
      RecordFailure(__FILE__, __LINE__, std::string(what) + ": " + glimvarDifference_);            \
  } while (0)
#define REQUIRE(condition)                                                                         \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      RecordFailure(__FILE__, __LINE__, "required: " #condition);                                  \
      throw CaseAborted{};                                                                         \
    }                                                                                              \
  } while (0)
