// The interim preview: the whole screen, no monitor choice, until the preview window proper takes
// its place.
#include "x11/preview_window.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "image/dib.h"

namespace {

// The part of the result the screen shows, as 32-bit pixels of a 24-bit TrueColor visual.
XImage *VisiblePart(Display *display, const uint8_t *rows, int32_t width, int32_t height,
                    int32_t left, int32_t top, int32_t screenWidth, int32_t screenHeight) {
  // A negative left or top means the result is larger than the screen that way, so that many
  // columns or rows are skipped. A result 2000 wide on a 1920 screen has left = 960 - 1000 = -40:
  // fromX is 40 and shownWidth is min(1960, 1920) = 1920.
  int32_t fromX = std::max(0, -left);
  int32_t fromY = std::max(0, -top);
  int32_t shownWidth = std::min(width - fromX, screenWidth - std::max(0, left));
  int32_t shownHeight = std::min(height - fromY, screenHeight - std::max(0, top));
  if (shownWidth <= 0 || shownHeight <= 0)
    return nullptr;
  int screen = DefaultScreen(display);
  uint32_t *pixels = static_cast<uint32_t *>(
      std::malloc(static_cast<size_t>(shownWidth) * static_cast<size_t>(shownHeight) * 4));
  if (pixels == nullptr)
    return nullptr;
  const size_t stride = static_cast<size_t>(DibStride(width));
  for (int32_t y = 0; y < shownHeight; ++y) {
    // Screen row fromY + y is block row height - 1 - (fromY + y): the block runs bottom-up.
    const uint8_t *in = rows + static_cast<size_t>(height - 1 - fromY - y) * stride +
                        static_cast<size_t>(fromX) * 3;
    uint32_t *out = pixels + static_cast<size_t>(y) * static_cast<size_t>(shownWidth);
    // Blue, green and red bytes become 0x00RRGGBB: 10 20 30 in hex gives 0x302010.
    for (int32_t x = 0; x < shownWidth; ++x, in += 3)
      out[x] = uint32_t{in[2]} << 16 | uint32_t{in[1]} << 8 | in[0];
  }
  // A line length of 0 lets Xlib work it out from the width and the 32-bit padding, which suits
  // rows packed without gaps.
  XImage *image = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                               reinterpret_cast<char *>(pixels), static_cast<unsigned>(shownWidth),
                               static_cast<unsigned>(shownHeight), 32, 0);
  // Once created, the image owns the pixels and XDestroyImage frees them with it; after a failure
  // they are still this function's to free.
  if (image == nullptr)
    std::free(pixels);
  return image;
}

} // namespace

bool ShowPreview(Display *display, const uint8_t *rows, int32_t width, int32_t height) {
  int screen = DefaultScreen(display);
  // VisiblePart packs pixels for depth 24 only, so another depth is refused before anything is
  // allocated.
  if (DefaultDepth(display, screen) != 24)
    return false;
  int32_t screenWidth = DisplayWidth(display, screen);
  int32_t screenHeight = DisplayHeight(display, screen);
  int32_t left = screenWidth / 2 - width / 2;
  int32_t top = screenHeight / 2 - height / 2;
  XImage *image = VisiblePart(display, rows, width, height, left, top, screenWidth, screenHeight);
  if (image == nullptr)
    return false;

  XSetWindowAttributes attributes{};
  // A window manager leaves an override-redirect window alone, neither placing it nor giving it
  // the focus, which is why the keyboard is grabbed below.
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display, screen);
  attributes.event_mask = KeyPressMask | ButtonPressMask | ExposureMask;
  Window window =
      XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(screenWidth),
                    static_cast<unsigned>(screenHeight), 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XClassHint hint{const_cast<char *>("glimvar"), const_cast<char *>("Glimvar")};
  XSetClassHint(display, window, &hint);
  XMapRaised(display, window);
  GC gc = XCreateGC(display, window, 0, nullptr);
  XGrabKeyboard(display, window, True, GrabModeAsync, GrabModeAsync, CurrentTime);

  for (bool shown = true; shown;) {
    XEvent event;
    XNextEvent(display, &event);
    // A count of 0 marks the last Expose of a batch, so a batch costs one draw of the whole image.
    if (event.type == Expose && event.xexpose.count == 0)
      XPutImage(display, window, gc, image, 0, 0, std::max(0, left), std::max(0, top),
                static_cast<unsigned>(image->width), static_cast<unsigned>(image->height));
    else if (event.type == KeyPress ||
             (event.type == ButtonPress && event.xbutton.button == Button1))
      shown = false;
  }
  XUngrabKeyboard(display, CurrentTime);
  XFreeGC(display, gc);
  XDestroyWindow(display, window);
  XDestroyImage(image);
  // Waits until the server has handled the requests above, so the window is gone before the caller
  // goes on.
  XSync(display, False);
  return true;
}
