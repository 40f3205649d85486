// Shows the Linux program's windows on the display DISPLAY names, for the window tests:
//   glimvar_window_driver report MESSAGE         the report of MESSAGE, as the program makes it
//   glimvar_window_driver preview WIDTH HEIGHT   the test pattern of that size, previewed
//   glimvar_window_driver preview-alpha WIDTH HEIGHT   the same with the pattern's alpha
// Exits 0 once the window has closed, 1 when the preview could not be shown or there is no
// display for it, 2 on bad arguments.
#include <X11/Xlib.h>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "command/report_error.h"
#include "image/dib.h"
#include "tests/x11/test_pattern.h"
#include "x11/windows/preview_window.h"

namespace {

int Preview(int32_t width, int32_t height, bool withAlpha) {
  const int32_t stride = DibStride(width);
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * static_cast<size_t>(height));
  std::vector<uint8_t> alphaRows(rows.size());
  for (int32_t y = 0; y < height; ++y) {
    const size_t rowAt = static_cast<size_t>(height - 1 - y) * static_cast<size_t>(stride);
    uint8_t *row = rows.data() + rowAt;
    uint8_t *alpha = alphaRows.data() + rowAt;
    for (int32_t x = 0; x < width; ++x) {
      const PatternColor color = PatternAt(x, y);
      row[3 * x] = color.blue;
      row[3 * x + 1] = color.green;
      row[3 * x + 2] = color.red;
      alpha[3 * x] = alpha[3 * x + 1] = alpha[3 * x + 2] = PatternAlphaAt(x, width, y);
    }
  }
  Display *display = XOpenDisplay(nullptr);
  if (display == nullptr)
    return 1;
  const bool shown =
      ShowPreview(display, rows.data(), width, height, withAlpha ? alphaRows.data() : nullptr);
  XCloseDisplay(display);
  return shown ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "report") == 0) {
    ReportError(argv[2]);
    return 0;
  }
  const bool withAlpha = argc == 4 && std::strcmp(argv[1], "preview-alpha") == 0;
  if (argc == 4 && (withAlpha || std::strcmp(argv[1], "preview") == 0)) {
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    if (width > 0 && height > 0)
      return Preview(width, height, withAlpha);
  }
  return 2;
}
