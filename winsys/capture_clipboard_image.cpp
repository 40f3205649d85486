#include "winsys/capture_clipboard_image.h"

#include "command/report_error.h"
#include "image/dib.h"
#include "winsys/packed_dib.h"

// GetObjectA is given the whole record; on the 32-bit target that is 24 bytes.
static_assert(sizeof(void *) != 4 || sizeof(BITMAP) == 24);

// The system turns a packed DIB into the bitmap without checking the block's size, so a short
// block would hand over bytes from past its end. Checked as it lies on the clipboard, without
// converting anything; an owner that renders nothing when asked fails here too.
static bool ClipboardDibIsComplete(UINT format) {
  HGLOBAL dib = GetClipboardData(format);
  if (dib == nullptr)
    return false;
  const void *bytes = GlobalLock(dib);
  const bool complete = bytes != nullptr && PackedDibIsComplete(bytes, GlobalSize(dib));
  GlobalUnlock(dib);
  return complete;
}

enum ListedImage { NoImage, ImageListed, BrokenDib };

// Every packed DIB that the owner put is checked: with CF_DIB and CF_DIBV5 both there, the system
// picks the one it builds the bitmap from (Wine takes CF_DIB, whichever came first), and another
// program may read either. The system lists what it derives after the owner's formats, CF_BITMAP
// first (a CF_DIBV5 alone lists as CF_DIBV5, CF_BITMAP, CF_DIB), so the walk ends at CF_BITMAP:
// a DIB after it is made from the owner's data on request, and asking for it would convert the
// whole image just to check it. NoImage when none is listed, also when the clipboard could not
// be opened.
static ListedImage CheckListedImage() {
  ListedImage listed = NoImage;
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
    if (format == CF_BITMAP)
      return ImageListed;
    if (format == CF_DIB || format == CF_DIBV5) {
      if (!ClipboardDibIsComplete(format))
        return BrokenDib;
      listed = ImageListed;
    }
  }
  return listed;
}

// Every failure gives the clipboard back before it reports, so other programs' copy and paste
// keeps working while the report waits for the user.
HGLOBAL CaptureClipboardImage(int32_t *width, int32_t *height, DWORD *sequence) {
  // When the opening fails, nothing is listed and capture ends as for an empty clipboard; closing
  // an unopened clipboard does no harm.
  OpenClipboard(nullptr);
  const ListedImage listed = CheckListedImage();
  if (listed == BrokenDib) {
    CloseClipboard();
    ReportError("Clipboard error");
    return nullptr;
  }
  // An owner that hangs while it renders on request holds capture up as long: the request has no
  // time-out.
  HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  if (bitmap == nullptr) {
    CloseClipboard();
    // An image that is listed but cannot be had (a compression the system cannot convert, a
    // conversion out of memory, an owner that renders nothing) is an error, not an empty clipboard.
    ReportError(listed != NoImage ? "Clipboard error" : "Clipboard empty");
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

  // Read last, while the clipboard is still ours: rendering on request may itself have set data.
  *sequence = GetClipboardSequenceNumber();
  ReleaseDC(nullptr, screen);
  CloseClipboard();
  return block;
}
