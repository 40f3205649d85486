#include "app/display_state.h"
#include "app/preview_window.h"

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
