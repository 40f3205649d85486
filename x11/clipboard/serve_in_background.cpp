#include "x11/clipboard/serve_in_background.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <future>
#include <string>

#include "x11/clipboard/x_error_trap.h"

namespace {

constexpr char kServing = 'S';
constexpr char kRefused = 'R';
// The child's part before its word is an X connection and two round trips; this is far beyond.
constexpr int kWordWaitMs = 20000;

// Nothing of the caller's stays open in the background process but the pipe back: not its X
// connection (whose guard would then outlive it), not the launcher's descriptors. Standard input
// and output are /dev/null, so a closed terminal cannot end it.
void LetGoOfInherited(int keep) {
  if (keep > 3)
    close_range(3, static_cast<unsigned>(keep) - 1, 0);
  close_range(static_cast<unsigned>(keep) + 1, UINT_MAX, 0);
  const int nothing = open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd)
    if (nothing != fd)
      dup2(nothing, fd);
  if (nothing > 2)
    close(nothing);
}

void Tell(int fd, char word) {
  while (write(fd, &word, 1) < 0 && errno == EINTR) {
  }
  close(fd);
}

[[noreturn]] void Serve(const std::string &displayName,
                        const std::function<std::vector<SelectionOffer>(const XAtoms &)> &offers,
                        Time since, int wordFd) {
  LetGoOfInherited(wordFd);
  // Nothing of the caller's session or folder: closing its terminal or unmounting its folder does
  // not end the serving.
  setsid();
  if (chdir("/") != 0) {
    // Any folder serves; staying where the caller was only keeps that folder busy.
  }
  signal(SIGHUP, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  Display *display = XOpenDisplay(displayName.c_str());
  XAtoms atoms;
  if (display == nullptr || !InternXAtoms(display, &atoms))
    _exit(1);
  XErrorTrap trap;
  BeginXErrorTrap(&trap, display);
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
  SelectionServer server;
  StartSelectionServer(&server, display, &atoms, window, atoms.clipboard);
  const bool owning = TakeSelection(&server, offers(atoms), since);
  SyncXErrorTrap(&trap);
  Tell(wordFd, owning ? kServing : kRefused);
  if (!owning)
    _exit(0);
  for (SelectionOffer &offer : server.offers) {
    if (offer.makeAtOnce && offer.data == nullptr && offer.make)
      offer.making = std::async(std::launch::async, [make = offer.make] {
                       return std::make_shared<const Bytes>(make());
                     }).share();
  }
  ServeSelection(&server);
  EndXErrorTrap(&trap);
  _exit(0);
}

constexpr char kEnded = 'E';
constexpr char kSilent = 0;

// The child's word, kEnded when it ended without one, kSilent when none came in time.
char AwaitWord(int fd) {
  pollfd word = {fd, POLLIN, 0};
  char said = kSilent;
  int ready = 0;
  while ((ready = poll(&word, 1, kWordWaitMs)) < 0 && errno == EINTR) {
  }
  if (ready > 0 && read(fd, &said, 1) != 1)
    said = kEnded;
  close(fd);
  return said;
}

} // namespace

Handover ServeInBackground(const char *displayName,
                           const std::function<std::vector<SelectionOffer>(const XAtoms &)> &offers,
                           Time since) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0)
    return Handover::kFailed;
  const std::string name = displayName != nullptr ? displayName : "";
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    Serve(name, offers, since, pipeFds[1]);
  }
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    return Handover::kFailed;
  }
  const char said = AwaitWord(pipeFds[0]);
  // A child that refused, or failed, has ended or is ending: it is reaped, so that a caller that
  // lives on keeps no zombie. One that serves lives on, and is the init process's once the caller
  // ends.
  if (said == kRefused || said == kEnded)
    waitpid(pid, nullptr, 0);
  return said == kServing   ? Handover::kServing
         : said == kRefused ? Handover::kRefused
                            : Handover::kFailed;
}
