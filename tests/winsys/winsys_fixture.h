// Shared set-up for the clipboard exchange tests: a clean stand-in before and after each test,
// and a record of what the program still held at the moment each report was on screen.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/clipboard_control.h"
#include "standin/fault_control.h"
#include "standin/gdi_control.h"
#include "standin/memory_control.h"
#include "standin/messagebox_control.h"
#include "standin/trace.h"
#include "tests/support/blocks.h"
#include "tests/support/reports.h"
#include "tests/support/standin_test.h"

struct HeldDuringReport {
  bool clipboardOpen;
  int liveDcs;
  int selectedBitmaps;
  int lockedBlocks;
  int liveBlocks;
};

class WinsysTest : public StandinTest {
protected:
  void SetUp() override { Restart(); }

  // A clean stand-in that records what is held whenever a report is shown.
  void Restart() {
    StandinResetAll();
    heldDuringReports.clear();
    StandinOnMessageBox([this](const StandinMessageBox &) {
      heldDuringReports.push_back(HeldDuringReport{
          StandinClipboardIsOpen(), StandinLiveDcCount(), StandinSelectedBitmapCount(),
          StandinLockedBlockCount(), StandinLiveBlockCount()});
    });
  }

  // The trace without the steps inside AllocateDib that only grow the block, and without the walk
  // through the clipboard's formats, whose length depends only on what the clipboard lists.
  static std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    for (const std::string &event : StandinTraceLog())
      if (event != "GlobalAlloc" && event != "GlobalReAlloc" && event != "EnumClipboardFormats")
        calls.push_back(event);
    return calls;
  }

  // Every DC, selection, lock and clipboard opening given back.
  static void ExpectNothingHeld() {
    EXPECT_FALSE(StandinClipboardIsOpen());
    EXPECT_EQ(StandinClipboardOpenCount(), StandinClipboardCloseCount());
    EXPECT_EQ(StandinLiveDcCount(), 0);
    EXPECT_EQ(StandinSelectedBitmapCount(), 0);
    EXPECT_EQ(StandinDcsDeletedWithSelection(), 0);
    EXPECT_EQ(StandinLockedBlockCount(), 0);
  }

  std::vector<HeldDuringReport> heldDuringReports;
};
