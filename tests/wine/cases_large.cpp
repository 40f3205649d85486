// A clipboard bitmap of 20000 × 20000 pixels: its 24-bit source block takes 1.2 GB, more than a
// 32-bit process can hold in one piece beside everything else, and well within a 64-bit one. The
// same case runs in both builds: the 32-bit program reports a clipboard error and leaves the
// clipboard as it was, the 64-bit one puts the exact result on it.
#include <string>
#include <vector>

#include "tests/wine/case_support.h"
#include "tests/wine/harness.h"
#include "tests/wine/helper_window.h"
#include "tests/wine/put_clipboard.h"

namespace {

constexpr int32_t kSide = 20000;
constexpr int32_t kSquare = 1000; // checkerboard squares, 20 on a side, white on the diagonal
constexpr int32_t kTarget = 100;  // "x100": every result pixel averages 200 × 200 of one square

// A 1-bit bitmap (50 MB) with the checkerboard drawn in: set bits are white.
HBITMAP MakeCheckerboard() {
  HBITMAP bitmap = CreateBitmap(kSide, kSide, 1, 1, nullptr);
  if (bitmap == nullptr) {
    return nullptr;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  PatBlt(dc, 0, 0, kSide, kSide, BLACKNESS);
  for (int32_t row = 0; row < kSide / kSquare; ++row) {
    for (int32_t column = row % 2; column < kSide / kSquare; column += 2) {
      PatBlt(dc, column * kSquare, row * kSquare, kSquare, kSquare, WHITENESS);
    }
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

RgbImage ExpectedCheckerboard() {
  RgbImage image = MakeImage(kTarget, kTarget, Rgb{0, 0, 0});
  const int32_t perSquare = kTarget * kSquare / kSide;
  for (int32_t y = 0; y < kTarget; ++y) {
    for (int32_t x = 0; x < kTarget; ++x) {
      if ((x / perSquare + y / perSquare) % 2 == 0) {
        SetPixel(image, x, y, Rgb{255, 255, 255});
      }
    }
  }
  return image;
}

void RunLargeBitmapCase() {
  HBITMAP bitmap = MakeCheckerboard();
  REQUIRE(bitmap);
  REQUIRE(OpenClipboard(DriverWindow()));
  EmptyClipboard();
  bool set = SetClipboardData(CF_BITMAP, bitmap) != nullptr;
  CloseClipboard();
  REQUIRE(set);
  ClipboardContents before = ReadClipboard(false);
  REQUIRE(before.hasBitmap);

  GlimvarOutcome outcome = RunGlimvar(RunOf("x100"));
  CheckEndedWithZero(outcome);
  if (sizeof(void *) == 4) {
    CHECK(BoxMessages(outcome) == std::vector<std::string>{"Clipboard error"});
    ClipboardContents after = ReadClipboard(false);
    REQUIRE(after.opened);
    CHECK(after.formats == before.formats);
    CHECK_EQ(after.bitmap.width, kSide);
    CHECK_EQ(after.bitmap.height, kSide);
  } else {
    CHECK(BoxMessages(outcome).empty());
    CheckClipboardHoldsResult(ReadClipboard(), ExpectedCheckerboard());
  }
  REQUIRE(PutNothing()); // frees the bitmap for the cases that follow
}

} // namespace

void AddLargeBitmapCases() {
  AddCase(
      std::string("large: a 20000 x 20000 bitmap in a ") +
          (sizeof(void *) == 4 ? "32-bit build is a clipboard error" : "64-bit build is resized"),
      RunLargeBitmapCase);
}
