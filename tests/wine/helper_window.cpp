/*
 * Creates hidden windows and provides waits that keep answering their messages. Both wait loops
 * drain the queue, test for their end and then sleep until new input or the remaining time wakes
 * them.
 */
#include "tests/wine/helper_window.h"

HWND CreateHelperWindow(const char *className, WNDPROC procedure) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = procedure ? procedure : DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = className;
  // The first registration of a class name in a process decides its window procedure; registering
  // the name again does not replace it.
  RegisterClassA(&windowClass);
  return CreateWindowExA(0, className, className, WS_OVERLAPPED, 0, 0, 64, 64, nullptr, nullptr,
                         windowClass.hInstance, nullptr);
}

HWND DriverWindow() {
  static HWND window = CreateHelperWindow("GlimvarSuiteDriver", nullptr);
  return window;
}

void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void SleepPumping(DWORD ms) {
  DWORD start = GetTickCount();
  for (;;) {
    PumpMessages();
    // Unsigned subtraction gives the right span even when the tick count wraps around.
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= ms) {
      return;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
  }
}

bool WaitPumping(HANDLE event, DWORD timeoutMs) {
  return WaitAnyPumping(1, &event, timeoutMs) == 0;
}

int WaitAnyPumping(int count, const HANDLE *handles, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    PumpMessages();
    // Polling before the time check gives even a timeout of 0 one look at the handles. The lowest
    // signalled index wins.
    DWORD signalled = WaitForMultipleObjects(count, handles, FALSE, 0);
    if (signalled < WAIT_OBJECT_0 + count) {
      return static_cast<int>(signalled - WAIT_OBJECT_0);
    }
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) {
      return -1;
    }
    MsgWaitForMultipleObjects(count, handles, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
  }
}
