// Clipboard bitmaps of every depth a user meets, as device-dependent bitmaps and as DIBs the system
// turns into one. Capture must read each in full through the system's conversion to 24 bits.
#include "tests/wine/case_support.h"
#include "tests/wine/expected_resample.h"
#include "tests/wine/harness.h"
#include "tests/wine/put_clipboard.h"

namespace {

struct DepthCase {
  const char *name;
  BitmapForm form;
  int bitsPerPixel;
  int paletteColours; // 0: a full-colour picture
  // The 24-bit rows read back equal the picture put: the depth holds every colour of it exactly.
  bool exact;
  const char *command;
  int32_t width, height; // of the result, from a 45 × 31 source
};

const DepthCase kDepthCases[] = {
    {"1-bit device bitmap", BitmapForm::Device, 1, 2, true, "x20", 20, 14},
    {"8-bit device bitmap", BitmapForm::Device, 8, 256, false, "x100", 100, 69},
    {"16-bit device bitmap", BitmapForm::Device, 16, 0, false, "x20", 20, 14},
    {"24-bit device bitmap", BitmapForm::Device, 24, 0, true, "x100", 100, 69},
    {"32-bit device bitmap", BitmapForm::Device, 32, 0, true, "x20", 20, 14},
    {"1-bit palette DIB", BitmapForm::Independent, 1, 2, true, "x100", 100, 69},
    {"4-bit palette DIB", BitmapForm::Independent, 4, 16, true, "x20", 20, 14},
    {"8-bit palette DIB", BitmapForm::Independent, 8, 256, true, "x100", 100, 69},
    {"16-bit DIB", BitmapForm::Independent, 16, 0, false, "x20", 20, 14},
    {"24-bit DIB", BitmapForm::Independent, 24, 0, true, "x100", 100, 69},
    {"32-bit DIB", BitmapForm::Independent, 32, 0, true, "x20", 20, 14},
};

void RunDepthCase(const DepthCase &c) {
  RgbImage picture =
      c.paletteColours ? PalettePatternImage(45, 31, 7, c.paletteColours) : PatternImage(45, 31, 7);
  REQUIRE(PutBitmap(picture, c.form, c.bitsPerPixel));
  ClipboardContents before = ReadClipboard();
  REQUIRE(before.hasBitmap);
  if (c.form == BitmapForm::Device) {
    CHECK_EQ(before.bitmapBitsPerPixel, c.bitsPerPixel);
  }
  if (c.exact) {
    CHECK_NO_DIFFERENCE("rows read back", DescribeDifference(before.bitmap, picture));
  }
  RgbImage expected = ExpectedResample(before.bitmap, c.width, c.height);

  GlimvarOutcome outcome = RunGlimvar(RunOf(c.command));

  CheckEndedWithZero(outcome);
  CHECK(outcome.boxes.empty());
  CheckClipboardHoldsResult(ReadClipboard(), expected);
}

// Capture has no bound of its own: a bitmap wider than the target limit is read in full. Averaging
// 5000 columns into 1000 uses every source column, so a cut or shrunk capture gives other pixels.
void RunWideSourceCase() {
  RgbImage picture = PatternImage(5000, 40, 11);
  REQUIRE(PutBitmap(picture, BitmapForm::Device, 0));
  ClipboardContents before = ReadClipboard();
  REQUIRE(before.hasBitmap);
  CHECK_NO_DIFFERENCE("rows read back", DescribeDifference(before.bitmap, picture));
  RgbImage expected = ExpectedResample(before.bitmap, 1000, 8);

  GlimvarOutcome outcome = RunGlimvar(RunOf("x1000"));

  CheckEndedWithZero(outcome);
  CHECK(outcome.boxes.empty());
  CheckClipboardHoldsResult(ReadClipboard(), expected);
}

} // namespace

void AddDepthCases() {
  for (const DepthCase &c : kDepthCases) {
    AddCase(std::string("depth: ") + c.name, [&c] { RunDepthCase(c); });
  }
  AddCase("depth: a 5000-pixel-wide bitmap is captured in full", RunWideSourceCase);
}
