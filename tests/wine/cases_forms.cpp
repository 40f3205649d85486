// The five command forms and the three display modes on the sample picture, every result checked
// pixel for pixel against the product's resampler run on the rows that capture reads.
#include "command/display_mode.h"
#include "tests/wine/case_support.h"
#include "tests/wine/expected_resample.h"
#include "tests/wine/harness.h"
#include "tests/wine/preview_screen.h"
#include "tests/wine/put_clipboard.h"

namespace {

struct FormCase {
  const char *name;
  const char *command;
  int32_t width, height; // of the result, from the 320 × 240 sample
  DisplayMode mode;
};

const FormCase kFormCases[] = {
    {"width form shrinks", "x200", 200, 150, ClipboardOnly},
    {"width form in capitals grows", "X480", 480, 360, ClipboardOnly},
    {"height form on screen only", "y150-", 200, 150, ScreenOnly},
    {"percent form on clipboard and screen", "37%+", 118, 89, ClipboardAndScreen},
    {"percent form with a final sign", "50%+", 160, 120, ClipboardAndScreen},
    {"box form bound by the width", "800,600+", 800, 600, ClipboardAndScreen},
    {"box form bound by the height", "400,100", 133, 100, ClipboardOnly},
    {"box form with blanks inside", "1 5 0 , 3 0 0", 150, 113, ClipboardOnly},
    {"diagonal form", "250", 200, 150, ClipboardOnly},
    {"diagonal form grows to the limit", "4000", 3200, 2400, ClipboardOnly},
    {"width form at the limit", "x4000", 4000, 3000, ClipboardOnly},
    {"centred on black", "801,601-", 801, 601, ScreenOnly},
    {"larger than the screen", "x1100-", 1100, 825, ScreenOnly},
};

// Reads the screen while the preview is up and checks named pixels against the result (in the
// screen's colours), apart from the composed expectation: the corners of the image and the black
// just outside them.
void CheckCentredAt112And84(const RgbImage &result) {
  RgbImage screen = CaptureScreen();
  auto same = [](Rgb a, Rgb b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; };
  Rgb black{0, 0, 0};
  CHECK(same(PixelAt(screen, 112, 84), PixelAt(result, 0, 0)));
  CHECK(same(PixelAt(screen, 912, 684), PixelAt(result, 800, 600)));
  CHECK(same(PixelAt(screen, 111, 84), black));
  CHECK(same(PixelAt(screen, 112, 83), black));
  CHECK(same(PixelAt(screen, 913, 684), black));
  CHECK(same(PixelAt(screen, 912, 685), black));
}

void CheckCutAtRightAndBottom(const RgbImage &result) {
  RgbImage screen = CaptureScreen();
  RgbImage topLeft = MakeImage(1024, 768, Rgb{0, 0, 0});
  for (int32_t y = 0; y < 768; ++y) {
    for (int32_t x = 0; x < 1024; ++x) {
      SetPixel(topLeft, x, y, PixelAt(result, x, y));
    }
  }
  CHECK_NO_DIFFERENCE("screen against the image's top-left corner",
                      DescribeDifference(screen, topLeft));
}

void RunFormCase(const FormCase &c) {
  REQUIRE(PutBitmapAndText(SampleImage(), "text beside the picture"));
  ClipboardContents before = ReadClipboard();
  REQUIRE(before.hasBitmap && before.hasText);
  // The source rows exactly as any program reads the clipboard bitmap: what capture must get.
  RgbImage expected = ExpectedResample(before.bitmap, c.width, c.height);
  REQUIRE(expected.width == c.width && expected.height == c.height);

  GlimvarRun run = RunOf(c.command);
  RgbImage screen;
  if (c.mode != ClipboardOnly) {
    screen = ComposePreviewScreen(expected, 1024, 768);
    run.expectedScreen = &screen;
  }
  run.duringPreview = [&](HWND) {
    if (c.mode == ClipboardAndScreen) {
      // Published before the preview was created.
      CheckClipboardHoldsResult(ReadClipboard(), expected);
    }
    if (c.width == 801) {
      CheckCentredAt112And84(ThroughScreenFormat(expected));
    }
    if (c.width == 1100) {
      CheckCutAtRightAndBottom(ThroughScreenFormat(expected));
    }
  };
  GlimvarOutcome outcome = RunGlimvar(run);

  CheckEndedWithZero(outcome);
  CHECK(outcome.boxes.empty());
  // A ClipboardOnly run ends without any input: it never waits in a preview.
  CHECK_EQ(outcome.previewShown, c.mode != ClipboardOnly);
  if (c.mode != ClipboardOnly) {
    CHECK_NO_DIFFERENCE("preview screen", outcome.screenDifference);
  }
  ClipboardContents after = ReadClipboard();
  if (c.mode == ScreenOnly) {
    CheckClipboardUnchanged(after, before);
  } else {
    CheckClipboardHoldsResult(after, expected);
  }
}

} // namespace

void AddFormCases() {
  for (const FormCase &c : kFormCases) {
    AddCase(std::string("form: ") + c.name + " (" + c.command + ")", [&c] { RunFormCase(c); });
  }
}
