#include <utility>

#include "standin/messagebox_control.h"
#include "standin/trace.h"

namespace {
std::vector<StandinMessageBox> shownBoxes;
std::function<void(const StandinMessageBox &)> onShow;
} // namespace

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  StandinMessageBox box{hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "", uType};
  shownBoxes.push_back(box);
  StandinTrace("MessageBoxA");
  if (onShow)
    onShow(box);
  return 1; // IDOK
}

const std::vector<StandinMessageBox> &StandinMessageBoxes() {
  return shownBoxes;
}

void StandinOnMessageBox(std::function<void(const StandinMessageBox &)> hook) {
  onShow = std::move(hook);
}

void StandinResetMessageBoxes() {
  shownBoxes.clear();
  onShow = nullptr;
}
