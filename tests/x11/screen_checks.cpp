/*
 * Finds windows by walking the window tree, sends them keys and clicks, and checks what they show
 * by comparing raw pixel values. The text check is a chain: OpenRenderer sets up font and colours,
 * RenderLine draws a line off-screen with them, ReadPixels fetches it, and ReadBack looks for it
 * in the box's own pixels. The input functions end with XSync, so the server has handled the input
 * when they return, but the window's program may not have reacted yet; callers poll for that with
 * WaitFor. State lives in the caller's connection and in the server, such as the TEST- monitors,
 * which UseMonitors clears at its next call.
 */
#include "tests/x11/screen_checks.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

Atom AtomNamed(Display *display, const char *name) {
  return XInternAtom(display, name, False);
}

// The line as the test draws it, one line height tall.
Pixels RenderLine(const TextRenderer &renderer, const std::string &text) {
  Display *display = renderer.display;
  const int screen = DefaultScreen(display);
  XGlyphInfo extents;
  XftTextExtents8(display, renderer.font, reinterpret_cast<const FcChar8 *>(text.data()),
                  static_cast<int>(text.size()), &extents);
  // As wide as its advance or its ink, whichever reaches further: an underscore's ink overhangs.
  const int width = std::max({1, static_cast<int>(extents.xOff), extents.width - extents.x});
  const int height = renderer.font->ascent + renderer.font->descent;
  // X refuses a pixmap with a zero side; the minimum width of 1 above keeps an empty line
  // drawable.
  const Pixmap pixmap = XCreatePixmap(display, DefaultRootWindow(display),
                                      static_cast<unsigned>(width), static_cast<unsigned>(height),
                                      static_cast<unsigned>(DefaultDepth(display, screen)));
  XftDraw *draw = XftDrawCreate(display, pixmap, DefaultVisual(display, screen),
                                DefaultColormap(display, screen));
  // A new pixmap's contents are undefined, so it is filled first, with the same white pixel that
  // BlankFrom compares against.
  XftColor white{};
  white.pixel = renderer.white;
  white.color = XRenderColor{0xffff, 0xffff, 0xffff, 0xffff};
  XftDrawRect(draw, &white, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XftDrawString8(draw, &renderer.black, renderer.font, 0, renderer.font->ascent,
                 reinterpret_cast<const FcChar8 *>(text.data()), static_cast<int>(text.size()));
  XSync(display, False);
  Pixels pixels = ReadPixels(display, pixmap, width, height);
  XftDrawDestroy(draw);
  XFreePixmap(display, pixmap);
  return pixels;
}

// The bounds test comes first because Pixels::at does no checking. The comparison is exact, so
// both sides need the same font, colours and visual.
bool ShowsAt(const Pixels &box, const Pixels &line, int x, int y) {
  if (x < 0 || y < 0 || x + line.width > box.width || y + line.height > box.height)
    return false;
  for (int row = 0; row < line.height; ++row)
    for (int column = 0; column < line.width; ++column)
      if (box.at(x + column, y + row) != line.at(column, row))
        return false;
  return true;
}

// Rows below the box and columns right of it are skipped, so an area wholly outside counts as
// blank.
bool BlankFrom(const Pixels &box, unsigned long white, int x, int y, int height) {
  for (int row = y; row < y + height && row < box.height; ++row)
    for (int column = x; column < box.width; ++column)
      if (box.at(column, row) != white)
        return false;
  return true;
}

// Gives one more line than there are newlines: "a\n\nb" becomes "a", "" and "b". Even an empty
// text gives one empty line, which is why ReadBack may use lines[0] unchecked.
std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

} // namespace

bool WaitFor(const std::function<bool()> &condition, int timeoutMs) {
  // A steady clock, so a change of the system time does not stretch or cut the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Tested before the clock, so the condition runs at least once even with a timeout of 0, and
    // once more after the last sleep.
    if (condition())
      return true;
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool UseMonitors(Display *display, const std::vector<Rect> &monitors) {
  const Window root = DefaultRootWindow(display);
  int count = 0;
  XRRMonitorInfo *existing = XRRGetMonitors(display, root, False, &count);
  for (int i = 0; i < count; ++i) {
    char *name = XGetAtomName(display, existing[i].name);
    // A prefix test: monitors with other names, such as the server's own, are left alone.
    if (std::string(name).rfind("TEST-", 0) == 0)
      XRRDeleteMonitor(display, root, existing[i].name);
    XFree(name);
  }
  XRRFreeMonitors(existing);
  XRRScreenResources *resources = XRRGetScreenResources(display, root);
  for (size_t i = 0; i < monitors.size(); ++i) {
    // An output is given to the first monitor alone; the others are set up without one, as is the
    // first when the screen has no output.
    const bool takesOutput = i == 0 && resources != nullptr && resources->noutput > 0;
    XRRMonitorInfo *monitor = XRRAllocateMonitor(display, takesOutput ? 1 : 0);
    if (takesOutput)
      monitor->outputs[0] = resources->outputs[0];
    const std::string name = "TEST-" + std::to_string(i);
    monitor->name = AtomNamed(display, name.c_str());
    monitor->primary = i == 0;
    monitor->x = monitors[i].x;
    monitor->y = monitors[i].y;
    monitor->width = monitors[i].width;
    monitor->height = monitors[i].height;
    // RandR wants the physical size in millimetres; 1000 pixels become 250 mm, roughly 100 dpi.
    monitor->mwidth = monitors[i].width / 4;
    monitor->mheight = monitors[i].height / 4;
    XRRSetMonitor(display, root, monitor);
    XRRFreeMonitors(monitor);
  }
  if (resources != nullptr)
    XRRFreeScreenResources(resources);
  XSync(display, False);
  int listed = 0;
  XRRFreeMonitors(XRRGetMonitors(display, root, True, &listed));
  // An empty request still expects one monitor, the server's own; two requested monitors expect
  // exactly two.
  return listed == std::max<int>(1, static_cast<int>(monitors.size()));
}

void MovePointer(Display *display, int x, int y) {
  // Screen -1 means the one the pointer is on; x and y are root coordinates.
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
}

void PressKey(Display *display, KeySym key) {
  // A keycode names a physical key without its shift state, so a keysym that needs Shift is sent
  // as the bare key.
  const KeyCode code = XKeysymToKeycode(display, key);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XSync(display, False);
}

void PressControlAnd(Display *display, KeySym key) {
  const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  // Control goes down before the key and comes up after PressKey has released it, so both key
  // events carry the modifier.
  XTestFakeKeyEvent(display, control, True, CurrentTime);
  PressKey(display, key);
  XTestFakeKeyEvent(display, control, False, CurrentTime);
  XSync(display, False);
}

void Click(Display *display, unsigned button, int x, int y) {
  MovePointer(display, x, y);
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XSync(display, False);
}

void Drag(Display *display, unsigned button, int fromX, int fromY, int toX, int toY) {
  MovePointer(display, fromX, fromY);
  // If the window pressed on takes button presses, X's automatic grab also sends it the release,
  // even when the pointer has left it by then.
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XSync(display, False);
  MovePointer(display, toX, toY);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XSync(display, False);
}

std::string TextProperty(Display *display, Window window, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char *data = nullptr;
  std::string text;
  // The length counts 32-bit units, so up to 4 MB are read. Passing False leaves the property on
  // the window, so it can be read again.
  if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    // Other formats yield "", but their data still has to be freed below.
    if (format == 8)
      text.assign(reinterpret_cast<char *>(data), count);
    XFree(data);
  }
  return text;
}

std::string ClassName(Display *display, Window window) {
  XClassHint hint{};
  std::string name;
  if (XGetClassHint(display, window, &hint)) {
    name = hint.res_name;
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  return name;
}

namespace {

// The first viewable window below `under` that matches, at any depth: a window manager that
// frames its windows (KWin's does) puts them below the root's children.
Window FindWindowBelow(Display *display, Window under, const std::function<bool(Window)> &matches) {
  Window root = 0;
  Window parent = 0;
  Window *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  // A window can vanish after it was listed. With an error handler that returns, as
  // window_tests.cpp installs, the call then fails and this branch of the search is dropped.
  if (!XQueryTree(display, under, &root, &parent, &children, &count))
    return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    // Skipping a child that is not viewable skips its whole subtree, which loses nothing: no
    // descendant of an unmapped window is viewable.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) ||
        attributes.map_state != IsViewable)
      continue;
    // Each window is tried before its own children. XQueryTree lists siblings from the bottom of
    // the stack up, so the lowest match wins.
    found = matches(children[i]) ? children[i] : FindWindowBelow(display, children[i], matches);
  }
  if (children != nullptr)
    XFree(children);
  return found;
}

} // namespace

Window FindWindow(Display *display, const std::function<bool(Window)> &matches) {
  return FindWindowBelow(display, DefaultRootWindow(display), matches);
}

bool IsReportBox(Display *display, Window window) {
  // A missing property reads as "", so a window with just one of the two names does not match.
  return TextProperty(display, window, XA_WM_NAME) == kReportCaption &&
         TextProperty(display, window, AtomNamed(display, "_NET_WM_NAME")) == kReportCaption;
}

bool IsPreview(Display *display, Window window) {
  return ClassName(display, window) == "gvMain";
}

Window FindReportBox(Display *display) {
  return FindWindow(display, [display](Window window) { return IsReportBox(display, window); });
}

Window FindPreview(Display *display) {
  return FindWindow(display, [display](Window window) { return IsPreview(display, window); });
}

Rect RectOf(Display *display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes))
    return Rect{0, 0, 0, 0};
  // Where it is on the screen, framed by a window manager or not.
  int x = attributes.x;
  int y = attributes.y;
  Window child = 0;
  // The attributes give a position relative to the parent. With a frame at (100, 50) and the
  // window at (4, 24) inside it, they say (4, 24), while this gives (104, 74).
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return Rect{x, y, attributes.width, attributes.height};
}

// The result may be None or PointerRoot instead of a real window.
Window FocusWindow(Display *display) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus;
}

Window ClipboardOwner(Display *display) {
  return XGetSelectionOwner(display, AtomNamed(display, "CLIPBOARD"));
}

std::string PasteClipboard(Display *display, Window requestor, const char *target) {
  const Atom property = AtomNamed(display, "GLIMVAR_TEST_PASTE");
  // The owner writes its answer to this property of the requestor, then sends SelectionNotify.
  // That event goes to the client that created the requestor, so the window must belong to this
  // connection.
  XConvertSelection(display, AtomNamed(display, "CLIPBOARD"), AtomNamed(display, target), property,
                    requestor, CurrentTime);
  XFlush(display);
  XEvent event;
  const bool answered = WaitFor(
      [&] { return XCheckTypedWindowEvent(display, requestor, SelectionNotify, &event); }, 5000);
  if (!answered)
    return "<no answer>";
  if (event.xselection.property == None)
    return "<refused>";
  return TextProperty(display, requestor, property);
}

Pixels ReadPixels(Display *display, Drawable drawable, int width, int height) {
  Pixels pixels{width, height, {}};
  // For a window, X requires it to be viewable and wholly on the screen. The values are stored row
  // by row, the order Pixels::at indexes.
  XImage *image = XGetImage(display, drawable, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr)
    return Pixels{0, 0, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.values.push_back(XGetPixel(image, x, y));
  XDestroyImage(image);
  return pixels;
}

TextRenderer OpenRenderer(Display *display) {
  const int screen = DefaultScreen(display);
  TextRenderer renderer{display, XftFontOpenName(display, screen, "sans-serif:size=10"), {}, 0};
  const XRenderColor black{0, 0, 0, 0xffff};
  XftColorAllocValue(display, DefaultVisual(display, screen), DefaultColormap(display, screen),
                     &black, &renderer.black);
  const XRenderColor white{0xffff, 0xffff, 0xffff, 0xffff};
  XftColor whiteColor;
  XftColorAllocValue(display, DefaultVisual(display, screen), DefaultColormap(display, screen),
                     &white, &whiteColor);
  // The pixel value is all that is kept, since RenderLine and BlankFrom work with raw pixels.
  renderer.white = whiteColor.pixel;
  return renderer;
}

void CloseRenderer(TextRenderer *renderer) {
  if (renderer->font != nullptr)
    XftFontClose(renderer->display, renderer->font);
  // Cleared so that a second call does nothing. The first must come before the display is closed,
  // as XftFontClose uses it.
  renderer->font = nullptr;
}

// The renderer's font must be open, since its height is read without a check.
std::string ReadBack(const Pixels &box, const TextRenderer &renderer, const std::string &text) {
  const std::vector<std::string> lines = SplitLines(text);
  const int lineHeight = renderer.font->ascent + renderer.font->descent;
  // The first line is looked for at its full width, so it must not be wrapped itself. The place
  // found fixes the left edge and the top for everything after it.
  const Pixels first = RenderLine(renderer, lines[0]);
  int left = -1;
  int y = -1;
  for (int row = 0; row < box.height && left < 0; ++row)
    for (int column = 0; column < box.width && left < 0; ++column)
      if (ShowsAt(box, first, column, row)) {
        left = column;
        y = row;
      }
  if (left < 0)
    return "the first line is not on the screen: " + lines[0];
  // Starts again with the first line, this time also checking that nothing but white follows it.
  for (const std::string &line : lines) {
    std::string rest = line;
    do {
      // True on the first round at most, for a line that was empty from the start; it takes up one
      // line height.
      if (rest.empty()) {
        if (!BlankFrom(box, renderer.white, left, y, lineHeight))
          return "an empty line is not blank, before: " + line;
        y += lineHeight;
        break;
      }
      size_t shown = 0;
      for (size_t end = rest.size(); end > 0 && shown == 0; --end) {
        // A piece may end at the line's end or just before a run of blanks. In "ab  cd" the
        // candidates are 6, the whole line, and 2, "ab"; 3 falls inside the run and is passed
        // over.
        const bool breakable = end == rest.size() || (rest[end] == ' ' && rest[end - 1] != ' ');
        if (!breakable)
          continue;
        const Pixels piece = RenderLine(renderer, rest.substr(0, end));
        // The white after the piece matters: without it "ab" would be accepted where the box shows
        // "ab" followed by wrong text.
        if (ShowsAt(box, piece, left, y) &&
            BlankFrom(box, renderer.white, left + piece.width, y, lineHeight))
          shown = end;
      }
      if (shown == 0)
        return "not on the screen at " + std::to_string(y) + ": " + rest;
      // Drops the blanks at the break: "ab  cd" with 2 shown leaves "cd". When nothing but blanks
      // remains the search gives npos, which min cuts to the length, leaving "" and ending the
      // loop.
      rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(' ', shown)));
      y += lineHeight;
    } while (!rest.empty());
  }
  return "";
}

bool FindOkButton(Display *display, Window box, int *centreX, int *centreY) {
  const Rect rect = RectOf(display, box);
  XImage *image = XGetImage(display, box, 0, 0, static_cast<unsigned>(rect.width),
                            static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
  if (image == nullptr)
    return false;
  // The pixel Xft makes of the face's grey, as the box's own drawing makes it.
  const int screen = DefaultScreen(display);
  const XRenderColor grey{0xe1e1, 0xe1e1, 0xe1e1, 0xffff};
  XftColor face;
  XftColorAllocValue(display, DefaultVisual(display, screen), DefaultColormap(display, screen),
                     &grey, &face);
  const auto isFace = [&](int x, int y) { return XGetPixel(image, x, y) == face.pixel; };
  int bestLength = 0;
  int bestX = 0;
  int bestY = 0;
  for (int y = 0; y < rect.height; ++y)
    for (int x = 0, run = 0; x < rect.width; ++x) {
      // The run starts at 0 in every row and falls back to 0 at any other colour.
      run = isFace(x, y) ? run + 1 : 0;
      // Strictly longer, so the topmost and leftmost of equal runs is kept. A run of 3 ending at
      // column 12 starts at 12 - 3 + 1 = 10.
      if (run > bestLength) {
        bestLength = run;
        bestX = x - run + 1;
        bestY = y;
      }
    }
  int top = bestY;
  int bottom = bestY;
  // Walks the column at the run's start both ways, because the longest run need not lie in the
  // button's middle row.
  while (top > 0 && isFace(bestX, top - 1))
    --top;
  while (bottom + 1 < rect.height && isFace(bestX, bottom + 1))
    ++bottom;
  // From here on isFace must not be called, since it reads this image.
  XDestroyImage(image);
  // A shorter run is taken for text, and the outputs stay untouched. Otherwise the box's origin is
  // added: a box at x 300 with a run of 80 from column 120 gives 300 + 120 + 40 = 460.
  if (bestLength < 20)
    return false;
  *centreX = rect.x + bestX + bestLength / 2;
  *centreY = rect.y + (top + bottom) / 2;
  return true;
}
