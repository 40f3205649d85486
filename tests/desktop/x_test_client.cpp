// x_test_client: the clipboard owners and the user at the preview that the desktop tests need and
// xclip does not offer.
//
//   x_test_client hold SECONDS
//       takes CLIPBOARD and never answers a request, for SECONDS
//   x_test_client serve FILE TYPE DELAY_MS SECONDS [NEWER_TEXT]
//       offers FILE as TYPE, answering TARGETS at once and the data after DELAY_MS; with
//       NEWER_TEXT, a request for the data first makes a second window copy NEWER_TEXT (as a user
//       copying something during the run would), then answers. Ends when its copies are replaced
//       or after SECONDS
//   x_test_client await-preview TIMEOUT_MS
//       waits for glimvar's preview window to be shown
//   x_test_client end-preview TIMEOUT_MS
//       waits for glimvar's preview window to be shown, then presses a key in it
//
// Prints "ready" once it owns the clipboard or has found the preview; exit status 0 when it did
// its part, 1 when what it waited for did not come in time.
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

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int IgnoreXError(Display *, XErrorEvent *) {
  return 0;
}

bool NextEvent(Display *display, XEvent *event, int64_t deadline) {
  while (XPending(display) == 0) {
    int64_t left = deadline - NowMs();
    if (left <= 0)
      return false;
    pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left));
  }
  XNextEvent(display, event);
  return true;
}

void Reply(Display *display, const XSelectionRequestEvent &request, Atom property) {
  XSelectionEvent notify{};
  notify.type = SelectionNotify;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.time = request.time;
  notify.property = property;
  XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent *>(&notify));
  XFlush(display);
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
    Reply(display, request, property);
    return;
  }
  for (const auto &offer : offered) {
    if (offer.first == request.target) {
      XChangeProperty(display, request.requestor, property, offer.first, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char *>(offer.second.data()),
                      static_cast<int>(offer.second.size()));
      Reply(display, request, property);
      return;
    }
  }
  Reply(display, request, None);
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

bool IsShownPreview(Display *display, Window window) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) == 0)
    return false;
  bool preview = hint.res_name != nullptr && std::strcmp(hint.res_name, "glimvar") == 0;
  XFree(hint.res_name);
  XFree(hint.res_class);
  XWindowAttributes attributes;
  return preview && XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

int AwaitPreview(Display *display, int timeoutMs, bool end) {
  const int64_t deadline = NowMs() + timeoutMs;
  Window preview = None;
  while (preview == None && NowMs() < deadline) {
    Window root = None;
    Window parent = None;
    Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
      for (unsigned int i = 0; i < count && preview == None; ++i)
        preview = IsShownPreview(display, children[i]) ? children[i] : None;
      XFree(children);
    }
    if (preview == None)
      usleep(20000);
  }
  if (preview == None)
    return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  if (!end) {
    // Mapped is not yet painted: the window draws on its first expose, a moment later.
    usleep(300000);
    return 0;
  }
  XKeyEvent key{};
  key.type = KeyPress;
  key.window = preview;
  key.root = DefaultRootWindow(display);
  key.keycode = XKeysymToKeycode(display, XK_Escape);
  key.same_screen = True;
  XSendEvent(display, preview, True, KeyPressMask, reinterpret_cast<XEvent *>(&key));
  XSync(display, False);
  return 0;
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
  if (mode == "hold" && argc == 3)
    status = Hold(display, std::atoi(argv[2]));
  else if (mode == "serve" && (argc == 6 || argc == 7))
    status = Serve(display, argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]),
                   argc == 7 ? argv[6] : nullptr);
  else if ((mode == "await-preview" || mode == "end-preview") && argc == 3)
    status = AwaitPreview(display, std::atoi(argv[2]), mode == "end-preview");
  else
    std::fprintf(stderr, "usage: x_test_client hold SECONDS | serve FILE TYPE DELAY_MS SECONDS "
                         "[NEWER_TEXT] | await-preview|end-preview TIMEOUT_MS\n");
  XCloseDisplay(display);
  return status;
}
