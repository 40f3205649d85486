#include "app/preview_window.h"
#include "image/dib.h"

void DrawCentered(HWND window, HGLOBAL block, int32_t width, int32_t height) {
  RECT client;
  GetClientRect(window, &client);
  // Each side is halved on its own, truncating, before the subtraction: 801 wide in 1024 gives
  // 512 - 400 = 112.
  int32_t x = client.right / 2 - width / 2;
  int32_t y = client.bottom / 2 - height / 2;
  if (x < 0)
    x = 0;
  if (y < 0)
    y = 0;
  HDC dc = GetDC(window);
  void *locked = GlobalLock(block);
  SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                    static_cast<UINT>(height), DibPixels(locked),
                    static_cast<const BITMAPINFO *>(locked), DIB_RGB_COLORS);
  GlobalUnlock(block);
  ReleaseDC(window, dc);
}
