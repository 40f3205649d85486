// x_test_client: the clipboard owners, and the user at glimvar's windows, that the desktop tests
// need and xclip does not offer. Input goes through XTest, as a keyboard's and a mouse's does.
//
//   x_test_client offer SECONDS [OPTION...] TYPE=FILE[=REPLY_TYPE]|TYPE=refuse...
//       takes CLIPBOARD offering each TYPE (FILE's bytes, in a property of REPLY_TYPE when given;
//       listed but refused with "refuse"). Options, for the data: --incr BYTES (by INCR in
//       pieces of BYTES), --delay MS (before each piece), --declare N|none (the INCR size it
//       declares, exact by default), --forever (junk pieces after the data, never the last),
//       --die-after PIECES. Ends when its copy is replaced or after SECONDS
//   x_test_client paste TYPE OUT_FILE [--stop-after PIECES --then die|again|stall] [--early]
//       pastes TYPE into the property xclip uses, OUT_FILE gets the bytes; --stop-after stops
//       reading an INCR reply after PIECES, then dies at once, asks again on the same window and
//       property, or stalls; --early asks with a time before the owner took the clipboard
//   x_test_client spoof COUNT TYPE
//       sends the owner COUNT requests of its own making naming the root window as requestor,
//       and prints how many bytes the root window's properties then hold from them
//   x_test_client flood COUNT TYPE
//       asks for TYPE COUNT times into distinct properties it never deletes, and prints the
//       answers, refusals and the bytes they hold in the X server
//   x_test_client multiple OUT_FILE
//       asks by MULTIPLE for image/png and a target nobody offers, prints which were answered;
//       OUT_FILE gets the image/png bytes (the reply must fit one property)
//   x_test_client hold SECONDS
//       takes CLIPBOARD and never answers a request, for SECONDS
//   x_test_client serve FILE TYPE DELAY_MS SECONDS [NEWER_TEXT]
//       offers FILE as TYPE, answering TARGETS at once and the data after DELAY_MS; with
//       NEWER_TEXT, a request for the data first makes a second window copy NEWER_TEXT (as a user
//       copying something during the run would), then answers. Ends when its copies are replaced
//       or after SECONDS
//   x_test_client await-preview TIMEOUT_MS
//       waits for glimvar's preview window to be shown
//   x_test_client end-preview KEY|left|middle|right TIMEOUT_MS
//       waits for the preview to have the keyboard, then presses KEY (an X key name) or that
//       mouse button where the pointer is
//   x_test_client await-report TIMEOUT_MS
//       waits for the report box to be shown and drawn whole
//   x_test_client read-report MESSAGE TIMEOUT_MS
//       waits for the report box (the window captioned "Glimvar v1.0") and reads its text off the
//       screen against the client's own Xft rendering of "** MESSAGE" and the help text; prints
//       "read", or what did not read; the box stays open
//   x_test_client close-report KEY|ok TIMEOUT_MS
//       waits for the report box to have the keyboard, then presses KEY or clicks its OK button
//   x_test_client copy-report TIMEOUT_MS
//       copies the report box's text with Ctrl+C and prints it as pasted
//   x_test_client shown
//       prints "report|preview ID WIDTHxHEIGHT+X+Y" for each of glimvar's windows on the screen
//   x_test_client owner
//       prints the id of the CLIPBOARD's owner, 0x0 for none
//   x_test_client monitors [WIDTHxHEIGHT+X+Y...]
//       the screen's monitors are these from now on (none: the screen's own again)
//   x_test_client pointer X Y
//       moves the pointer there
//
// The waiting modes print "ready WIDTHxHEIGHT+X+Y" (the window's geometry) once they have found
// their window or own the clipboard ("ready"); exit status 0 when the client did its part, 1 when
// what it waited for did not come in time (or the text did not read), 2 for bad arguments.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command/report_text.h"
#include "tests/desktop/hostile_peers.h"
#include "tests/x11/screen_checks.h"

namespace {

int IgnoreXError(Display *, XErrorEvent *) {
  return 0;
}

// Answers one request for `offered` (the bytes under their target) or TARGETS on behalf of one
// window; refuses everything else.
void Answer(Display *display, const XSelectionRequestEvent &request,
            const std::vector<std::pair<Atom, std::string>> &offered) {
  Atom targets = XInternAtom(display, "TARGETS", False);
  Atom property = request.property != None ? request.property : request.target;
  if (request.target == targets) {
    std::vector<long> atoms = {static_cast<long>(targets)};
    for (const auto &offer : offered)
      atoms.push_back(static_cast<long>(offer.first));
    XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(atoms.data()),
                    static_cast<int>(atoms.size()));
    Notify(display, request, property);
    return;
  }
  for (const auto &offer : offered) {
    if (offer.first == request.target) {
      XChangeProperty(display, request.requestor, property, offer.first, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char *>(offer.second.data()),
                      static_cast<int>(offer.second.size()));
      Notify(display, request, property);
      return;
    }
  }
  Notify(display, request, None);
}

Window OwnClipboard(Display *display) {
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  XSetSelectionOwner(display, clipboard, window, CurrentTime);
  return XGetSelectionOwner(display, clipboard) == window ? window : None;
}

int Hold(Display *display, int seconds) {
  if (OwnClipboard(display) == None)
    return 1;
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  sleep(static_cast<unsigned>(seconds));
  return 0;
}

int Serve(Display *display, const char *path, const char *type, int delayMs, int seconds,
          const char *newerText) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::pair<Atom, std::string>> image = {{XInternAtom(display, type, False), bytes}};
  std::vector<std::pair<Atom, std::string>> text;
  if (newerText != nullptr) {
    for (const char *name : {"UTF8_STRING", "STRING", "TEXT", "text/plain"})
      text.emplace_back(XInternAtom(display, name, False), newerText);
  }
  Window imageOwner = OwnClipboard(display);
  if (imageOwner == None)
    return 1;
  Window textOwner = None;
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  const int64_t deadline = NowMs() + int64_t{seconds} * 1000;
  int owned = 1;
  XEvent event;
  while (owned > 0 && NextEvent(display, &event, deadline)) {
    if (event.type == SelectionClear) {
      --owned;
    } else if (event.type == SelectionRequest) {
      const XSelectionRequestEvent &request = event.xselectionrequest;
      if (request.owner == textOwner) {
        Answer(display, request, text);
        continue;
      }
      bool forData = request.target == image[0].first;
      if (forData && newerText != nullptr && textOwner == None) {
        // Later than anything the requestor did before asking, in the server's milliseconds:
        // the same millisecond would count as no later.
        usleep(20000);
        textOwner = OwnClipboard(display);
        owned += textOwner != None;
        XSync(display, False);
      }
      if (forData && delayMs > 0)
        usleep(static_cast<useconds_t>(delayMs) * 1000);
      Answer(display, request, image);
    }
  }
  return 0;
}

// The report box's and the preview's windows on the screen, one line each: "report" or
// "preview", the window's id and its geometry as WIDTHxHEIGHT+X+Y.
std::string ShownWindows(Display *display) {
  std::string lines;
  FindWindow(display, [&](Window window) {
    const bool report = IsReportBox(display, window);
    const bool preview = IsPreview(display, window);
    if (report || preview) {
      const Rect rect = RectOf(display, window);
      char line[120];
      std::snprintf(line, sizeof line, "%s 0x%lx %dx%d+%d+%d\n", report ? "report" : "preview",
                    window, rect.width, rect.height, rect.x, rect.y);
      lines += line;
    }
    return false;
  });
  return lines;
}

Window AwaitWindow(Display *display, Window (*find)(Display *), int timeoutMs) {
  Window window = None;
  WaitFor(
      [&] {
        window = find(display);
        return window != None;
      },
      timeoutMs);
  return window;
}

void PrintReady(Display *display, Window window) {
  const Rect rect = RectOf(display, window);
  std::printf("ready %dx%d+%d+%d\n", rect.width, rect.height, rect.x, rect.y);
  std::fflush(stdout);
}

int AwaitPreview(Display *display, int timeoutMs) {
  const Window preview = AwaitWindow(display, FindPreview, timeoutMs);
  if (preview == None)
    return 1;
  PrintReady(display, preview);
  return 0;
}

// Gives the preview, once it has the keyboard, what a user would: a key by its name, or a click
// of the mouse button named `how` ("left", "middle", "right") where the pointer is. A key or a
// left click is to end it, the other buttons not.
int EndPreview(Display *display, const std::string &how, int timeoutMs) {
  const Window preview = AwaitWindow(display, FindPreview, timeoutMs);
  if (preview == None || !WaitFor([&] { return FocusWindow(display) == preview; }, timeoutMs))
    return 1;
  PrintReady(display, preview);
  const unsigned button = how == "left"     ? Button1
                          : how == "middle" ? Button2
                          : how == "right"  ? Button3
                                            : 0;
  if (button != 0) {
    Window root = None;
    Window child = None;
    int x = 0;
    int y = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX, &windowY,
                  &mask);
    Click(display, button, x, y);
    return 0;
  }
  const KeySym key = XStringToKeysym(how.c_str());
  if (key == NoSymbol)
    return 2;
  PressKey(display, key);
  return 0;
}

// Reads the report box's text off the screen against the test's own rendering of "** MESSAGE"
// and the help text; the box stays open.
int ReadReport(Display *display, const char *message, int timeoutMs) {
  const Window box = AwaitWindow(display, FindReportBox, timeoutMs);
  if (box == None)
    return 1;
  PrintReady(display, box);
  TextRenderer renderer = OpenRenderer(display);
  if (renderer.font == nullptr) {
    std::printf("the test's font does not open\n");
    return 1;
  }
  const std::string text = std::string("** ") + message + kHelpText;
  std::string difference;
  // Shown is not yet painted: the box draws on its first expose, a moment later.
  WaitFor(
      [&] {
        const Rect rect = RectOf(display, box);
        difference = ReadBack(ReadPixels(display, box, rect.width, rect.height), renderer, text);
        return difference.empty();
      },
      timeoutMs);
  CloseRenderer(&renderer);
  if (!difference.empty()) {
    std::printf("%s\n", difference.c_str());
    return 1;
  }
  std::printf("read\n");
  return 0;
}

// Waits for the report box to be drawn whole: its OK button, drawn after its text, shows.
int AwaitReport(Display *display, int timeoutMs) {
  const Window box = AwaitWindow(display, FindReportBox, timeoutMs);
  int x = 0;
  int y = 0;
  if (box == None || !WaitFor([&] { return FindOkButton(display, box, &x, &y); }, timeoutMs))
    return 1;
  PrintReady(display, box);
  return 0;
}

// Closes the report box as a user does, once it has the keyboard: a key by its name, or "ok", a
// click on its OK button.
int CloseReport(Display *display, const std::string &how, int timeoutMs) {
  const Window box = AwaitWindow(display, FindReportBox, timeoutMs);
  if (box == None || !WaitFor([&] { return FocusWindow(display) == box; }, timeoutMs))
    return 1;
  PrintReady(display, box);
  if (how == "ok") {
    int x = 0;
    int y = 0;
    if (!WaitFor([&] { return FindOkButton(display, box, &x, &y); }, timeoutMs))
      return 1;
    Click(display, Button1, x, y);
    return 0;
  }
  const KeySym key = XStringToKeysym(how.c_str());
  if (key == NoSymbol)
    return 2;
  PressKey(display, key);
  return 0;
}

// The report box's text as its Ctrl+C copies it, on stdout.
int CopyReport(Display *display, int timeoutMs) {
  const Window box = AwaitWindow(display, FindReportBox, timeoutMs);
  if (box == None || !WaitFor([&] { return FocusWindow(display) == box; }, timeoutMs))
    return 1;
  PressControlAnd(display, XK_c);
  if (!WaitFor([&] { return ClipboardOwner(display) == box; }, timeoutMs))
    return 1;
  const Window requestor =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  std::printf("%s\n", PasteClipboard(display, requestor, "UTF8_STRING").c_str());
  return 0;
}

// Monitors given as WIDTHxHEIGHT+X+Y, in place of the test's earlier ones.
int SetMonitors(Display *display, char **specs, int count) {
  std::vector<Rect> monitors;
  for (int i = 0; i < count; ++i) {
    Rect rect{};
    if (std::sscanf(specs[i], "%dx%d+%d+%d", &rect.width, &rect.height, &rect.x, &rect.y) != 4)
      return 2;
    monitors.push_back(rect);
  }
  return UseMonitors(display, monitors) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  XSetErrorHandler(IgnoreXError);
  Display *display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_test_client: no display\n");
    return 2;
  }
  std::string mode = argc > 1 ? argv[1] : "";
  int status = 2;
  if (mode == "offer" && argc >= 4)
    status = OfferClipboard(display, argc - 2, argv + 2);
  else if (mode == "paste" && argc >= 4)
    status = PasteAsRequestor(display, argc - 2, argv + 2);
  else if (mode == "spoof" && argc == 4)
    status = SpoofRequests(display, std::atoi(argv[2]), argv[3]);
  else if (mode == "flood" && argc == 4)
    status = FloodRequests(display, std::atoi(argv[2]), argv[3]);
  else if (mode == "multiple" && argc == 3)
    status = PasteMultiple(display, argv[2]);
  else if (mode == "hold" && argc == 3)
    status = Hold(display, std::atoi(argv[2]));
  else if (mode == "serve" && (argc == 6 || argc == 7))
    status = Serve(display, argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]),
                   argc == 7 ? argv[6] : nullptr);
  else if (mode == "await-preview" && argc == 3)
    status = AwaitPreview(display, std::atoi(argv[2]));
  else if (mode == "end-preview" && argc == 4)
    status = EndPreview(display, argv[2], std::atoi(argv[3]));
  else if (mode == "await-report" && argc == 3)
    status = AwaitReport(display, std::atoi(argv[2]));
  else if (mode == "read-report" && argc == 4)
    status = ReadReport(display, argv[2], std::atoi(argv[3]));
  else if (mode == "close-report" && argc == 4)
    status = CloseReport(display, argv[2], std::atoi(argv[3]));
  else if (mode == "copy-report" && argc == 3)
    status = CopyReport(display, std::atoi(argv[2]));
  else if (mode == "shown" && argc == 2) {
    std::fputs(ShownWindows(display).c_str(), stdout);
    status = 0;
  } else if (mode == "owner" && argc == 2) {
    std::printf("0x%lx\n", ClipboardOwner(display));
    status = 0;
  } else if (mode == "monitors")
    status = SetMonitors(display, argv + 2, argc - 2);
  else if (mode == "pointer" && argc == 4) {
    MovePointer(display, std::atoi(argv[2]), std::atoi(argv[3]));
    status = 0;
  } else
    std::fprintf(stderr, "usage: x_test_client MODE ARGS... (see its source)\n");
  XCloseDisplay(display);
  return status;
}
