// The preview: a full-screen black window on the pointer's monitor with the result drawn 1:1
// centred (over a checkerboard where it has alpha), from an image in the server's own pixel
// format made once. The preview's module.
#include "x11/windows/preview_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "image/dib.h"
#include "x11/clipboard/x_error_trap.h"
#include "x11/windows/pointer_monitor.h"
#include "x11/windows/window_modules.h"
#include "x11/windows/window_setup.h"

namespace {

constexpr char kClassName[] = "gvMain";
// How long the preview keeps asking for the keyboard while another client holds it (a hotkey
// daemon until its key is released, a window manager in the middle of a binding).
constexpr int kGrabTries = 100;
constexpr long kGrabPauseNanoseconds = 10 * 1000 * 1000;

// The visual the preview draws with: the screen's own when it is true colour, else the deepest
// true-colour visual the screen offers, in a colormap of its own.
struct PreviewVisual {
  Visual *visual;
  int depth;
  Colormap colormap; // 0 for the screen's own
};

bool ChooseVisual(Display *display, int screen, PreviewVisual *chosen) {
  Visual *visual = DefaultVisual(display, screen);
  if (visual->c_class == TrueColor) {
    *chosen = PreviewVisual{visual, DefaultDepth(display, screen), 0};
    return true;
  }
  XVisualInfo wanted{};
  wanted.screen = screen;
  wanted.c_class = TrueColor;
  int count = 0;
  XVisualInfo *found = XGetVisualInfo(display, VisualScreenMask | VisualClassMask, &wanted, &count);
  if (found == nullptr)
    return false;
  int best = 0;
  for (int i = 1; i < count; ++i)
    if (found[i].depth > found[best].depth)
      best = i;
  const Window root = RootWindow(display, screen);
  *chosen = PreviewVisual{found[best].visual, found[best].depth,
                          XCreateColormap(display, root, found[best].visual, AllocNone)};
  XFree(found);
  return true;
}

// One colour channel of 8 bits scaled to the `bits` of the visual's mask.
unsigned long ScaleChannel(unsigned value, int bits) {
  if (bits <= 8)
    return value >> (8 - bits);
  return (static_cast<unsigned long>(value) << (bits - 8)) | (value >> (16 - bits));
}

struct ChannelMask {
  int shift;
  int bits;
};

ChannelMask MaskOf(unsigned long mask) {
  ChannelMask channel{0, 0};
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++channel.shift;
  }
  while ((mask & 1) != 0) {
    mask >>= 1;
    ++channel.bits;
  }
  return channel;
}

// One row of a result with alpha as it shows over the checkerboard: each channel c of alpha a
// over the square's grey g, (c × a + g × (255 - a) + 127) / 255, rounded to the nearest. `y`
// counts from the image's top.
void CompositeOverChecks(const uint8_t *bgr, const uint8_t *alpha, int32_t width, int32_t y,
                         uint8_t *out) {
  for (int32_t x = 0; x < width; ++x, bgr += 3, alpha += 3, out += 3) {
    const unsigned a = alpha[0];
    const unsigned grey =
        ((x / kCheckerSquare + y / kCheckerSquare) % 2 == 0 ? kCheckerLight : kCheckerDark) *
        (255 - a);
    for (int k = 0; k < 3; ++k)
      out[k] = static_cast<uint8_t>((bgr[k] * a + grey + 127) / 255);
  }
}

// Fills the image with the top-left image->width × image->height of the bottom-up rows, with
// alpha over the checkerboard; `shown` holds one composed row.
void ConvertRows(XImage *image, const Visual *visual, const uint8_t *rows, int32_t width,
                 int32_t height, const uint8_t *alphaRows, uint8_t *shown) {
  const int32_t stride = DibStride(width);
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                      visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
                      visual->blue_mask == 0xff;
  const ChannelMask red = MaskOf(visual->red_mask);
  const ChannelMask green = MaskOf(visual->green_mask);
  const ChannelMask blue = MaskOf(visual->blue_mask);
  for (int y = 0; y < image->height; ++y) {
    const uint8_t *source = rows + static_cast<int64_t>(height - 1 - y) * stride;
    if (alphaRows != nullptr) {
      CompositeOverChecks(source, alphaRows + static_cast<int64_t>(height - 1 - y) * stride,
                          image->width, y, shown);
      source = shown;
    }
    if (direct) {
      // The server's own order: blue, green, red and a byte of padding, as the DIB's rows hold
      // them with one byte more.
      uint8_t *target = reinterpret_cast<uint8_t *>(image->data) +
                        static_cast<int64_t>(y) * image->bytes_per_line;
      for (int x = 0; x < image->width; ++x) {
        target[4 * x] = source[3 * x];
        target[4 * x + 1] = source[3 * x + 1];
        target[4 * x + 2] = source[3 * x + 2];
        target[4 * x + 3] = 0;
      }
      continue;
    }
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = (ScaleChannel(source[3 * x + 2], red.bits) << red.shift) |
                                  (ScaleChannel(source[3 * x + 1], green.bits) << green.shift) |
                                  (ScaleChannel(source[3 * x], blue.bits) << blue.shift);
      XPutPixel(image, x, y, pixel);
    }
  }
}

// The part of the image any window on this screen can show: its top-left corner, as large as the
// screen at most, since the image never starts left of or above the window's corner.
XImage *MakeImage(Display *display, int screen, const PreviewVisual &visual, const uint8_t *rows,
                  int32_t width, int32_t height, const uint8_t *alphaRows) {
  const int shownWidth = std::min(width, DisplayWidth(display, screen));
  const int shownHeight = std::min(height, DisplayHeight(display, screen));
  XImage *image =
      XCreateImage(display, visual.visual, static_cast<unsigned>(visual.depth), ZPixmap, 0, nullptr,
                   static_cast<unsigned>(shownWidth), static_cast<unsigned>(shownHeight), 32, 0);
  if (image == nullptr)
    return nullptr;
  image->data = static_cast<char *>(
      std::malloc(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(shownHeight)));
  if (image->data == nullptr) {
    XDestroyImage(image);
    return nullptr;
  }
  std::vector<uint8_t> shown(alphaRows != nullptr ? 3 * static_cast<size_t>(shownWidth) : 0);
  ConvertRows(image, visual.visual, rows, width, height, alphaRows, shown.data());
  return image;
}

// A window manager is asked for a full-screen window above the others, without decorations, at
// the position and size given; with none, the window simply has them.
void DescribeWindow(Display *display, Window window) {
  const WindowSetUp setUp{kClassName,
                          "",
                          "_NET_WM_WINDOW_TYPE_NORMAL",
                          {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE"},
                          0,
                          0,
                          true};
  SetUpTopLevelWindow(display, window, setUp);
}

// Takes the keyboard so that the key that ends the preview reaches it wherever the focus is.
void GrabKeyboard(Display *display, Window window) {
  for (int i = 0; i < kGrabTries; ++i) {
    if (XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
        GrabSuccess)
      return;
    const timespec pause{0, kGrabPauseNanoseconds};
    nanosleep(&pause, nullptr);
  }
}

struct PreviewState {
  Window window;
  GC gc;
  XImage *image;
  int32_t width;
  int32_t height;
  int windowWidth;
  int windowHeight;
  Atom protocols;
  Atom deleteWindow;
};

// The whole image again, centred: each side halved on its own, truncating, before the
// subtraction, and never left of or above the window's corner.
void Draw(Display *display, const PreviewState &state) {
  const int x = std::max(0, state.windowWidth / 2 - state.width / 2);
  const int y = std::max(0, state.windowHeight / 2 - state.height / 2);
  const int shownWidth = std::min(state.image->width, state.windowWidth - x);
  const int shownHeight = std::min(state.image->height, state.windowHeight - y);
  if (shownWidth > 0 && shownHeight > 0)
    XPutImage(display, state.window, state.gc, state.image, 0, 0, x, y,
              static_cast<unsigned>(shownWidth), static_cast<unsigned>(shownHeight));
}

Bool IsForWindow(Display *, XEvent *event, XPointer window) {
  return event->xany.window == *reinterpret_cast<Window *>(window);
}

// Handles one event of the preview's window; false once the preview is to end.
bool HandleEvent(Display *display, PreviewState *state, const XEvent &event) {
  switch (event.type) {
  case Expose:
    // The server has already blackened the uncovered area.
    if (event.xexpose.count == 0)
      Draw(display, *state);
    return true;
  case ConfigureNotify:
    state->windowWidth = event.xconfigure.width;
    state->windowHeight = event.xconfigure.height;
    return true;
  case MapNotify:
    XSetInputFocus(display, state->window, RevertToParent, CurrentTime);
    GrabKeyboard(display, state->window);
    return true;
  case KeyPress:
    return false;
  case ButtonPress:
    return event.xbutton.button != Button1;
  case ClientMessage:
    return !(event.xclient.message_type == state->protocols &&
             static_cast<Atom>(event.xclient.data.l[0]) == state->deleteWindow);
  default:
    return true;
  }
}

} // namespace

bool GlimvarShowPreview(Display *display, const uint8_t *rows, int32_t width, int32_t height,
                        const uint8_t *alphaRows) {
  const int screen = DefaultScreen(display);
  // Errors raised on the connection while the preview is up are counted, and otherwise dropped,
  // so that a failed creation can be told and a late focus request does nothing.
  XErrorTrap trap;
  BeginXErrorTrap(&trap, display);

  PreviewVisual visual{};
  XImage *image = nullptr;
  Window window = 0;
  GC gc = nullptr;
  bool shown = false;
  if (ChooseVisual(display, screen, &visual))
    image = MakeImage(display, screen, visual, rows, width, height, alphaRows);
  if (image != nullptr) {
    const MonitorRect monitor = PointerMonitor(display, screen);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0; // black in every true-colour visual
    attributes.border_pixel = 0;
    attributes.colormap = visual.colormap != 0 ? visual.colormap : DefaultColormap(display, screen);
    attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask;
    window =
        XCreateWindow(display, RootWindow(display, screen), monitor.x, monitor.y,
                      static_cast<unsigned>(monitor.width), static_cast<unsigned>(monitor.height),
                      0, visual.depth, InputOutput, visual.visual,
                      CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
    gc = XCreateGC(display, window, 0, nullptr);
    if (SyncXErrorTrap(&trap) == 0) {
      PreviewState state{window,
                         gc,
                         image,
                         width,
                         height,
                         monitor.width,
                         monitor.height,
                         XInternAtom(display, "WM_PROTOCOLS", False),
                         XInternAtom(display, "WM_DELETE_WINDOW", False)};
      DescribeWindow(display, window);
      XMapRaised(display, window);
      XEvent event;
      // XIfEvent sleeps until the server sends something for this window; events for the
      // caller's other windows stay queued for it.
      do
        XIfEvent(display, &event, IsForWindow, reinterpret_cast<XPointer>(&window));
      while (HandleEvent(display, &state, event));
      XUngrabKeyboard(display, CurrentTime);
      shown = true;
    }
  }
  if (gc != nullptr)
    XFreeGC(display, gc);
  if (window != 0)
    XDestroyWindow(display, window);
  if (visual.colormap != 0)
    XFreeColormap(display, visual.colormap);
  if (image != nullptr)
    XDestroyImage(image);
  EndXErrorTrap(&trap);
  return shown;
}
