#include "app_test_support.h"

#include <algorithm>

#include "app/preview_window.h"
#include "app/win_main.h"
#include "standin/clipboard_control.h"
#include "standin/gdi_control.h"
#include "standin/process_control.h"
#include "standin/reset_control.h"
#include "standin/trace.h"
#include "standin/window_control.h"

void ResetEverything() {
  StandinResetAll();
  SetPreviewImage(nullptr, 0, 0);
}

int RunProgram(const std::string &commandLine) {
  StandinSetCommandLine(commandLine);
  // Parsed by mistake, this would give a preview at height 100 and leave the clipboard alone.
  char runtimeArgument[] = "y100-";
  return WinMain(kInstance, nullptr, runtimeArgument, SW_HIDE);
}

void PressAKeyWhenWaiting() {
  // The window is looked up when the wait happens, as none need exist yet when this is set.
  StandinOnWaitMessage([] { PostMessageA(StandinLastWindow(), WM_KEYDOWN, ' ', 0); });
}

HBITMAP PatternBitmap(int32_t width, int32_t height) {
  std::vector<uint32_t> values;
  values.reserve(static_cast<std::size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      values.push_back(PatternRgb(x, y));
  return StandinCreateBitmap(width, height, 24, values);
}

HBITMAP PutPicture(int32_t width, int32_t height) {
  HBITMAP picture = PatternBitmap(width, height);
  StandinPutClipboardBitmap(picture);
  return picture;
}

bool AnyWindowAlive() {
  return std::any_of(StandinWindows().begin(), StandinWindows().end(),
                     [](const StandinWindow &window) { return !window.destroyed; });
}

std::vector<std::string> TraceOf(const std::vector<std::string> &names) {
  std::vector<std::string> picked;
  // A name must match the whole entry or reach up to a blank, so "GetDC" does not pick up
  // "GetDCEx".
  for (const std::string &entry : StandinTraceLog())
    for (const std::string &name : names)
      if (entry == name || entry.rfind(name + " ", 0) == 0) {
        picked.push_back(entry);
        break;
      }
  return picked;
}

int TraceIndex(const std::string &entry) {
  const std::vector<std::string> &log = StandinTraceLog();
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i] == entry)
      return static_cast<int>(i);
  return -1;
}
