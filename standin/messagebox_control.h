// Test controls and queries for the stand-in's message boxes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32_api.h"

struct StandinMessageBox {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};

// Every box shown since the last reset, in order.
const std::vector<StandinMessageBox> &StandinMessageBoxes();
// Called while a box is "on screen", before MessageBoxA returns: lets a test look at what the
// program still holds at the moment it reports.
void StandinOnMessageBox(std::function<void(const StandinMessageBox &)> hook);
