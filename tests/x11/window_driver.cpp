// Shows the Linux program's windows on the display DISPLAY names, for the window tests:
//   glimvar_window_driver report MESSAGE         the report of MESSAGE, as the program makes it
//   glimvar_window_driver preview WIDTH HEIGHT   the test pattern of that size, previewed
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

int Preview(int32_t width, int32_t height) {
  const int32_t stride = DibStride(width);
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t *row = rows.data() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(stride);
    for (int32_t x = 0; x < width; ++x) {
      const PatternColor color = PatternAt(x, y);
      row[3 * x] = color.blue;
      row[3 * x + 1] = color.green;
      row[3 * x + 2] = color.red;
    }
  }
  Display *display = XOpenDisplay(nullptr);
  if (display == nullptr)
    return 1;
  const bool shown = ShowPreview(display, rows.data(), width, height);
  XCloseDisplay(display);
  return shown ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "report") == 0) {
    ReportError(argv[2]);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "preview") == 0) {
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    if (width > 0 && height > 0)
      return Preview(width, height);
  }
  return 2;
}
