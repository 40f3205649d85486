/*
 * Records each message box instead of showing it, runs the test's hook, then answers as though OK
 * were pressed.
 */
#include <utility>

#include "standin/areas.h"
#include "standin/messagebox_control.h"
#include "standin/trace.h"

namespace {

struct MessageBoxState {
  std::vector<StandinMessageBox> shownBoxes;
  std::function<void(const StandinMessageBox &)> onShow;
};

MessageBoxState state;

} // namespace

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  StandinMessageBox box{hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "", uType};
  // Stored before the hook runs, so a hook that reads the list already finds this box as its last
  // entry.
  state.shownBoxes.push_back(box);
  StandinTrace("MessageBoxA");
  if (state.onShow)
    state.onShow(box);
  return 1; // IDOK
}

const std::vector<StandinMessageBox> &StandinMessageBoxes() {
  return state.shownBoxes;
}

void StandinOnMessageBox(std::function<void(const StandinMessageBox &)> hook) {
  state.onShow = std::move(hook);
}

void StandinResetMessageBoxes() {
  state = MessageBoxState{};
}
