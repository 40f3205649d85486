// The message box of the Linux program: the report window. It has one button, OK, so OK is always
// the answer.
#include "platform/win32.h"
#include "x11/windows/report_window.h"

int WINAPI MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT) {
  ShowReportWindow(lpCaption != nullptr ? lpCaption : "", lpText != nullptr ? lpText : "");
  return 1; // IDOK
}
