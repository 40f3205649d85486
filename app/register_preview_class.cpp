/*
 * Ties the preview's window procedure, icon, arrow cursor and black background to the class name
 * that CreatePreviewWindow asks for.
 */
#include "app/preview_window.h"

void RegisterPreviewClass(HINSTANCE instance) {
  WNDCLASSA previewClass{};
  previewClass.style = CS_VREDRAW | CS_HREDRAW | CS_SAVEBITS;
  previewClass.lpfnWndProc = PreviewWindowProc;
  previewClass.cbClsExtra = 0;
  previewClass.cbWndExtra = 0;
  previewClass.hInstance = instance;
  previewClass.hIcon = LoadIconA(instance, "GVICON");
  previewClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  previewClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  previewClass.lpszMenuName = nullptr;
  // Has to match the name in CreatePreviewWindow, or creation there fails.
  previewClass.lpszClassName = "gvMain";
  RegisterClassA(&previewClass);
}
