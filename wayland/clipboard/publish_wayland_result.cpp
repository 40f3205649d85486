#include "wayland/clipboard/publish_wayland_result.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <vector>

#include "command/report_error.h"
#include "image/dib.h"
#include "wayland/clipboard/serve_wayland_selection.h"

namespace {

// The background process answers once the compositor has answered it twice.
constexpr int kServerAnswerMs = 15000;

// Closes every descriptor the run was started with or opened, but for these.
void CloseAllBut(std::initializer_list<int> kept) {
  std::vector<int> keep(kept);
  std::sort(keep.begin(), keep.end());
  unsigned from = 3;
  for (int fd : keep) {
    if (fd < 3)
      continue;
    if (static_cast<unsigned>(fd) > from)
      close_range(from, static_cast<unsigned>(fd) - 1, 0);
    from = static_cast<unsigned>(fd) + 1;
  }
  close_range(from, ~0U, 0);
}

// Nothing of the run's terminal, session, folder or other descriptors, so closing the terminal
// or unmounting a folder does not end the background process, and it holds nothing it was given
// for as long as it serves.
[[noreturn]] void ServeInBackground(WaylandClipboard &clipboard, const uint8_t *rows,
                                    const uint8_t *alphaRows, int32_t width, int32_t height,
                                    int lockFd, int toRun) {
  setsid();
  if (chdir("/") != 0) {
    // Any folder serves; staying where the run was started only keeps that folder busy.
  }
  int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
  dup2(nothing, 0);
  dup2(nothing, 1);
  dup2(nothing, 2);
  CloseAllBut({wl_display_get_fd(clipboard.display), lockFd, toRun});
  signal(SIGHUP, SIG_IGN);
  // A paster that goes away mid-transfer must not end the server.
  signal(SIGPIPE, SIG_IGN);
  ServeWaylandSelection(clipboard, rows, alphaRows, width, height, lockFd, toRun);
  _exit(0);
}

// The background process's answer, or 0 when it ended or said nothing in time.
char AwaitServer(int fromServer) {
  const int64_t deadline = WaylandNowMs() + kServerAnswerMs;
  for (;;) {
    int64_t left = deadline - WaylandNowMs();
    pollfd pipe = {fromServer, POLLIN, 0};
    int ready = left > 0 ? poll(&pipe, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR)
      continue;
    char answer = 0;
    if (ready <= 0 || read(fromServer, &answer, 1) != 1)
      return 0;
    return answer;
  }
}

} // namespace

bool PublishWaylandResult(WaylandClipboard &clipboard, HGLOBAL result, int32_t width,
                          int32_t height, int lockFd, HGLOBAL resultAlpha) {
  // Locked for the background process's life: the blocks never move, and nothing else uses them.
  const uint8_t *rows = DibPixels(GlobalLock(result));
  const uint8_t *alphaRows = resultAlpha != nullptr ? DibPixels(GlobalLock(resultAlpha)) : nullptr;
  int answer[2] = {-1, -1};
  pid_t pid = -1;
  if (pipe2(answer, O_CLOEXEC) == 0) {
    pid = fork();
    if (pid == 0) {
      close(answer[0]);
      ServeInBackground(clipboard, rows, alphaRows, width, height, lockFd, answer[1]);
    }
    close(answer[1]);
  }
  // The connection is the background process's now (or nobody's): this one only lets go of it,
  // which sends nothing.
  wl_display_disconnect(clipboard.display);
  clipboard = WaylandClipboard();
  if (resultAlpha != nullptr)
    GlobalUnlock(resultAlpha);
  GlobalUnlock(result);
  char said = pid > 0 ? AwaitServer(answer[0]) : 0;
  if (answer[0] >= 0)
    close(answer[0]);
  if (said != kServing) {
    ReportError("Clipboard error");
    return false;
  }
  return true;
}
