// The preview: closed by a key, a character or a left click, through its queue or the system's
// input; kept open by other mouse input; repainted when uncovered; cut at the screen's edges.
#include "tests/wine/case_support.h"
#include "tests/wine/expected_resample.h"
#include "tests/wine/harness.h"
#include "tests/wine/helper_window.h"
#include "tests/wine/preview_screen.h"
#include "tests/wine/put_clipboard.h"

namespace {

struct CloseCase {
  const char *name;
  CloseInput input;
};

const CloseCase kCloseCases[] = {
    {"a key", CloseInput::Key},
    {"a character", CloseInput::Character},
    {"a left click", CloseInput::LeftClick},
    {"a typed key", CloseInput::TypedKey},
    {"a clicked mouse button", CloseInput::ClickedMouse},
};

// The window as created and shown: class "gvMain" with its style and no extra bytes, a popup
// without title or extended style over the whole desktop. (The system adds WS_CLIPSIBLINGS to every
// top-level window. The class's icon and brush are not readable from another process under Wine.)
void CheckPreviewWindow(HWND preview) {
  CHECK_EQ(GetClassLongA(preview, GCL_STYLE), 0x0803ul);
  CHECK_EQ(GetClassLongA(preview, GCL_CBCLSEXTRA), 0ul);
  CHECK_EQ(GetClassLongA(preview, GCL_CBWNDEXTRA), 0ul);
  CHECK_EQ(static_cast<unsigned long>(GetWindowLongA(preview, GWL_STYLE)),
           static_cast<unsigned long>(WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS));
  CHECK_EQ(GetWindowLongA(preview, GWL_EXSTYLE), 0l);
  char title[16] = "?";
  GetWindowTextA(preview, title, sizeof title);
  CHECK_EQ(std::string(title), "");
  RECT rect = {};
  GetWindowRect(preview, &rect);
  CHECK(rect.left == 0 && rect.top == 0 && rect.right == 1024 && rect.bottom == 768);
  CHECK(GetParent(preview) == nullptr && GetWindow(preview, GW_OWNER) == nullptr);
  CHECK(GetMenu(preview) == nullptr);
}

void RunCloseCase(const CloseCase &c) {
  REQUIRE(PutBitmap(SampleImage(), BitmapForm::Device, 0));
  ClipboardContents before = ReadClipboard();
  RgbImage screen = ComposePreviewScreen(ExpectedResample(before.bitmap, 160, 120), 1024, 768);
  GlimvarRun run = RunOf("50%-");
  run.expectedScreen = &screen;
  run.closeWith = c.input;
  run.probeInputsThatKeepItOpen = true;
  run.duringPreview = CheckPreviewWindow;

  GlimvarOutcome outcome = RunGlimvar(run);

  CheckEndedWithZero(outcome);
  CHECK(outcome.previewShown);
  CHECK_NO_DIFFERENCE("preview screen", outcome.screenDifference);
  CHECK(outcome.keptOpen);
  CHECK_EQ(outcome.previewNote, "");
  CheckClipboardUnchanged(ReadClipboard(), before);
}

// A window of the suite's own covers part of the preview and goes away again; the uncovered part is
// invalidated, as Windows does on uncovering. (Wine keeps a copy of every window's pixels and puts
// them back itself, without a paint; the invalidation asks for the paint that Windows would.) The
// preview must blacken the part and draw the whole image again.
void RunUncoverCase() {
  REQUIRE(PutBitmap(SampleImage(), BitmapForm::Device, 0));
  RgbImage source = ReadClipboard().bitmap;
  RgbImage screen = ComposePreviewScreen(ExpectedResample(source, 640, 480), 1024, 768);
  GlimvarRun run = RunOf("200%-");
  run.expectedScreen = &screen;
  bool covered = false, repainted = false;
  run.duringPreview = [&](HWND preview) {
    RECT part = {100, 100, 600, 500};
    HWND cover = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE, part.left,
                                 part.top, part.right - part.left, part.bottom - part.top, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    DWORD start = GetTickCount();
    while (!covered && GetTickCount() - start < 5000) {
      SleepPumping(20);
      covered = !DescribeDifference(CaptureScreen(), screen).empty();
    }
    DestroyWindow(cover);
    InvalidateRect(preview, &part, TRUE);
    start = GetTickCount();
    while (!repainted && GetTickCount() - start < 5000) {
      SleepPumping(20);
      repainted = DescribeDifference(CaptureScreen(), screen).empty();
    }
  };

  GlimvarOutcome outcome = RunGlimvar(run);

  CheckEndedWithZero(outcome);
  CHECK_NO_DIFFERENCE("preview screen", outcome.screenDifference);
  CHECK(covered);
  CHECK(repainted);
}

// Wider than the screen but not as tall: drawn from the left edge, centred from top to bottom.
void RunWiderThanScreenCase() {
  REQUIRE(PutBitmap(PatternImage(400, 100, 3), BitmapForm::Device, 0));
  RgbImage source = ReadClipboard().bitmap;
  RgbImage screen = ComposePreviewScreen(ExpectedResample(source, 1200, 300), 1024, 768);
  GlimvarRun run = RunOf("x1200+");
  run.expectedScreen = &screen;
  run.closeWith = CloseInput::LeftClick;

  GlimvarOutcome outcome = RunGlimvar(run);

  CheckEndedWithZero(outcome);
  CHECK(outcome.previewShown);
  CHECK_NO_DIFFERENCE("preview screen", outcome.screenDifference);
}

// The class icon comes from the program's icon group "GVICON": one image, 32 × 32 in 16 colours.
void RunIconResourceCase() {
  HMODULE program = LoadLibraryExA(Paths().glimvar.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  REQUIRE(program);
  HRSRC group = FindResourceA(program, "GVICON", MAKEINTRESOURCEA(14)); // RT_GROUP_ICON
  REQUIRE(group);
  const uint8_t *directory =
      static_cast<const uint8_t *>(LockResource(LoadResource(program, group)));
  REQUIRE(directory && SizeofResource(program, group) >= 6 + 14);
  int count = directory[4] | directory[5] << 8;
  const uint8_t *entry = directory + 6; // width, height, colours, reserved, planes, bits, ...
  int bits = entry[6] | entry[7] << 8;
  CHECK_EQ(count, 1);
  CHECK_EQ(int(entry[0]), 32);
  CHECK_EQ(int(entry[1]), 32);
  CHECK(entry[2] == 16 || bits == 4);
  HICON icon = LoadIconA(program, "GVICON");
  CHECK(icon != nullptr);
  FreeLibrary(program);
}

} // namespace

void AddPreviewCases() {
  for (const CloseCase &c : kCloseCases) {
    AddCase(std::string("preview: closed by ") + c.name, [&c] { RunCloseCase(c); });
  }
  AddCase("preview: repainted when uncovered", RunUncoverCase);
  AddCase("preview: wider than the screen", RunWiderThanScreenCase);
  AddCase("preview: the class icon GVICON", RunIconResourceCase);
}
