// What the tests of the Linux program find and read on an X display, shared by the window tests
// and the desktop suite's own X client: windows found by caption or class, the report box's text
// read off its pixels against the test's own Xft rendering, the OK button found by its face, the
// monitors a test sets up, and input through XTest as a user's keyboard and mouse give it.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

// The caption every report box has.
inline constexpr char kReportCaption[] = "Glimvar v1.0";

struct Rect {
  int x;
  int y;
  int width;
  int height;
};

// Polls `condition` every 20 ms; true once it holds, false when it did not within the time.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs);

// Replaces the test's monitors with these (named TEST-n). The first takes the screen's output,
// which hides the monitor the server makes for that output; with none the server's own monitor
// is back. False when the server then lists another number of monitors.
bool UseMonitors(Display *display, const std::vector<Rect> &monitors);

void MovePointer(Display *display, int x, int y);
void PressKey(Display *display, KeySym key);
void PressControlAnd(Display *display, KeySym key);
void Click(Display *display, unsigned button, int x, int y);
// The button pressed at one point and released at another, the pointer moved between.
void Drag(Display *display, unsigned button, int fromX, int fromY, int toX, int toY);

// A window's property of format 8 as bytes; "" when it has none.
std::string TextProperty(Display *display, Window window, Atom property);
// The instance name of its WM_CLASS.
std::string ClassName(Display *display, Window window);

// The viewable top-level window (the display has no window manager) that `matches`, or 0.
Window FindWindow(Display *display, const std::function<bool(Window)> &matches);
// A report box is captioned kReportCaption, in WM_NAME and _NET_WM_NAME both.
bool IsReportBox(Display *display, Window window);
// The preview's window has the Windows program's class, gvMain.
bool IsPreview(Display *display, Window window);
Window FindReportBox(Display *display);
Window FindPreview(Display *display);

Rect RectOf(Display *display, Window window);
Window FocusWindow(Display *display);
Window ClipboardOwner(Display *display);

// The clipboard's contents as `target`, asked for by `requestor` as a pasting program asks;
// "<refused>" when the owner refuses, "<no answer>" when it does not answer within five seconds.
std::string PasteClipboard(Display *display, Window requestor, const char *target);

// Pixels of a window or a drawing, as the server holds them.
struct Pixels {
  int width;
  int height;
  std::vector<unsigned long> values;
  unsigned long at(int x, int y) const {
    return values[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

Pixels ReadPixels(Display *display, Drawable drawable, int width, int height);

// The test's own rendering of report text: the box's font (fontconfig's sans at 10 points)
// drawn black on white through Xft, one line at a time. `font` is null when none opened.
struct TextRenderer {
  Display *display;
  XftFont *font;
  XftColor black;
  unsigned long white;
};

TextRenderer OpenRenderer(Display *display);
void CloseRenderer(TextRenderer *renderer);

// Reads the expected text off the box's pixels, line by line from the top: the first line is
// looked for anywhere, every later one at the same left edge one line height lower. A line too
// wide for the box may continue on the lines below, broken at a blank (the blanks at the break
// left out), as a message box wraps it. Each line's piece must be the longest that shows there,
// with nothing but white after it. "" when the whole text reads, else what did not.
std::string ReadBack(const Pixels &box, const TextRenderer &renderer, const std::string &text);

// The box's OK button: the longest run of its face colour in one row of the box's pixels (the
// button's face; antialiased text has that grey too, but only a few pixels at a time), and the
// column at the run's start extended up and down. Its centre in root coordinates.
bool FindOkButton(Display *display, Window box, int *centreX, int *centreY);
