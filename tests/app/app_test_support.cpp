#include "app_test_support.h"

#include "app/display_state.h"
#include "image/dib.h"
#include "standin/clipboard_control.h"
#include "standin/gdi_control.h"
#include "standin/memory_control.h"
#include "standin/messagebox_control.h"
#include "standin/process_control.h"
#include "standin/trace.h"
#include "standin/window_control.h"

void ResetEverything() {
  StandinResetClipboard();
  StandinResetGdi();
  StandinResetWindows();
  StandinResetMemory();
  StandinResetMessageBoxes();
  StandinResetProcess();
  StandinClearTrace();
  displayBlock = nullptr;
  displayWidth = 0;
  displayHeight = 0;
}

uint32_t PatternRgb(int32_t x, int32_t y) {
  return 0x800000u | (static_cast<uint32_t>(y) & 0xFF) << 8 | (static_cast<uint32_t>(x) & 0xFF);
}

HGLOBAL PatternBlock(int32_t width, int32_t height) {
  HGLOBAL block = AllocateDib(width, height);
  uint8_t *pixels = DibPixels(GlobalLock(block));
  for (int32_t row = 0; row < height; ++row) {
    // Memory rows run bottom-up.
    uint8_t *pixel = pixels + static_cast<int64_t>(row) * DibStride(width);
    for (int32_t x = 0; x < width; ++x, pixel += 3) {
      const uint32_t rgb = PatternRgb(x, height - 1 - row);
      pixel[0] = static_cast<uint8_t>(rgb);
      pixel[1] = static_cast<uint8_t>(rgb >> 8);
      pixel[2] = static_cast<uint8_t>(rgb >> 16);
    }
  }
  GlobalUnlock(block);
  return block;
}

HBITMAP PatternBitmap(int32_t width, int32_t height) {
  std::vector<uint32_t> values;
  values.reserve(static_cast<std::size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      values.push_back(PatternRgb(x, y));
  return StandinCreateBitmap(width, height, 24, values);
}

std::vector<std::string> TraceOf(const std::vector<std::string> &names) {
  std::vector<std::string> picked;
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

std::vector<std::string> ReportedMessages() {
  std::vector<std::string> messages;
  for (const StandinMessageBox &box : StandinMessageBoxes())
    messages.push_back(box.text.substr(0, box.text.find('\n')));
  return messages;
}
