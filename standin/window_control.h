// Test controls and queries for the stand-in's windows, classes and the thread's message queue.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32_api.h"

struct StandinWindowClass {
  WNDCLASSA fields; // as RegisterClassA received them
  std::string className;
};
// Every class registered since the last reset, in order.
const std::vector<StandinWindowClass> &StandinRegisteredClasses();

struct StandinWindow {
  HWND handle;
  DWORD exStyle;
  std::string className;
  std::string title;
  DWORD style;
  int x, y, width, height;
  HWND parent;
  HMENU menu;
  HINSTANCE instance;
  LPVOID param;
  WNDPROC proc;
  bool visible;
  bool destroyed;
  bool invalid; // has an update region
  RECT update;  // bounding rectangle of the update region, client coordinates
};
// Every window created since the last reset, destroyed ones included, in order of creation.
const std::vector<StandinWindow> &StandinWindows();
// The window most recently created, or null when none was.
HWND StandinLastWindow();

// What GetWindowRect gives for the desktop window. After a reset it is the GDI screen's size at
// (0, 0): 1024 x 768 unless StandinSetScreenSize says otherwise.
void StandinSetDesktopRect(RECT desktop);

// Another window moved away and uncovered this area of the window (client coordinates): it is
// added to the update region, as the system does, so a WM_PAINT follows.
void StandinUncoverWindow(HWND window, RECT area);

// Plays the user: runs whenever WaitMessage finds nothing to deliver, and may post input with
// PostMessageA. If it posts nothing (or none is set) nothing could ever arrive, and WaitMessage
// aborts the test instead of hanging.
void StandinOnWaitMessage(std::function<void()> userInput);

struct StandinResourceRequest {
  HINSTANCE instance;
  std::string name; // "#32512" for a numeric resource
  HANDLE result;
};
const std::vector<StandinResourceRequest> &StandinIconRequests();
const std::vector<StandinResourceRequest> &StandinCursorRequests();

// Every DefWindowProcA call since the last reset (time and pt are 0).
const std::vector<MSG> &StandinDefWindowProcCalls();

// The device context BeginPaint handed out most recently, or null.
HDC StandinLastPaintDC();
