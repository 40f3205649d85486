// Shared by the app tests: a fresh process for every test, and views of the call trace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/blocks.h"
#include "tests/support/reports.h"
#include "tests/support/standin_test.h"

// Every stand-in area and the preview image back to the state of a fresh process.
void ResetEverything();

class AppTest : public StandinTest {
protected:
  void SetUp() override { ResetEverything(); }
  void TearDown() override { ResetEverything(); }
};

// Runs the program as the system starts it with this command line. The runtime's own argument and
// the show command are given values that the program must not use.
int RunProgram(const std::string &commandLine);

// The user closes the preview with a key as soon as the program waits for input.
void PressAKeyWhenWaiting();

// A 24-bit bitmap holding the test pattern (PatternRgb), as another program would make it.
HBITMAP PatternBitmap(int32_t width, int32_t height);

// Puts the pattern bitmap of that size on the clipboard, as another program would.
HBITMAP PutPicture(int32_t width, int32_t height);

bool AnyWindowAlive();

// The trace entries that begin with one of the given names, in order.
std::vector<std::string> TraceOf(const std::vector<std::string> &names);

// Index of the first trace entry equal to `entry`, or -1.
int TraceIndex(const std::string &entry);
