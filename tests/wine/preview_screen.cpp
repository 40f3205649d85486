/*
 * Captures the real screen and composes the picture expected on it, so that the two can be
 * compared. The composed picture passes through a bitmap of the screen's format, which makes it
 * lose the same colour bits.
 */
#include "tests/wine/preview_screen.h"

#include "platform/win32.h"
#include "tests/wine/put_clipboard.h"
#include "tests/wine/read_clipboard.h"

RgbImage CaptureScreen() {
  RgbImage image;
  int32_t width = GetSystemMetrics(SM_CXSCREEN);
  int32_t height = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ displaced = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  // The bitmap must leave the memory context before it is deleted, as GDI does not delete a
  // selected bitmap.
  SelectObject(memory, displaced);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  ReadBitmapRows(bitmap, &image);
  DeleteObject(bitmap);
  return image;
}

// On a screen 1024 wide, an image 301 wide starts at 512 - 150 = 362, where halving the difference
// would give 361. One 1100 wide gives -38, which becomes 0.
void PreviewOrigin(int32_t screenWidth, int32_t screenHeight, int32_t width, int32_t height,
                   int32_t *x, int32_t *y) {
  *x = screenWidth / 2 - width / 2;
  *y = screenHeight / 2 - height / 2;
  if (*x < 0) {
    *x = 0;
  }
  if (*y < 0) {
    *y = 0;
  }
}

RgbImage ComposePreviewScreen(const RgbImage &image, int32_t screenWidth, int32_t screenHeight) {
  RgbImage screen = MakeImage(screenWidth, screenHeight, Rgb{0, 0, 0});
  int32_t left, top;
  PreviewOrigin(screenWidth, screenHeight, image.width, image.height, &left, &top);
  // The origin is never negative, so only the right and bottom edges need a bound.
  for (int32_t y = 0; y < image.height && top + y < screenHeight; ++y) {
    for (int32_t x = 0; x < image.width && left + x < screenWidth; ++x) {
      SetPixel(screen, left + x, top + y, PixelAt(image, x, y));
    }
  }
  return ThroughScreenFormat(screen);
}

RgbImage ThroughScreenFormat(const RgbImage &image) {
  RgbImage shown;
  HBITMAP bitmap = MakeScreenBitmap(image);
  // A failed read may leave part of a picture, so the result is reset to an empty image.
  if (!bitmap || !ReadBitmapRows(bitmap, &shown)) {
    shown = RgbImage{};
  }
  DeleteObject(bitmap);
  return shown;
}
