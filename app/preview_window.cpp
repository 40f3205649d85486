// The full-screen preview: its window class, the window, the drawing and the message loop, and the
// image they show.
#include "app/preview_window.h"

#include "image/dib.h"

namespace {

constexpr char kClassName[] = "gvMain";
constexpr char kIconName[] = "GVICON";

// What the preview shows: the result block and its size. Null and zero until the run has made the
// result; written once, right after resampling, and only read afterwards, on every paint.
HGLOBAL displayBlock = nullptr;
int32_t displayWidth = 0;
int32_t displayHeight = 0;

} // namespace

void SetPreviewImage(HGLOBAL block, int32_t width, int32_t height) {
  displayBlock = block;
  displayWidth = width;
  displayHeight = height;
}

PreviewImage CurrentPreviewImage() {
  return PreviewImage{displayBlock, displayWidth, displayHeight};
}

void RegisterPreviewClass(HINSTANCE instance) {
  WNDCLASSA previewClass{};
  previewClass.style = CS_VREDRAW | CS_HREDRAW | CS_SAVEBITS;
  previewClass.lpfnWndProc = PreviewWindowProc;
  previewClass.cbClsExtra = 0;
  previewClass.cbWndExtra = 0;
  previewClass.hInstance = instance;
  previewClass.hIcon = LoadIconA(instance, kIconName);
  previewClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  previewClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  previewClass.lpszMenuName = nullptr;
  previewClass.lpszClassName = kClassName;
  RegisterClassA(&previewClass);
}

HWND CreatePreviewWindow(HINSTANCE instance) {
  RECT desktop;
  GetWindowRect(GetDesktopWindow(), &desktop);
  // WS_POPUP alone: no border or caption, and hidden until RunPreview shows it.
  return CreateWindowExA(0, kClassName, "", WS_POPUP, desktop.left, desktop.top,
                         desktop.right - desktop.left, desktop.bottom - desktop.top, nullptr,
                         nullptr, instance, nullptr);
}

int32_t RunPreview(HWND window) {
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  MSG message;
  for (;;) {
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      // Sleep until input arrives: the picture may stay on screen for a long time, and polling
      // would keep a processor core busy all along.
      WaitMessage();
      continue;
    }
    if (message.message == WM_QUIT)
      return static_cast<int32_t>(message.wParam);
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

LRESULT CALLBACK PreviewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_PAINT: {
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    FillRect(paint.hdc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(window, &paint);
    // Drawn through a device context of its own, so the whole image is drawn again, not only the
    // part inside the update rectangle.
    DrawCentered(window, displayBlock, displayWidth, displayHeight);
    return 0;
  }
  case WM_KEYDOWN:
  case WM_CHAR:
  case WM_LBUTTONDOWN:
    DestroyWindow(window);
    return 0;
  case WM_DESTROY:
    PostQuitMessage(0);
    return 0;
  default:
    return DefWindowProcA(window, message, wParam, lParam);
  }
}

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
