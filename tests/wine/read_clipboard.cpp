/*
 * Takes a copy of the clipboard within one open and close: the listed formats, the CF_BITMAP and
 * the CF_TEXT. The bitmap goes through GetDIBits into an image sized beforehand, and the text is
 * copied to a string, all before CloseClipboard, because the handles belong to the clipboard and
 * not to the reader.
 */
#include "tests/wine/read_clipboard.h"

#include "tests/wine/helper_window.h"
#include "tests/wine/put_clipboard.h"

bool ReadBitmapRows(HBITMAP bitmap, RgbImage *image) {
  BITMAP description = {};
  if (!GetObjectA(bitmap, sizeof description, &description)) {
    return false;
  }
  *image = MakeImage(description.bmWidth, description.bmHeight, Rgb{0, 0, 0});
  BITMAPINFOHEADER header = Header24(description.bmWidth, description.bmHeight);
  HDC screen = GetDC(nullptr);
  int rows = GetDIBits(screen, bitmap, 0, description.bmHeight, image->rows.data(),
                       reinterpret_cast<BITMAPINFO *>(&header), DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return rows == description.bmHeight;
}

ClipboardContents ReadClipboard(bool withPixels) {
  ClipboardContents contents;
  // Another program may be holding the clipboard, so a failed open is retried up to 200 times with
  // a pumped wait of 10 ms, about two seconds in all. After that the result goes back with opened
  // still false.
  for (int attempt = 0; attempt < 200 && !contents.opened; ++attempt) {
    contents.opened = OpenClipboard(DriverWindow()) != 0;
    if (!contents.opened) {
      SleepPumping(10);
    }
  }
  if (!contents.opened) {
    return contents;
  }
  for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
    contents.formats.push_back(format);
  }
  if (HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP))) {
    BITMAP description = {};
    GetObjectA(bitmap, sizeof description, &description);
    contents.bitmapBitsPerPixel = description.bmBitsPixel;
    if (withPixels) {
      contents.hasBitmap = ReadBitmapRows(bitmap, &contents.bitmap);
    } else {
      contents.hasBitmap = true;
      contents.bitmap.width = description.bmWidth;
      contents.bitmap.height = description.bmHeight;
    }
  }
  if (HANDLE text = GetClipboardData(CF_TEXT)) {
    contents.hasText = true;
    contents.text = static_cast<const char *>(GlobalLock(text));
    GlobalUnlock(text);
  }
  CloseClipboard();
  return contents;
}
