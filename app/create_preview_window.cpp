#include "app/preview_window.h"

HWND CreatePreviewWindow(HINSTANCE instance) {
  RECT desktop;
  GetWindowRect(GetDesktopWindow(), &desktop);
  // WS_POPUP alone: no border or caption, and hidden until RunPreview shows it.
  return CreateWindowExA(0, "gvMain", "", WS_POPUP, desktop.left, desktop.top,
                         desktop.right - desktop.left, desktop.bottom - desktop.top, nullptr,
                         nullptr, instance, nullptr);
}
