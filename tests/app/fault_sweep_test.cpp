// Whole runs with one fallible call failed: call 1, then call 2, and so on until a run goes through
// with nothing failed. Whatever fails, the run ends by the same rules.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/preview_window.h"
#include "app_test_support.h"
#include "command/parse_resize_command.h"
#include "image/dib.h"
#include "standin/clipboard_control.h"
#include "standin/fault_control.h"
#include "standin/gdi_control.h"
#include "standin/memory_control.h"
#include "standin/process_control.h"
#include "standin/trace.h"

namespace {

class FaultSweep : public AppTest {};

struct SweptRun {
  const char *what;
  int32_t sourceWidth;
  int32_t sourceHeight;
  bool asDib; // the owner put a CF_DIB, from which the system derives the bitmap
  const char *commandLine;
  DisplayMode mode;
};

// Each form, each display mode, a large source and a 1-pixel one, a bitmap and a DIB.
const SweptRun kRuns[] = {
    {"width, clipboard only", 80, 60, false, "glimvar.exe x40", ClipboardOnly},
    {"height, clipboard and screen", 80, 60, false, "glimvar.exe y30+", ClipboardAndScreen},
    {"percentage, screen only", 80, 60, false, "glimvar.exe 50%-", ScreenOnly},
    {"box, clipboard and screen", 80, 60, true, "glimvar.exe 40,40+", ClipboardAndScreen},
    {"diagonal, clipboard only", 80, 60, true, "glimvar.exe 50", ClipboardOnly},
    {"a large source", 640, 480, false, "glimvar.exe x100+", ClipboardAndScreen},
    {"a 1-pixel source", 1, 1, false, "glimvar.exe 300%+", ClipboardAndScreen},
};

// A whole 24-bit packed DIB of that size; its pixels do not matter, as the stand-in hands out the
// bitmap given beside it.
std::vector<uint8_t> PackedDib24(int32_t width, int32_t height) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  std::vector<uint8_t> bytes(sizeof header + static_cast<std::size_t>(DibStride(width)) * height);
  std::memcpy(bytes.data(), &header, sizeof header);
  return bytes;
}

// The one report that the failure of this call gives, or "" when it gives none.
std::string ExpectedReport(const StandinFault &fault, DisplayMode mode) {
  const bool publishes = mode != ScreenOnly;
  switch (fault.call) {
  case StandinCall::CreateMutexA:
    return ""; // ends as a second copy does
  case StandinCall::RegisterClassA:
    // Shows only when a window is wanted.
    return mode == ClipboardOnly ? "" : "Window creation error";
  case StandinCall::CreateWindowExA:
    return "Window creation error";
  case StandinCall::OpenClipboard:
    // Capture's opening, then publish's.
    return fault.ordinal == 1 ? "Clipboard empty" : "Clipboard error";
  case StandinCall::GetDC:
    // Capture's screen DC, publish's, then the preview's, whose drawing tests nothing.
    return fault.ordinal == 1 || (fault.ordinal == 2 && publishes) ? "Clipboard error" : "";
  case StandinCall::SetDIBitsToDevice:
    return fault.ordinal == 1 && publishes ? "Clipboard error" : "";
  case StandinCall::GetClipboardData:
  case StandinCall::GlobalAlloc:
  case StandinCall::GlobalReAlloc:
  case StandinCall::GetObjectA:
  case StandinCall::GetDIBits:
  case StandinCall::CreateCompatibleDC:
  case StandinCall::CreateCompatibleBitmap:
  case StandinCall::SetClipboardData:
    return "Clipboard error";
  }
  return "?";
}

struct Clipboard {
  std::vector<UINT> formats;
  HBITMAP bitmap;
  std::vector<uint8_t> rows;
};

Clipboard ReadClipboard() {
  const HBITMAP bitmap = StandinClipboardBitmap();
  return Clipboard{StandinClipboardFormats(), bitmap, StandinBitmapRows24(bitmap)};
}

// What a run without faults publishes and shows, and how many fallible calls it makes.
struct Reference {
  std::vector<uint8_t> result;
  std::vector<uint8_t> shown;
  std::size_t fallibleCalls;
};

std::vector<uint8_t> ShownRows() {
  const PreviewImage shown = CurrentPreviewImage();
  return shown.block == nullptr ? std::vector<uint8_t>{}
                                : PixelBytes(shown.block, shown.width, shown.height);
}

void Arrange(const SweptRun &run) {
  ResetEverything();
  PressAKeyWhenWaiting();
  if (run.asDib)
    StandinPutClipboardDib(CF_DIB, PackedDib24(run.sourceWidth, run.sourceHeight),
                           PatternBitmap(run.sourceWidth, run.sourceHeight));
  else
    PutPicture(run.sourceWidth, run.sourceHeight);
}

Reference RunWithoutFaults(const SweptRun &run) {
  Arrange(run);
  const Clipboard before = ReadClipboard();
  Reference reference{{}, {}, 0};
  EXPECT_EQ(RunProgram(run.commandLine), 0);
  EXPECT_TRUE(ReportedMessages().empty());
  EXPECT_TRUE(StandinFaults().empty());
  reference.result = ReadClipboard().rows;
  reference.shown = ShownRows();
  reference.fallibleCalls = StandinFallibleCalls().size();
  EXPECT_FALSE(reference.shown.empty());
  EXPECT_EQ(reference.result, run.mode == ScreenOnly ? before.rows : reference.shown);
  return reference;
}

void ExpectTheRules(const SweptRun &run, const Reference &reference, const Clipboard &before,
                    const StandinFault &fault) {
  // One report at most, and the one this failure maps to.
  const std::string report = ExpectedReport(fault, run.mode);
  EXPECT_EQ(ReportedMessages(),
            report.empty() ? std::vector<std::string>{} : std::vector<std::string>{report});

  // Nothing left locked, open, selected or unreleased, and no window left.
  EXPECT_EQ(StandinLockedBlockCount(), 0);
  EXPECT_FALSE(StandinClipboardIsOpen());
  EXPECT_EQ(StandinClipboardOpenCount(), StandinClipboardCloseCount());
  EXPECT_EQ(StandinSelectedBitmapCount(), 0);
  EXPECT_EQ(StandinDcsDeletedWithSelection(), 0);
  EXPECT_EQ(StandinLiveDcCount(), 0);
  EXPECT_FALSE(AnyWindowAlive());

  // The clipboard as it was, or holding the result; emptied only when setting the data failed. A
  // run that reported nothing went as planned: it published the result unless it shows only.
  const Clipboard after = ReadClipboard();
  const bool unchanged =
      after.formats == before.formats && after.bitmap == before.bitmap && after.rows == before.rows;
  const bool result =
      after.formats == std::vector<UINT>{CF_BITMAP} && after.rows == reference.result;
  const bool emptied = fault.call == StandinCall::SetClipboardData && after.formats.empty();
  if (fault.call == StandinCall::CreateMutexA) {
    EXPECT_TRUE(unchanged);
  } else if (report.empty()) {
    EXPECT_TRUE(run.mode == ScreenOnly ? unchanged : result);
  } else {
    EXPECT_TRUE(unchanged || result || emptied);
  }

  // A report ends the run: no preview follows it. Without one the run goes on as planned, and
  // whatever it published or showed is the result, from the display state.
  const bool previewed = TraceIndex("WaitMessage") >= 0;
  if (!report.empty() || fault.call == StandinCall::CreateMutexA) {
    EXPECT_FALSE(previewed);
  } else {
    EXPECT_EQ(previewed, run.mode != ClipboardOnly);
  }
  const std::vector<uint8_t> shown = ShownRows();
  EXPECT_TRUE(shown.empty() || shown == reference.shown);
  if (previewed || (result && !unchanged)) {
    EXPECT_EQ(shown, reference.shown);
  }

  // The guard is asked for once, owned; when it fails, nothing else happens.
  ASSERT_EQ(StandinMutexRequests().size(), 1u);
  EXPECT_EQ(StandinMutexRequests()[0].name, "GlimvarAlreadyOpen");
  EXPECT_EQ(StandinMutexRequests()[0].initialOwner, TRUE);
  if (fault.call == StandinCall::CreateMutexA) {
    EXPECT_EQ(StandinTraceLog(), std::vector<std::string>{"CreateMutexA GlimvarAlreadyOpen"});
  }
}

TEST_F(FaultSweep, EveryFallibleCallFailedInTurnEndsTheRunByTheSameRules) {
  std::set<StandinCall> failedKinds;
  for (const SweptRun &run : kRuns) {
    SCOPED_TRACE(run.what);
    const Reference reference = RunWithoutFaults(run);
    ASSERT_GT(reference.fallibleCalls, 0u);
    for (int n = 1;; ++n) {
      Arrange(run);
      const Clipboard before = ReadClipboard();
      StandinFailNthCall(n);

      EXPECT_EQ(RunProgram(run.commandLine), 0);

      if (StandinFaults().empty()) {
        // The run made fewer than n fallible calls: every one of them has been failed once.
        EXPECT_EQ(static_cast<std::size_t>(n), reference.fallibleCalls + 1);
        EXPECT_TRUE(ReportedMessages().empty());
        break;
      }
      ASSERT_EQ(StandinFaults().size(), 1u);
      const StandinFault fault = StandinFaults()[0];
      SCOPED_TRACE("call " + std::to_string(n) + ": " + StandinCallName(fault.call) + " #" +
                   std::to_string(fault.ordinal));
      failedKinds.insert(fault.call);
      ExpectTheRules(run, reference, before, fault);
    }
  }
  // Every kind of fallible call is reached by some run.
  for (int kind = 0; kind <= static_cast<int>(StandinCall::CreateWindowExA); ++kind)
    EXPECT_EQ(failedKinds.count(static_cast<StandinCall>(kind)), 1u)
        << StandinCallName(static_cast<StandinCall>(kind));
}

} // namespace
