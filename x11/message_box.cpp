// The interim report: "Caption: text" on stderr, until the report window takes its place. The run
// goes on as after a closed box.
#include <cstdio>

#include "platform/win32.h"

int WINAPI MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT) {
  std::fprintf(stderr, "%s: %s\n", lpCaption != nullptr ? lpCaption : "",
               lpText != nullptr ? lpText : "");
  return IDOK;
}
