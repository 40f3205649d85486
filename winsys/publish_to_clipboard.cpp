#include "winsys/publish_to_clipboard.h"

#include "command/report_error.h"
#include "image/dib.h"

// The DCs are given back before the clipboard is opened, and the clipboard is closed before any
// report, so no shared resource is held while a report waits for the user.
bool PublishToClipboard(HGLOBAL block, int32_t width, int32_t height, DWORD capturedSequence) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // Compatible with the screen, not the memory DC, whose default bitmap is monochrome.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);

  int rows = 0;
  if (bitmap != nullptr) {
    HGDIOBJ displaced = SelectObject(memory, bitmap);
    // SetDIBitsToDevice converts the 24-bit rows into the screen's colour format.
    void *locked = GlobalLock(block);
    rows = SetDIBitsToDevice(memory, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0,
                             0, 0, static_cast<UINT>(height), DibPixels(locked),
                             static_cast<const BITMAPINFO *>(locked), DIB_RGB_COLORS);
    GlobalUnlock(block);
    SelectObject(memory, displaced);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  // A bitmap that was made but not handed over stays undeleted: the run ends right after.
  if (rows == 0) {
    ReportError("Clipboard error");
    return false;
  }
  if (!OpenClipboard(nullptr)) {
    ReportError("Clipboard error");
    return false;
  }
  // Compared once the clipboard is ours, so nothing can come in between this and the emptying.
  if (GetClipboardSequenceNumber() != capturedSequence) {
    CloseClipboard();
    ReportError("Clipboard error");
    return false;
  }
  // A kill between here and SetClipboardData leaves the clipboard empty: the system copies the
  // bitmap inside that call, and no order of these calls closes that window.
  EmptyClipboard();
  // Once set, the bitmap belongs to the clipboard.
  HANDLE set = SetClipboardData(CF_BITMAP, bitmap);
  CloseClipboard();
  if (set == nullptr) {
    ReportError("Clipboard error");
    return false;
  }
  return true;
}
