#include "app_test_support.h"

#include "app/preview_window.h"
#include "standin/reset_control.h"
#include "standin/trace.h"

void ResetEverything() {
  StandinResetAll();
  SetPreviewImage(nullptr, 0, 0);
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
