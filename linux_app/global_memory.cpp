// The Win32 global memory calls that DIB image blocks are made of, on the C heap. A handle is the
// block's own address: nothing here moves a block except GlobalReAlloc, whose caller takes the
// handle it returns, so a lock is the handle itself.
#include <cstdlib>

#include "platform/win32.h"

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  // A zero-sized block still gets an address of its own, as a live handle needs one.
  SIZE_T bytes = dwBytes == 0 ? 1 : dwBytes;
  return (uFlags & GMEM_ZEROINIT) != 0 ? std::calloc(1, bytes) : std::malloc(bytes);
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  // Only the plain enlargement AllocateDib asks for: no flags, added bytes left as they come.
  if (hMem == nullptr || uFlags != 0)
    return nullptr;
  return std::realloc(hMem, dwBytes == 0 ? 1 : dwBytes);
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
  return hMem;
}

BOOL WINAPI GlobalUnlock(HGLOBAL) {
  // Nothing is locked in place, so nothing stays locked: the answer Win32 gives for that.
  return FALSE;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
  std::free(hMem);
  return nullptr;
}
