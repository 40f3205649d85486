#include "winsys/capture_clipboard_image.h"

#include "command/report_error.h"
#include "image/dib.h"

// GetObjectA is given the whole record; on the 32-bit target that is 24 bytes.
static_assert(sizeof(void *) != 4 || sizeof(BITMAP) == 24);

// Every failure gives the clipboard back before it reports, so other programs' copy and paste
// keeps working while the report waits for the user.
HGLOBAL CaptureClipboardImage(int32_t *width, int32_t *height) {
  // When the opening fails, the request below yields no data and capture ends as for an empty
  // clipboard; closing an unopened clipboard does no harm.
  OpenClipboard(nullptr);
  HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  if (bitmap == nullptr) {
    CloseClipboard();
    ReportError("Clipboard empty");
    return nullptr;
  }

  // A size below 1 is a description that cannot be read, like one GetObjectA refuses.
  BITMAP record;
  if (GetObjectA(bitmap, sizeof record, &record) == 0 || record.bmWidth < 1 ||
      record.bmHeight < 1) {
    CloseClipboard();
    ReportError("Clipboard error");
    return nullptr;
  }
  *width = record.bmWidth;
  *height = record.bmHeight;

  HDC screen = GetDC(nullptr);
  HGLOBAL block = AllocateDib(record.bmWidth, record.bmHeight);
  if (block == nullptr) {
    ReleaseDC(nullptr, screen);
    CloseClipboard();
    ReportError("Clipboard error");
    return nullptr;
  }

  // GetDIBits converts whatever depth the bitmap has into the block's 24-bit bottom-up rows.
  void *locked = GlobalLock(block);
  const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(record.bmHeight),
                             DibPixels(locked), static_cast<BITMAPINFO *>(locked), DIB_RGB_COLORS);
  GlobalUnlock(block);
  if (rows == 0) {
    GlobalFree(block);
    ReleaseDC(nullptr, screen);
    CloseClipboard();
    ReportError("Clipboard error");
    return nullptr;
  }

  ReleaseDC(nullptr, screen);
  CloseClipboard();
  return block;
}
