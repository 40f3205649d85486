#include "app/preview_window.h"

int32_t RunPreview(HWND window) {
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  MSG message;
  for (;;) {
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      // Sleep until input arrives: the picture may stay on screen for a long time, and polling
      // would keep a processor core busy all along.
      WaitMessage();
      continue;
    }
    if (message.message == WM_QUIT)
      return static_cast<int32_t>(message.wParam);
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}
