// The report box and the preview on a real X server, answered as a user answers them (keys and
// clicks through XTest): the box found by its caption, centred on the monitor that holds the
// pointer, its text copied with Ctrl+C and read back from the clipboard, closed every way it
// closes; the preview read back from the screen and compared pixel by pixel. Needs a display of
// at least 1600 × 900 that nothing else uses (tests/x11/run-window-tests starts one).
// GoogleTest before Xlib, whose macros (None, Bool, Status) would rename its identifiers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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

#include "command/report_text.h"
#include "tests/x11/screen_checks.h"
#include "tests/x11/test_pattern.h"

namespace {

// Generous: the first box of a run waits for fontconfig's cache, under the sanitizers.
constexpr int kAppearMs = 20000;
constexpr int kExitMs = 5000;

// Two monitors of unequal size, the right one lower and smaller, on a screen of 1600 × 900.
constexpr Rect kLeftMonitor{0, 0, 1000, 900};
constexpr Rect kRightMonitor{1000, 100, 600, 500};

Display *display = nullptr;
Window testWindow = 0;

Atom AtomNamed(const char *name) {
  return XInternAtom(display, name, False);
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

Window WaitForWindow(Window (*find)(Display *)) {
  Window window = 0;
  WaitFor(
      [&] {
        window = find(display);
        return window != 0;
      },
      kAppearMs);
  return window;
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
  ASSERT_TRUE(UseMonitors(display, {kLeftMonitor, kRightMonitor}));
  for (const ReportCase &c : cases) {
    SCOPED_TRACE(c.message);
    MovePointer(display, c.monitor.x + c.monitor.width / 3, c.monitor.y + c.monitor.height / 4);
    OwnClipboard();
    Driver driver;
    Start(&driver, {"report", c.message});
    const Window box = WaitForWindow(FindReportBox);
    ASSERT_NE(box, 0u) << "no window captioned " << kReportCaption;
    EXPECT_EQ(ClassName(display, box), "gvReport");
    const Rect rect = RectOf(display, box);
    const Centring gaps = GapsWithin(rect, c.monitor);
    EXPECT_GE(gaps.left, 0);
    EXPECT_GE(gaps.top, 0);
    EXPECT_LE(std::abs(gaps.left - gaps.right), 1) << gaps.left << " left, " << gaps.right;
    EXPECT_LE(std::abs(gaps.top - gaps.bottom), 1) << gaps.top << " above, " << gaps.bottom;
    EXPECT_TRUE(WaitFor([box] { return FocusWindow(display) == box; }, kExitMs))
        << "box has no focus";

    // Waiting costs nothing: no processor time used in a second on screen.
    const long before = CpuTicks(driver.pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LE(CpuTicks(driver.pid) - before, 2);
    EXPECT_EQ(ClipboardOwner(display), testWindow) << "the report took the clipboard";

    PressControlAnd(display, XK_c);
    EXPECT_TRUE(WaitFor([box] { return ClipboardOwner(display) == box; }, kExitMs));
    EXPECT_EQ(PasteClipboard(display, testWindow, "UTF8_STRING"), ReportText(c.message));
    EXPECT_EQ(PasteClipboard(display, testWindow, "STRING"), ReportText(c.message));
    EXPECT_EQ(PasteClipboard(display, testWindow, "image/png"), "<refused>");
    const std::vector<std::string> targets = PasteTargets();
    for (const char *target : {"UTF8_STRING", "STRING"})
      EXPECT_NE(std::find(targets.begin(), targets.end(), target), targets.end()) << target;

    PressKey(display, XK_Return);
    EXPECT_TRUE(Ended(&driver, kExitMs)) << "Enter did not close the box";
    EXPECT_EQ(driver.status, 0);
  }
}

TEST(ReportBox, ShowsItsTextLineByLineInTheSansFont) {
  const char *const messages[] = {"Clipboard empty", "Window creation error"};
  ASSERT_TRUE(UseMonitors(display, {kLeftMonitor, kRightMonitor}));
  MovePointer(display, kLeftMonitor.x + 20, kLeftMonitor.y + 20);
  TextRenderer renderer = OpenRenderer(display);
  ASSERT_NE(renderer.font, nullptr);
  for (const char *message : messages) {
    SCOPED_TRACE(message);
    Driver driver;
    Start(&driver, {"report", message});
    const Window box = WaitForWindow(FindReportBox);
    ASSERT_NE(box, 0u);
    const Rect rect = RectOf(display, box);
    std::string difference;
    WaitFor(
        [&] {
          difference = ReadBack(ReadPixels(display, box, rect.width, rect.height), renderer,
                                ReportText(message));
          return difference.empty();
        },
        kExitMs);
    EXPECT_EQ(difference, "");
    PressKey(display, XK_Escape);
    EXPECT_TRUE(Ended(&driver, kExitMs));
  }
  CloseRenderer(&renderer);
}

enum class Closing { Enter, KeypadEnter, Escape, Space, ClickOnOk, WindowManagerClose };

void Close(Window box, Closing how) {
  switch (how) {
  case Closing::Enter:
    PressKey(display, XK_Return);
    break;
  case Closing::KeypadEnter:
    PressKey(display, XK_KP_Enter);
    break;
  case Closing::Escape:
    PressKey(display, XK_Escape);
    break;
  case Closing::Space:
    PressKey(display, XK_space);
    break;
  case Closing::ClickOnOk: {
    int x = 0;
    int y = 0;
    ASSERT_TRUE(FindOkButton(display, box, &x, &y)) << "no OK button in the box";
    Click(display, Button1, x, y);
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
  ASSERT_TRUE(UseMonitors(display, {kLeftMonitor, kRightMonitor}));
  MovePointer(display, kRightMonitor.x + 10, kRightMonitor.y + 10);
  for (Closing how : ways) {
    SCOPED_TRACE(static_cast<int>(how));
    OwnClipboard();
    Driver driver;
    Start(&driver, {"report", "Bad resize command"});
    const Window box = WaitForWindow(FindReportBox);
    ASSERT_NE(box, 0u);
    ASSERT_TRUE(WaitFor([box] { return FocusWindow(display) == box; }, kExitMs));
    // Input that is not a closing one leaves the box up: a letter, a click on the text, a
    // right click on OK.
    const Rect rect = RectOf(display, box);
    PressKey(display, XK_a);
    Click(display, Button1, rect.x + rect.width / 2, rect.y + rect.height / 4);
    int okX = 0;
    int okY = 0;
    ASSERT_TRUE(FindOkButton(display, box, &okX, &okY));
    Click(display, Button3, okX, okY);
    EXPECT_FALSE(Ended(&driver, 300)) << "the box closed on other input";
    Close(box, how);
    EXPECT_TRUE(Ended(&driver, kExitMs)) << "the box stayed open";
    EXPECT_EQ(driver.status, 0);
    EXPECT_EQ(FindReportBox(display), 0u);
    EXPECT_EQ(ClipboardOwner(display), testWindow) << "the report took the clipboard";
  }
}

// Only Ctrl+C (and Ctrl+Insert) copy: the letter or Insert alone leave the user's copy alone.
TEST(ReportBox, CopiesNothingOnAPlainCOrInsert) {
  ASSERT_TRUE(UseMonitors(display, {kLeftMonitor, kRightMonitor}));
  MovePointer(display, kLeftMonitor.x + 20, kLeftMonitor.y + 20);
  OwnClipboard();
  Driver driver;
  Start(&driver, {"report", "Clipboard empty"});
  const Window box = WaitForWindow(FindReportBox);
  ASSERT_NE(box, 0u);
  ASSERT_TRUE(WaitFor([box] { return FocusWindow(display) == box; }, kExitMs));
  for (KeySym key : {XK_c, XK_C, XK_Insert}) {
    SCOPED_TRACE(XKeysymToString(key));
    PressKey(display, key);
    EXPECT_FALSE(WaitFor([box] { return ClipboardOwner(display) == box; }, 300))
        << "the key alone copied the report";
    EXPECT_EQ(ClipboardOwner(display), testWindow);
  }
  PressControlAnd(display, XK_Insert);
  EXPECT_TRUE(WaitFor([box] { return ClipboardOwner(display) == box; }, kExitMs))
      << "Ctrl+Insert did not copy";
  EXPECT_EQ(PasteClipboard(display, testWindow, "UTF8_STRING"), ReportText("Clipboard empty"));
  PressKey(display, XK_Escape);
  EXPECT_TRUE(Ended(&driver, kExitMs));
}

struct PointerCase {
  const char *where;
  int x;
  int y;
  Rect monitor;
};

// The monitor that holds the pointer gets the box, to the last pixel of each monitor; a pointer
// on none of them (above or below the smaller right one) gives the first.
TEST(ReportBox, IsCentredOnTheMonitorThatHoldsThePointerToItsEdges) {
  const PointerCase cases[] = {
      {"first column of the right monitor", kRightMonitor.x, kRightMonitor.y + 200, kRightMonitor},
      {"last column of the left monitor", kRightMonitor.x - 1, kRightMonitor.y + 200, kLeftMonitor},
      {"first row of the right monitor", kRightMonitor.x + 10, kRightMonitor.y, kRightMonitor},
      {"last pixel of the right monitor", kRightMonitor.x + kRightMonitor.width - 1,
       kRightMonitor.y + kRightMonitor.height - 1, kRightMonitor},
      {"above the right monitor, on none", kRightMonitor.x + 10, kRightMonitor.y - 1, kLeftMonitor},
      {"below the right monitor, on none", kRightMonitor.x + 10,
       kRightMonitor.y + kRightMonitor.height, kLeftMonitor},
  };
  ASSERT_TRUE(UseMonitors(display, {kLeftMonitor, kRightMonitor}));
  for (const PointerCase &c : cases) {
    SCOPED_TRACE(c.where);
    MovePointer(display, c.x, c.y);
    Driver driver;
    Start(&driver, {"report", "Too big"});
    const Window box = WaitForWindow(FindReportBox);
    ASSERT_NE(box, 0u);
    const Centring gaps = GapsWithin(RectOf(display, box), c.monitor);
    EXPECT_GE(gaps.left, 0);
    EXPECT_GE(gaps.top, 0);
    EXPECT_LE(std::abs(gaps.left - gaps.right), 1) << gaps.left << " left, " << gaps.right;
    EXPECT_LE(std::abs(gaps.top - gaps.bottom), 1) << gaps.top << " above, " << gaps.bottom;
    PressKey(display, XK_Escape);
    EXPECT_TRUE(Ended(&driver, kExitMs));
  }
}

enum class Spot { Ok, Text, OutsideTheBox };

struct DragCase {
  const char *what;
  Spot pressed;
  Spot released;
};

// A click on OK counts only when the button goes down and comes up on OK, as a push button's
// does: a press on OK taken off it, or a press elsewhere brought onto it, leaves the box up, and
// the box still closes on a click on OK afterwards.
TEST(ReportBox, StaysUpWhenTheButtonIsNotBothPressedAndReleasedOnOk) {
  const DragCase cases[] = {
      {"pressed on OK, released on the text", Spot::Ok, Spot::Text},
      {"pressed on OK, released outside the box", Spot::Ok, Spot::OutsideTheBox},
      {"pressed on the text, released on OK", Spot::Text, Spot::Ok},
      {"pressed outside the box, released on OK", Spot::OutsideTheBox, Spot::Ok},
  };
  ASSERT_TRUE(UseMonitors(display, {kLeftMonitor, kRightMonitor}));
  MovePointer(display, kLeftMonitor.x + 20, kLeftMonitor.y + 20);
  for (const DragCase &c : cases) {
    SCOPED_TRACE(c.what);
    Driver driver;
    Start(&driver, {"report", "Bad resize command"});
    const Window box = WaitForWindow(FindReportBox);
    ASSERT_NE(box, 0u);
    int okX = 0;
    int okY = 0;
    ASSERT_TRUE(WaitFor([&] { return FindOkButton(display, box, &okX, &okY); }, kExitMs));
    const Rect rect = RectOf(display, box);
    const auto at = [&](Spot spot, int *x, int *y) {
      *x = spot == Spot::Ok ? okX : spot == Spot::Text ? rect.x + rect.width / 2 : rect.x - 20;
      *y = spot == Spot::Ok ? okY : spot == Spot::Text ? rect.y + rect.height / 4 : rect.y + 20;
    };
    int fromX = 0;
    int fromY = 0;
    int toX = 0;
    int toY = 0;
    at(c.pressed, &fromX, &fromY);
    at(c.released, &toX, &toY);
    Drag(display, Button1, fromX, fromY, toX, toY);
    EXPECT_FALSE(Ended(&driver, 300)) << "the box closed";
    Click(display, Button1, okX, okY);
    EXPECT_TRUE(Ended(&driver, kExitMs)) << "a click on OK no longer closes the box";
    EXPECT_EQ(driver.status, 0);
  }
}

// A window's property of 32-bit items (atoms, cardinals) as numbers; empty when it has none.
std::vector<unsigned long> LongsProperty(Window window, const char *property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char *data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display, window, AtomNamed(property), 0, 64, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    for (unsigned long i = 0; i < count && format == 32; ++i)
      values.push_back(reinterpret_cast<unsigned long *>(data)[i]);
    XFree(data);
  }
  return values;
}

std::vector<std::string> AtomNames(const std::vector<unsigned long> &atoms) {
  std::vector<std::string> names;
  for (unsigned long atom : atoms) {
    char *name = XGetAtomName(display, atom);
    names.push_back(name != nullptr ? name : "");
    XFree(name);
  }
  return names;
}

struct SetUpCase {
  std::vector<std::string> driverArgs;
  Window (*find)(Display *);
  const char *className;
  const char *title;
  const char *windowType;
  std::vector<std::string> states;
  bool fixedSize;
};

// What each window tells a window manager (ICCCM, EWMH): its class and title, the close it wants
// as a message, its process, its type and state, and for the box its one size.
TEST(Windows, DescribeThemselvesToTheWindowManager) {
  const SetUpCase cases[] = {
      {{"report", "Clipboard empty"},
       FindReportBox,
       "gvReport",
       kReportCaption,
       "_NET_WM_WINDOW_TYPE_DIALOG",
       {"_NET_WM_STATE_ABOVE"},
       true},
      {{"preview", "40", "30"},
       FindPreview,
       "gvMain",
       "",
       "_NET_WM_WINDOW_TYPE_NORMAL",
       {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE"},
       false},
  };
  ASSERT_TRUE(UseMonitors(display, {kLeftMonitor, kRightMonitor}));
  MovePointer(display, kLeftMonitor.x + 20, kLeftMonitor.y + 20);
  for (const SetUpCase &c : cases) {
    SCOPED_TRACE(c.className);
    Driver driver;
    Start(&driver, c.driverArgs);
    const Window window = WaitForWindow(c.find);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(ClassName(display, window), c.className);
    XClassHint classHint{};
    ASSERT_TRUE(XGetClassHint(display, window, &classHint));
    EXPECT_STREQ(classHint.res_class, c.className);
    XFree(classHint.res_name);
    XFree(classHint.res_class);
    EXPECT_EQ(TextProperty(display, window, XA_WM_NAME), c.title);
    EXPECT_EQ(TextProperty(display, window, AtomNamed("_NET_WM_NAME")), c.title);
    EXPECT_EQ(AtomNames(LongsProperty(window, "WM_PROTOCOLS")),
              std::vector<std::string>{"WM_DELETE_WINDOW"});
    EXPECT_EQ(LongsProperty(window, "_NET_WM_PID"),
              std::vector<unsigned long>{static_cast<unsigned long>(driver.pid)});
    EXPECT_NE(TextProperty(display, window, XA_WM_CLIENT_MACHINE), "");
    EXPECT_EQ(AtomNames(LongsProperty(window, "_NET_WM_WINDOW_TYPE")),
              std::vector<std::string>{c.windowType});
    EXPECT_EQ(AtomNames(LongsProperty(window, "_NET_WM_STATE")), c.states);
    XWMHints *hints = XGetWMHints(display, window);
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE((hints->flags & InputHint) != 0 && hints->input == True);
    XFree(hints);
    XSizeHints size{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, window, &size, &supplied));
    const Rect rect = RectOf(display, window);
    EXPECT_EQ((size.flags & (PMinSize | PMaxSize)) != 0, c.fixedSize);
    if (c.fixedSize) {
      EXPECT_EQ(size.min_width, rect.width);
      EXPECT_EQ(size.max_width, rect.width);
      EXPECT_EQ(size.min_height, rect.height);
      EXPECT_EQ(size.max_height, rect.height);
    }
    PressKey(display, XK_Escape);
    EXPECT_TRUE(Ended(&driver, kExitMs));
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

// The pattern with its alpha over the checkerboard's grey of 8-pixel squares (0x99 in the
// image's top-left square, 0x66 beside it), each channel rounded to the nearest.
PatternColor PatternOverChecks(int x, int width, int y) {
  const int a = PatternAlphaAt(x, width, y);
  const int grey = (x / 8 + y / 8) % 2 == 0 ? 0x99 : 0x66;
  const PatternColor c = PatternAt(x, y);
  auto over = [&](int channel) {
    // floor((channel × a + grey × (255 - a)) / 255 + 1/2)
    return static_cast<uint8_t>((2 * (channel * a + grey * (255 - a)) + 255) / 510);
  };
  return PatternColor{over(c.red), over(c.green), over(c.blue)};
}

// What the monitor must show: black, and the pattern (with alpha, over the checkerboard) from
// the centred corner on, at the screen's precision (the top bits of each channel).
Screenshot ExpectedPreview(const Rect &monitor, int width, int height, bool withAlpha = false) {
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
        color =
            withAlpha ? PatternOverChecks(x - left, width, y - top) : PatternAt(x - left, y - top);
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
  ASSERT_TRUE(UseMonitors(display, {kLeftMonitor, kRightMonitor}));
  for (const PreviewCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " on a monitor " +
                 std::to_string(c.monitor.width) + " wide");
    MovePointer(display, c.monitor.x + c.monitor.width - 5, c.monitor.y + c.monitor.height - 5);
    Driver driver;
    Start(&driver, {"preview", std::to_string(c.width), std::to_string(c.height)});
    const Window preview = WaitForWindow(FindPreview);
    ASSERT_NE(preview, 0u) << "no window of the class gvMain";
    const Rect rect = RectOf(display, preview);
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
    Click(display, Button3, c.monitor.x + 3, c.monitor.y + 3);
    Click(display, Button2, c.monitor.x + c.monitor.width / 2, c.monitor.y + c.monitor.height / 2);
    EXPECT_FALSE(Ended(&driver, 300)) << "ended by a right or middle click";
    if (c.endWithKey)
      PressKey(display, XK_x);
    else
      Click(display, Button1, c.monitor.x + c.monitor.width - 1,
            c.monitor.y + c.monitor.height - 1);
    EXPECT_TRUE(Ended(&driver, kExitMs)) << "the preview did not end";
    EXPECT_EQ(driver.status, 0);
    EXPECT_EQ(FindPreview(display), 0u);
  }
}

// A result with alpha shows over the checkerboard: transparent pixels as the squares' grey,
// opaque ones as they are, the rest in between; the black beyond the image stays.
TEST(Preview, ShowsAResultWithAlphaOverACheckerboard) {
  ASSERT_TRUE(UseMonitors(display, {kLeftMonitor, kRightMonitor}));
  const struct { int width, height; } cases[] = {{301, 203}, {1, 1}, {1101, 50}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    MovePointer(display, kLeftMonitor.x + 5, kLeftMonitor.y + 5);
    Driver driver;
    Start(&driver, {"preview-alpha", std::to_string(c.width), std::to_string(c.height)});
    ASSERT_NE(WaitForWindow(FindPreview), 0u) << "no window of the class gvMain";
    EXPECT_EQ(WaitForPicture(ExpectedPreview(kLeftMonitor, c.width, c.height, true)), "");
    PressKey(display, XK_Escape);
    EXPECT_TRUE(Ended(&driver, kExitMs)) << "the preview did not end";
    EXPECT_EQ(driver.status, 0);
  }
}

// With one monitor, or a server that lists none beyond the screen, the preview covers the screen.
TEST(Preview, CoversTheWholeScreenWhenItIsOneMonitor) {
  ASSERT_TRUE(UseMonitors(display, {}));
  const Rect screen{0, 0, DisplayWidth(display, DefaultScreen(display)),
                    DisplayHeight(display, DefaultScreen(display))};
  MovePointer(display, screen.width / 2, screen.height / 2);
  Driver driver;
  Start(&driver, {"preview", "999", "499"});
  const Window preview = WaitForWindow(FindPreview);
  ASSERT_NE(preview, 0u);
  EXPECT_EQ(WaitForPicture(ExpectedPreview(screen, 999, 499)), "");
  PressKey(display, XK_Escape);
  EXPECT_TRUE(Ended(&driver, kExitMs));
  EXPECT_EQ(driver.status, 0);
}

// Windows of other clients may vanish between a listing of the screen's windows and a look at
// one of them (a background server of the report's copy ending, for one): such errors are no
// test's business, and Xlib's default would end the tests.
int IgnoreXError(Display *, XErrorEvent *) {
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  XSetErrorHandler(IgnoreXError);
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
