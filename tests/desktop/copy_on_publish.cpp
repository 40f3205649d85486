// copy_on_publish TEXT TIMEOUT_MS: waits until Wine's desktop process takes the X clipboard (a
// Windows program published), then at once copies TEXT with xclip, as a user copying something
// newer in the middle of a run would. Exit status 0 once copied, 1 when Wine did not take the
// clipboard within the time.
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string ProcessNameOf(Display *display, Window window) {
  XResClientIdSpec wanted{window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue *values = nullptr;
  std::string name;
  if (XResQueryClientIds(display, 1, &wanted, &count, &values) == Success) {
    for (long i = 0; i < count && name.empty(); ++i) {
      const pid_t pid = XResGetClientPid(&values[i]);
      if (pid > 0) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::getline(comm, name);
      }
    }
    XResClientIdsDestroy(count, values);
  }
  return name;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: copy_on_publish TEXT TIMEOUT_MS\n");
    return 2;
  }
  Display *display = XOpenDisplay(nullptr);
  int eventBase = 0;
  int errorBase = 0;
  if (display == nullptr || !XFixesQueryExtension(display, &eventBase, &errorBase))
    return 2;
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  XFixesSelectSelectionInput(display, DefaultRootWindow(display), clipboard,
                             XFixesSetSelectionOwnerNotifyMask);
  // Ready: the caller may start the run now.
  std::printf("watching\n");
  std::fflush(stdout);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(atoi(argv[2]));
  while (std::chrono::steady_clock::now() < until) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != eventBase + XFixesSelectionNotify)
        continue;
      const Window owner = reinterpret_cast<XFixesSelectionNotifyEvent &>(event).owner;
      if (owner != None && ProcessNameOf(display, owner) == "explorer.exe") {
        const std::string copy = "printf '%s' '" + std::string(argv[1]) +
                                 "' | xclip -selection clipboard -i >/dev/null 2>&1";
        return std::system(copy.c_str()) == 0 ? 0 : 1;
      }
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 10);
  }
  return 1;
}
