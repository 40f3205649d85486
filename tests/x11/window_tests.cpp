// The report box and the preview on a real X server, answered as a user answers them (keys and
// clicks through XTest): the box found by its caption, centred on the monitor that holds the
// pointer, its text copied with Ctrl+C and read back from the clipboard, closed every way it
// closes; the preview read back from the screen and compared pixel by pixel. Needs a display of
// at least 1600 × 900 that nothing else uses (tests/x11/run-window-tests starts one).
// GoogleTest before Xlib, whose macros (None, Bool, Status) would rename its identifiers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "command/report_error.h"
#include "tests/x11/test_pattern.h"

namespace {

constexpr char kCaption[] = "Glimvar v1.0";
// Generous: the first box of a run waits for fontconfig's cache, under the sanitizers.
constexpr int kAppearMs = 20000;
constexpr int kExitMs = 5000;

struct Rect {
  int x;
  int y;
  int width;
  int height;
};

// Two monitors of unequal size, the right one lower and smaller, on a screen of 1600 × 900.
constexpr Rect kLeftMonitor{0, 0, 1000, 900};
constexpr Rect kRightMonitor{1000, 100, 600, 500};

Display *display = nullptr;
Window testWindow = 0;

bool WaitFor(const std::function<bool()> &condition, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (condition())
      return true;
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Atom AtomNamed(const char *name) {
  return XInternAtom(display, name, False);
}

// Replaces the test's monitors with these. The first takes the screen's output, which hides the
// monitor the server makes for that output; with none the server's own monitor is back.
void UseMonitors(const std::vector<Rect> &monitors) {
  const Window root = DefaultRootWindow(display);
  int count = 0;
  XRRMonitorInfo *existing = XRRGetMonitors(display, root, False, &count);
  for (int i = 0; i < count; ++i) {
    char *name = XGetAtomName(display, existing[i].name);
    if (std::string(name).rfind("TEST-", 0) == 0)
      XRRDeleteMonitor(display, root, existing[i].name);
    XFree(name);
  }
  XRRFreeMonitors(existing);
  XRRScreenResources *resources = XRRGetScreenResources(display, root);
  for (size_t i = 0; i < monitors.size(); ++i) {
    const bool takesOutput = i == 0 && resources != nullptr && resources->noutput > 0;
    XRRMonitorInfo *monitor = XRRAllocateMonitor(display, takesOutput ? 1 : 0);
    if (takesOutput)
      monitor->outputs[0] = resources->outputs[0];
    const std::string name = "TEST-" + std::to_string(i);
    monitor->name = AtomNamed(name.c_str());
    monitor->primary = i == 0;
    monitor->x = monitors[i].x;
    monitor->y = monitors[i].y;
    monitor->width = monitors[i].width;
    monitor->height = monitors[i].height;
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
  ASSERT_EQ(listed, std::max<int>(1, static_cast<int>(monitors.size())));
}

void MovePointer(int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
}

void PressKey(KeySym key) {
  const KeyCode code = XKeysymToKeycode(display, key);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XSync(display, False);
}

void PressControlAnd(KeySym key) {
  const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  XTestFakeKeyEvent(display, control, True, CurrentTime);
  PressKey(key);
  XTestFakeKeyEvent(display, control, False, CurrentTime);
  XSync(display, False);
}

void Click(unsigned button, int x, int y) {
  MovePointer(x, y);
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XSync(display, False);
}

// A driver process: started for one case and never left behind, even by a failed assertion.
struct Driver {
  pid_t pid = -1;
  int status = -1;
  Driver() = default;
  Driver(const Driver &) = delete;
  Driver &operator=(const Driver &) = delete;
  ~Driver() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

void Start(Driver *driver, const std::vector<std::string> &args) {
  std::vector<char *> argv;
  std::string program = GLIMVAR_WINDOW_DRIVER;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string &arg : copies)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  driver->pid = fork();
  if (driver->pid == 0) {
    execv(program.c_str(), argv.data());
    _exit(127);
  }
}

// True once the driver has ended within the time; its exit status is then in `status`.
bool Ended(Driver *driver, int timeoutMs) {
  return WaitFor(
      [driver] {
        int status = 0;
        if (waitpid(driver->pid, &status, WNOHANG) != driver->pid)
          return false;
        driver->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        driver->pid = -1;
        return true;
      },
      timeoutMs);
}

// Processor time the process has used, in clock ticks (user and system).
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long user = 0;
  long system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14)
      user = std::stol(field);
    if (i == 15)
      system = std::stol(field);
  }
  return user + system;
}

std::string TextProperty(Window window, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char *data = nullptr;
  std::string text;
  if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 8)
      text.assign(reinterpret_cast<char *>(data), count);
    XFree(data);
  }
  return text;
}

std::string ClassName(Window window) {
  XClassHint hint{};
  std::string name;
  if (XGetClassHint(display, window, &hint)) {
    name = hint.res_name;
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  return name;
}

// The viewable top-level window (the display has no window manager) that `matches`, or 0.
Window FindWindow(const std::function<bool(Window)> &matches) {
  Window root = 0;
  Window parent = 0;
  Window *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable && matches(children[i]))
      found = children[i];
  }
  if (children != nullptr)
    XFree(children);
  return found;
}

Window FindReportBox() {
  return FindWindow([](Window window) {
    return TextProperty(window, XA_WM_NAME) == kCaption &&
           TextProperty(window, AtomNamed("_NET_WM_NAME")) == kCaption;
  });
}

Window FindPreview() {
  return FindWindow([](Window window) { return ClassName(window) == "gvMain"; });
}

Window WaitForWindow(const std::function<Window()> &find) {
  Window window = 0;
  WaitFor(
      [&] {
        window = find();
        return window != 0;
      },
      kAppearMs);
  return window;
}

Rect RectOf(Window window) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  return Rect{attributes.x, attributes.y, attributes.width, attributes.height};
}

Window FocusWindow() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus;
}

Window ClipboardOwner() {
  return XGetSelectionOwner(display, AtomNamed("CLIPBOARD"));
}

// The clipboard's contents as `target`, asked for as a pasting program asks; "<refused>" when
// the owner refuses, "<no answer>" when it does not answer within five seconds.
std::string PasteClipboard(const char *target) {
  const Atom property = AtomNamed("GLIMVAR_TEST_PASTE");
  XConvertSelection(display, AtomNamed("CLIPBOARD"), AtomNamed(target), property, testWindow,
                    CurrentTime);
  XFlush(display);
  XEvent event;
  const bool answered = WaitFor(
      [&] { return XCheckTypedWindowEvent(display, testWindow, SelectionNotify, &event); }, 5000);
  if (!answered)
    return "<no answer>";
  if (event.xselection.property == None)
    return "<refused>";
  return TextProperty(testWindow, property);
}

// The targets the clipboard's owner offers, by name.
std::vector<std::string> PasteTargets() {
  const Atom property = AtomNamed("GLIMVAR_TEST_TARGETS");
  XConvertSelection(display, AtomNamed("CLIPBOARD"), AtomNamed("TARGETS"), property, testWindow,
                    CurrentTime);
  XFlush(display);
  XEvent event;
  std::vector<std::string> names;
  if (!WaitFor([&] { return XCheckTypedWindowEvent(display, testWindow, SelectionNotify, &event); },
               5000) ||
      event.xselection.property == None)
    return names;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(display, testWindow, property, 0, 1024, True, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    for (unsigned long i = 0; i < count && format == 32; ++i) {
      char *name = XGetAtomName(display, reinterpret_cast<Atom *>(data)[i]);
      names.push_back(name);
      XFree(name);
    }
    XFree(data);
  }
  return names;
}

std::string ReportText(const char *message) {
  return std::string("** ") + message + kHelpText;
}

// The test program holds the clipboard, as a user's copy would be held, before every case.
void OwnClipboard() {
  XSetSelectionOwner(display, AtomNamed("CLIPBOARD"), testWindow, CurrentTime);
  XSync(display, False);
}

struct Centring {
  int left;
  int right;
  int top;
  int bottom;
};

Centring GapsWithin(const Rect &window, const Rect &monitor) {
  return Centring{window.x - monitor.x, monitor.x + monitor.width - (window.x + window.width),
                  window.y - monitor.y, monitor.y + monitor.height - (window.y + window.height)};
}

struct ReportCase {
  const char *message;
  Rect monitor;
};

TEST(ReportBox, ShowsTheWholeReportCentredOnThePointersMonitorAndCopiesItOnControlC) {
  const ReportCase cases[] = {{"Clipboard empty", kLeftMonitor},
                              {"Too big (max=4000)", kRightMonitor}};
  UseMonitors({kLeftMonitor, kRightMonitor});
  for (const ReportCase &c : cases) {
    SCOPED_TRACE(c.message);
    MovePointer(c.monitor.x + c.monitor.width / 3, c.monitor.y + c.monitor.height / 4);
    OwnClipboard();
    Driver driver;
    Start(&driver, {"report", c.message});
    const Window box = WaitForWindow(FindReportBox);
    ASSERT_NE(box, 0u) << "no window captioned " << kCaption;
    EXPECT_EQ(ClassName(box), "gvReport");
    const Rect rect = RectOf(box);
    const Centring gaps = GapsWithin(rect, c.monitor);
    EXPECT_GE(gaps.left, 0);
    EXPECT_GE(gaps.top, 0);
    EXPECT_LE(std::abs(gaps.left - gaps.right), 1) << gaps.left << " left, " << gaps.right;
    EXPECT_LE(std::abs(gaps.top - gaps.bottom), 1) << gaps.top << " above, " << gaps.bottom;
    EXPECT_TRUE(WaitFor([box] { return FocusWindow() == box; }, kExitMs)) << "box has no focus";

    // Waiting costs nothing: no processor time used in a second on screen.
    const long before = CpuTicks(driver.pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LE(CpuTicks(driver.pid) - before, 2);
    EXPECT_EQ(ClipboardOwner(), testWindow) << "the report took the clipboard";

    PressControlAnd(XK_c);
    EXPECT_TRUE(WaitFor([box] { return ClipboardOwner() == box; }, kExitMs));
    EXPECT_EQ(PasteClipboard("UTF8_STRING"), ReportText(c.message));
    EXPECT_EQ(PasteClipboard("STRING"), ReportText(c.message));
    EXPECT_EQ(PasteClipboard("image/png"), "<refused>");
    const std::vector<std::string> targets = PasteTargets();
    for (const char *target : {"UTF8_STRING", "STRING"})
      EXPECT_NE(std::find(targets.begin(), targets.end(), target), targets.end()) << target;

    PressKey(XK_Return);
    EXPECT_TRUE(Ended(&driver, kExitMs)) << "Enter did not close the box";
    EXPECT_EQ(driver.status, 0);
  }
}

// Pixels of a window or a drawing, as the server holds them.
struct Pixels {
  int width;
  int height;
  std::vector<unsigned long> values;
  unsigned long at(int x, int y) const {
    return values[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

Pixels ReadPixels(Drawable drawable, int width, int height) {
  Pixels pixels{width, height, {}};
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

// The test's own rendering of report text: the box's font (fontconfig's sans at 10 points)
// drawn black on white through Xft, one line at a time.
struct TextRenderer {
  XftFont *font;
  XftColor black;
  unsigned long white;
};

TextRenderer OpenRenderer() {
  const int screen = DefaultScreen(display);
  TextRenderer renderer{XftFontOpenName(display, screen, "sans-serif:size=10"), {}, 0};
  const XRenderColor black{0, 0, 0, 0xffff};
  XftColorAllocValue(display, DefaultVisual(display, screen), DefaultColormap(display, screen),
                     &black, &renderer.black);
  const XRenderColor white{0xffff, 0xffff, 0xffff, 0xffff};
  XftColor whiteColor;
  XftColorAllocValue(display, DefaultVisual(display, screen), DefaultColormap(display, screen),
                     &white, &whiteColor);
  renderer.white = whiteColor.pixel;
  return renderer;
}

// The line as the test draws it, one line height tall.
Pixels RenderLine(const TextRenderer &renderer, const std::string &text) {
  const int screen = DefaultScreen(display);
  XGlyphInfo extents;
  XftTextExtents8(display, renderer.font, reinterpret_cast<const FcChar8 *>(text.data()),
                  static_cast<int>(text.size()), &extents);
  // As wide as its advance or its ink, whichever reaches further: an underscore's ink overhangs.
  const int width = std::max({1, static_cast<int>(extents.xOff), extents.width - extents.x});
  const int height = renderer.font->ascent + renderer.font->descent;
  const Pixmap pixmap = XCreatePixmap(display, DefaultRootWindow(display),
                                      static_cast<unsigned>(width), static_cast<unsigned>(height),
                                      static_cast<unsigned>(DefaultDepth(display, screen)));
  XftDraw *draw = XftDrawCreate(display, pixmap, DefaultVisual(display, screen),
                                DefaultColormap(display, screen));
  XftColor white{};
  white.pixel = renderer.white;
  white.color = XRenderColor{0xffff, 0xffff, 0xffff, 0xffff};
  XftDrawRect(draw, &white, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XftDrawString8(draw, &renderer.black, renderer.font, 0, renderer.font->ascent,
                 reinterpret_cast<const FcChar8 *>(text.data()), static_cast<int>(text.size()));
  XSync(display, False);
  Pixels pixels = ReadPixels(pixmap, width, height);
  XftDrawDestroy(draw);
  XFreePixmap(display, pixmap);
  return pixels;
}

bool ShowsAt(const Pixels &box, const Pixels &line, int x, int y) {
  if (x < 0 || y < 0 || x + line.width > box.width || y + line.height > box.height)
    return false;
  for (int row = 0; row < line.height; ++row)
    for (int column = 0; column < line.width; ++column)
      if (box.at(x + column, y + row) != line.at(column, row))
        return false;
  return true;
}

bool BlankFrom(const Pixels &box, unsigned long white, int x, int y, int height) {
  for (int row = y; row < y + height && row < box.height; ++row)
    for (int column = x; column < box.width; ++column)
      if (box.at(column, row) != white)
        return false;
  return true;
}

std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

// Reads the expected text off the box's pixels, line by line from the top: the first line is
// looked for anywhere, every later one at the same left edge one line height lower. A line too
// wide for the box may continue on the lines below, broken at a blank (the blanks at the break
// left out), as a message box wraps it. Each line's piece must be the longest that shows there,
// with nothing but white after it. "" when the whole text reads, else what did not.
std::string ReadBack(const Pixels &box, const TextRenderer &renderer, const std::string &text) {
  const std::vector<std::string> lines = SplitLines(text);
  const int lineHeight = renderer.font->ascent + renderer.font->descent;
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
  for (const std::string &line : lines) {
    std::string rest = line;
    do {
      if (rest.empty()) {
        if (!BlankFrom(box, renderer.white, left, y, lineHeight))
          return "an empty line is not blank, before: " + line;
        y += lineHeight;
        break;
      }
      size_t shown = 0;
      for (size_t end = rest.size(); end > 0 && shown == 0; --end) {
        const bool breakable = end == rest.size() || (rest[end] == ' ' && rest[end - 1] != ' ');
        if (!breakable)
          continue;
        const Pixels piece = RenderLine(renderer, rest.substr(0, end));
        if (ShowsAt(box, piece, left, y) &&
            BlankFrom(box, renderer.white, left + piece.width, y, lineHeight))
          shown = end;
      }
      if (shown == 0)
        return "not on the screen at " + std::to_string(y) + ": " + rest;
      rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(' ', shown)));
      y += lineHeight;
    } while (!rest.empty());
  }
  return "";
}

TEST(ReportBox, ShowsItsTextLineByLineInTheSansFont) {
  const char *const messages[] = {"Clipboard empty", "Window creation error"};
  UseMonitors({kLeftMonitor, kRightMonitor});
  MovePointer(kLeftMonitor.x + 20, kLeftMonitor.y + 20);
  const TextRenderer renderer = OpenRenderer();
  ASSERT_NE(renderer.font, nullptr);
  for (const char *message : messages) {
    SCOPED_TRACE(message);
    Driver driver;
    Start(&driver, {"report", message});
    const Window box = WaitForWindow(FindReportBox);
    ASSERT_NE(box, 0u);
    const Rect rect = RectOf(box);
    std::string difference;
    WaitFor(
        [&] {
          difference =
              ReadBack(ReadPixels(box, rect.width, rect.height), renderer, ReportText(message));
          return difference.empty();
        },
        kExitMs);
    EXPECT_EQ(difference, "");
    PressKey(XK_Escape);
    EXPECT_TRUE(Ended(&driver, kExitMs));
  }
  XftFontClose(display, renderer.font);
}

// The box's OK button: the longest run of its face colour in one row of the box's pixels (the
// button's face; antialiased text has that grey too, but only a few pixels at a time), and the
// column at the run's start extended up and down.
bool FindOkButton(Window box, int *centreX, int *centreY) {
  const Rect rect = RectOf(box);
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
      run = isFace(x, y) ? run + 1 : 0;
      if (run > bestLength) {
        bestLength = run;
        bestX = x - run + 1;
        bestY = y;
      }
    }
  int top = bestY;
  int bottom = bestY;
  while (top > 0 && isFace(bestX, top - 1))
    --top;
  while (bottom + 1 < rect.height && isFace(bestX, bottom + 1))
    ++bottom;
  XDestroyImage(image);
  if (bestLength < 20)
    return false;
  *centreX = rect.x + bestX + bestLength / 2;
  *centreY = rect.y + (top + bottom) / 2;
  return true;
}

enum class Closing { Enter, KeypadEnter, Escape, Space, ClickOnOk, WindowManagerClose };

void Close(Window box, Closing how) {
  switch (how) {
  case Closing::Enter:
    PressKey(XK_Return);
    break;
  case Closing::KeypadEnter:
    PressKey(XK_KP_Enter);
    break;
  case Closing::Escape:
    PressKey(XK_Escape);
    break;
  case Closing::Space:
    PressKey(XK_space);
    break;
  case Closing::ClickOnOk: {
    int x = 0;
    int y = 0;
    ASSERT_TRUE(FindOkButton(box, &x, &y)) << "no OK button in the box";
    Click(Button1, x, y);
    break;
  }
  case Closing::WindowManagerClose: {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = box;
    event.xclient.message_type = AtomNamed("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(AtomNamed("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, box, False, NoEventMask, &event);
    XSync(display, False);
    break;
  }
  }
}

TEST(ReportBox, ClosesOnEnterEscapeSpaceAClickOnOkAndTheWindowManagersClose) {
  const Closing ways[] = {Closing::Enter, Closing::KeypadEnter, Closing::Escape,
                          Closing::Space, Closing::ClickOnOk,   Closing::WindowManagerClose};
  UseMonitors({kLeftMonitor, kRightMonitor});
  MovePointer(kRightMonitor.x + 10, kRightMonitor.y + 10);
  for (Closing how : ways) {
    SCOPED_TRACE(static_cast<int>(how));
    OwnClipboard();
    Driver driver;
    Start(&driver, {"report", "Bad resize command"});
    const Window box = WaitForWindow(FindReportBox);
    ASSERT_NE(box, 0u);
    ASSERT_TRUE(WaitFor([box] { return FocusWindow() == box; }, kExitMs));
    // Input that is not a closing one leaves the box up: a letter, a click on the text, a
    // right click on OK.
    const Rect rect = RectOf(box);
    PressKey(XK_a);
    Click(Button1, rect.x + rect.width / 2, rect.y + rect.height / 4);
    int okX = 0;
    int okY = 0;
    ASSERT_TRUE(FindOkButton(box, &okX, &okY));
    Click(Button3, okX, okY);
    EXPECT_FALSE(Ended(&driver, 300)) << "the box closed on other input";
    Close(box, how);
    EXPECT_TRUE(Ended(&driver, kExitMs)) << "the box stayed open";
    EXPECT_EQ(driver.status, 0);
    EXPECT_EQ(FindReportBox(), 0u);
    EXPECT_EQ(ClipboardOwner(), testWindow) << "the report took the clipboard";
  }
}

// The screen's pixels in a rectangle, each channel at the visual's precision.
struct Screenshot {
  Rect rect;
  std::vector<PatternColor> pixels;
};

int MaskBits(unsigned long mask) {
  int bits = 0;
  for (; mask != 0; mask >>= 1)
    bits += static_cast<int>(mask & 1);
  return bits;
}

unsigned Channel(unsigned long pixel, unsigned long mask) {
  unsigned long value = pixel & mask;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    value >>= 1;
  }
  return static_cast<unsigned>(value);
}

Screenshot TakeScreenshot(const Rect &rect) {
  Screenshot shot{rect, {}};
  XImage *image = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y,
                            static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height),
                            AllPlanes, ZPixmap);
  if (image == nullptr)
    return shot;
  const Visual *visual = DefaultVisual(display, DefaultScreen(display));
  shot.pixels.reserve(static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height));
  for (int y = 0; y < rect.height; ++y)
    for (int x = 0; x < rect.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      shot.pixels.push_back(PatternColor{static_cast<uint8_t>(Channel(pixel, visual->red_mask)),
                                         static_cast<uint8_t>(Channel(pixel, visual->green_mask)),
                                         static_cast<uint8_t>(Channel(pixel, visual->blue_mask))});
    }
  XDestroyImage(image);
  return shot;
}

// What the monitor must show: black, and the pattern from the centred corner on, at the
// screen's precision (the top bits of each channel).
Screenshot ExpectedPreview(const Rect &monitor, int width, int height) {
  const Visual *visual = DefaultVisual(display, DefaultScreen(display));
  const int redShift = 8 - MaskBits(visual->red_mask);
  const int greenShift = 8 - MaskBits(visual->green_mask);
  const int blueShift = 8 - MaskBits(visual->blue_mask);
  const int left = std::max(0, monitor.width / 2 - width / 2);
  const int top = std::max(0, monitor.height / 2 - height / 2);
  Screenshot expected{monitor, {}};
  for (int y = 0; y < monitor.height; ++y)
    for (int x = 0; x < monitor.width; ++x) {
      PatternColor color{0, 0, 0};
      if (x >= left && x < left + width && y >= top && y < top + height)
        color = PatternAt(x - left, y - top);
      expected.pixels.push_back(PatternColor{static_cast<uint8_t>(color.red >> redShift),
                                             static_cast<uint8_t>(color.green >> greenShift),
                                             static_cast<uint8_t>(color.blue >> blueShift)});
    }
  return expected;
}

// "" when the two agree, else where and how they first differ and how many pixels do.
std::string Difference(const Screenshot &seen, const Screenshot &expected) {
  if (seen.pixels.size() != expected.pixels.size())
    return "no screenshot";
  size_t differing = 0;
  std::string first;
  for (size_t i = 0; i < seen.pixels.size(); ++i) {
    const PatternColor &a = seen.pixels[i];
    const PatternColor &b = expected.pixels[i];
    if (a.red == b.red && a.green == b.green && a.blue == b.blue)
      continue;
    if (differing++ == 0) {
      char text[160];
      std::snprintf(text, sizeof text, "at (%zu, %zu) of the monitor: %d,%d,%d, expected %d,%d,%d",
                    i % static_cast<size_t>(seen.rect.width),
                    i / static_cast<size_t>(seen.rect.width), a.red, a.green, a.blue, b.red,
                    b.green, b.blue);
      first = text;
    }
  }
  return differing == 0 ? "" : std::to_string(differing) + " pixels differ, first " + first;
}

std::string WaitForPicture(const Screenshot &expected) {
  std::string difference;
  WaitFor(
      [&] {
        difference = Difference(TakeScreenshot(expected.rect), expected);
        return difference.empty();
      },
      kExitMs);
  return difference;
}

struct PreviewCase {
  Rect monitor;
  int width;
  int height;
  bool endWithKey; // else with a left click
};

TEST(Preview, ShowsTheImageCentredOneToOneOnBlackUntilAKeyOrALeftClick) {
  const PreviewCase cases[] = {
      {kRightMonitor, 401, 301, true},   // odd sizes: 100 columns left, 99 right
      {kLeftMonitor, 802, 601, false},   // even width in an even monitor
      {kRightMonitor, 1101, 701, false}, // larger both ways: the top-left corner shows
      {kLeftMonitor, 1, 1, true},
      {kRightMonitor, 701, 99, true},   // wider only: from the left edge, centred vertically
      {kLeftMonitor, 333, 1205, false}, // taller only
  };
  UseMonitors({kLeftMonitor, kRightMonitor});
  for (const PreviewCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " on a monitor " +
                 std::to_string(c.monitor.width) + " wide");
    MovePointer(c.monitor.x + c.monitor.width - 5, c.monitor.y + c.monitor.height - 5);
    Driver driver;
    Start(&driver, {"preview", std::to_string(c.width), std::to_string(c.height)});
    const Window preview = WaitForWindow(FindPreview);
    ASSERT_NE(preview, 0u) << "no window of the class gvMain";
    const Rect rect = RectOf(preview);
    EXPECT_EQ(rect.x, c.monitor.x);
    EXPECT_EQ(rect.y, c.monitor.y);
    EXPECT_EQ(rect.width, c.monitor.width);
    EXPECT_EQ(rect.height, c.monitor.height);
    const Screenshot expected = ExpectedPreview(c.monitor, c.width, c.height);
    EXPECT_EQ(WaitForPicture(expected), "");

    // Uncovered, it draws itself again.
    const Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), c.monitor.x + 7,
                                             c.monitor.y + 5, 300, 200, 0, 0, 0xffffff);
    XMapWindow(display, cover);
    XSync(display, False);
    EXPECT_NE(Difference(TakeScreenshot(c.monitor), expected), "");
    XDestroyWindow(display, cover);
    XSync(display, False);
    EXPECT_EQ(WaitForPicture(expected), "") << "not drawn again once uncovered";

    if (&c == &cases[0]) {
      const long before = CpuTicks(driver.pid);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      EXPECT_LE(CpuTicks(driver.pid) - before, 2);
    }
    // A right or middle click and the pointer's moves change nothing.
    Click(Button3, c.monitor.x + 3, c.monitor.y + 3);
    Click(Button2, c.monitor.x + c.monitor.width / 2, c.monitor.y + c.monitor.height / 2);
    EXPECT_FALSE(Ended(&driver, 300)) << "ended by a right or middle click";
    if (c.endWithKey)
      PressKey(XK_x);
    else
      Click(Button1, c.monitor.x + c.monitor.width - 1, c.monitor.y + c.monitor.height - 1);
    EXPECT_TRUE(Ended(&driver, kExitMs)) << "the preview did not end";
    EXPECT_EQ(driver.status, 0);
    EXPECT_EQ(FindPreview(), 0u);
  }
}

// With one monitor, or a server that lists none beyond the screen, the preview covers the screen.
TEST(Preview, CoversTheWholeScreenWhenItIsOneMonitor) {
  UseMonitors({});
  const Rect screen{0, 0, DisplayWidth(display, DefaultScreen(display)),
                    DisplayHeight(display, DefaultScreen(display))};
  MovePointer(screen.width / 2, screen.height / 2);
  Driver driver;
  Start(&driver, {"preview", "999", "499"});
  const Window preview = WaitForWindow(FindPreview);
  ASSERT_NE(preview, 0u);
  EXPECT_EQ(WaitForPicture(ExpectedPreview(screen, 999, 499)), "");
  PressKey(XK_Escape);
  EXPECT_TRUE(Ended(&driver, kExitMs));
  EXPECT_EQ(driver.status, 0);
}

} // namespace

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "glimvar_window_tests: no display (run tests/x11/run-window-tests)\n");
    return 1;
  }
  testWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const int result = RUN_ALL_TESTS();
  XCloseDisplay(display);
  return result;
}
