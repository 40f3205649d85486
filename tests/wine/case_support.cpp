/*
 * Gives the cases their common settings, expected picture and checks. The paths and the sample
 * picture are single objects created on first use; Paths() hands out a reference to be filled in,
 * which must happen before RunOf or SampleImage reads it.
 */
#include "tests/wine/case_support.h"

#include "tests/wine/harness.h"
#include "tests/wine/preview_screen.h"

SuitePaths &Paths() {
  static SuitePaths paths;
  return paths;
}

const RgbImage &SampleImage() {
  static RgbImage sample;
  // A width of 0 means the picture has not been read yet; after a successful read, later calls
  // return the same object.
  if (sample.width == 0 && !ReadBmpFile(Paths().sample, &sample)) {
    RecordFailure(__FILE__, __LINE__, "cannot read the sample picture " + Paths().sample);
    throw CaseAborted{};
  }
  return sample;
}

GlimvarRun RunOf(const std::string &command) {
  GlimvarRun run;
  run.program = Paths().glimvar;
  run.commandLine = QuotedProgram(run.program);
  if (!command.empty()) {
    run.commandLine += " " + command;
  }
  return run;
}

void CheckEndedWithZero(const GlimvarOutcome &outcome) {
  CHECK(outcome.started);
  CHECK(outcome.ended);
  CHECK_EQ(outcome.exitCode, 0u);
  CHECK_EQ(outcome.previewNote, "");
}

int ScreenBitsPerPixel() {
  HDC screen = GetDC(nullptr);
  int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  return bits;
}

void CheckClipboardHoldsResult(const ClipboardContents &after, const RgbImage &expected) {
  REQUIRE(after.opened);
  REQUIRE(after.hasBitmap);
  CHECK_EQ(after.bitmapBitsPerPixel, ScreenBitsPerPixel());
  // Collected as text so that a failure names the unexpected format numbers.
  std::string others;
  for (UINT format : after.formats) {
    // CF_DIB and CF_DIBV5 are what the system offers in addition, derived from the bitmap.
    if (format != CF_BITMAP && format != CF_DIB && format != CF_DIBV5) {
      others.append(" ").append(std::to_string(format));
    }
  }
  CHECK_EQ(others, "");
  CHECK(!after.hasText);
  // The expected pixels go through the screen's format too, since a screen with fewer colours
  // cannot hold them exactly.
  CHECK_NO_DIFFERENCE("clipboard bitmap",
                      DescribeDifference(after.bitmap, ThroughScreenFormat(expected)));
}

void CheckClipboardUnchanged(const ClipboardContents &after, const ClipboardContents &before) {
  REQUIRE(after.opened);
  CHECK(after.formats == before.formats);
  CHECK_EQ(after.hasBitmap, before.hasBitmap);
  CHECK_EQ(after.bitmapBitsPerPixel, before.bitmapBitsPerPixel);
  // With a bitmap on one side only, the hasBitmap check above already reports the difference.
  if (after.hasBitmap && before.hasBitmap) {
    CHECK_NO_DIFFERENCE("clipboard bitmap", DescribeDifference(after.bitmap, before.bitmap));
  }
  CHECK_EQ(after.hasText, before.hasText);
  CHECK_EQ(after.text, before.text);
}
