// Shared by the app tests: a fresh process for every test, and views of the call trace.
#pragma once

#include <string>
#include <vector>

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

// The trace entries that begin with one of the given names, in order.
std::vector<std::string> TraceOf(const std::vector<std::string> &names);

// Index of the first trace entry equal to `entry`, or -1.
int TraceIndex(const std::string &entry);
