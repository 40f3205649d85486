// Thread-wide last-error value.
#include "standin/win32.h"

namespace {
DWORD lastError = ERROR_SUCCESS;
}

DWORD WINAPI GetLastError() {
  return lastError;
}

void WINAPI SetLastError(DWORD dwErrCode) {
  lastError = dwErrCode;
}
