// Shared by the app tests: a clean stand-in for every test, and images with a recognisable pattern.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

// Every stand-in area and the display state back to the state of a fresh process.
void ResetEverything();

class AppTest : public ::testing::Test {
protected:
  void SetUp() override { ResetEverything(); }
  void TearDown() override { ResetEverything(); }
};

// The colour that the test pattern gives the pixel in column x, row y from the top: every pixel of
// an image up to 256 × 256 has a colour of its own.
uint32_t PatternRgb(int32_t x, int32_t y);

// A DIB image block of width × height filled with the pattern.
HGLOBAL PatternBlock(int32_t width, int32_t height);

// A 24-bit bitmap of width × height filled with the pattern, as another program would put it on
// the clipboard.
HBITMAP PatternBitmap(int32_t width, int32_t height);

// The trace entries that begin with one of the given names, in order.
std::vector<std::string> TraceOf(const std::vector<std::string> &names);

// Index of the first trace entry equal to `entry`, or -1.
int TraceIndex(const std::string &entry);

// The first line of every message box shown, in order ("** Clipboard empty").
std::vector<std::string> ReportedMessages();
