#include "wayland/clipboard/serve_wayland_selection.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codecs/encode_bmp.h"
#include "codecs/encode_png.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The compositor answers at once unless it hangs.
constexpr int kCompositorAnswerMs = 5000;
// A paster that takes nothing for this long is given up, and so is the rest of its file; once
// something else is copied, sooner: the server ends as soon as no paste is moving.
constexpr int kStalledTransferMs = 10000;
constexpr int kStalledAfterCancelMs = 2000;
// Pastes under way at once; a request past them is refused (its pipe closed unwritten).
constexpr size_t kMostTransfers = 32;
// The most one write hands the pipe: the loop goes back to the compositor between them.
constexpr size_t kMostWriteBytes = size_t{1} << 20;

// One form offered, its bytes made on the first request for it.
struct ServedType {
  const char *name;
  std::function<Bytes()> make;
  std::shared_ptr<const Bytes> data;
};

// One paste under way: the pipe a paster reads, and how far the file has gone into it.
struct Transfer {
  int fd = -1;
  std::shared_ptr<const Bytes> data;
  size_t at = 0;
  int64_t movedAtMs = 0;
};

struct Server {
  WaylandClipboard *clipboard = nullptr;
  std::vector<ServedType> types;
  std::vector<Transfer> transfers;
  bool cancelled = false;
};

void OnSend(void *data, wl_proxy *, const char *mimeType, int32_t fd) {
  auto &server = *static_cast<Server *>(data);
  auto type =
      std::find_if(server.types.begin(), server.types.end(),
                   [mimeType](const ServedType &t) { return std::strcmp(t.name, mimeType) == 0; });
  if (type == server.types.end() || server.transfers.size() >= kMostTransfers) {
    close(fd);
    return;
  }
  if (type->data == nullptr)
    type->data = std::make_shared<const Bytes>(type->make());
  if (type->data->empty()) {
    close(fd);
    return;
  }
  // Written as the paster reads, beside the other pastes and the compositor's events.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  server.transfers.push_back(Transfer{fd, type->data, 0, WaylandNowMs()});
}

void OnCancelled(void *data, wl_proxy *) {
  static_cast<Server *>(data)->cancelled = true;
}

const DataSourceEvents kSourceEvents = {OnSend, OnCancelled};

// Hands each transfer's pipe what it takes now; drops those finished, broken or stalled.
void MoveTransfers(Server &server, const std::vector<pollfd> &ready) {
  const int64_t now = WaylandNowMs();
  const int64_t stalledMs = server.cancelled ? kStalledAfterCancelMs : kStalledTransferMs;
  for (size_t i = 0; i < server.transfers.size(); ++i) {
    Transfer &transfer = server.transfers[i];
    bool writable = ready.size() > i + 1 && (ready[i + 1].revents & POLLOUT) != 0;
    bool broken = ready.size() > i + 1 && (ready[i + 1].revents & (POLLERR | POLLHUP)) != 0;
    if (writable) {
      size_t count = std::min(kMostWriteBytes, transfer.data->size() - transfer.at);
      ssize_t wrote = write(transfer.fd, transfer.data->data() + transfer.at, count);
      if (wrote > 0) {
        transfer.at += static_cast<size_t>(wrote);
        transfer.movedAtMs = now;
      } else if (wrote < 0 && errno != EAGAIN && errno != EINTR) {
        broken = true;
      }
    }
    if (broken || transfer.at == transfer.data->size() || now - transfer.movedAtMs > stalledMs)
      transfer.at = SIZE_MAX;
  }
  std::erase_if(server.transfers, [](Transfer &transfer) {
    if (transfer.at != SIZE_MAX)
      return false;
    close(transfer.fd);
    return true;
  });
}

// Serves until the source is cancelled and the pastes under way have ended, or the connection
// breaks.
void Serve(Server &server) {
  wl_display *display = server.clipboard->display;
  for (;;) {
    if (wl_display_dispatch_pending(display) < 0)
      return;
    if ((server.cancelled || server.clipboard->finished) && server.transfers.empty())
      return;
    if (wl_display_prepare_read(display) != 0)
      continue;
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      return;
    }
    std::vector<pollfd> watched = {{wl_display_get_fd(display), POLLIN, 0}};
    for (const Transfer &transfer : server.transfers)
      watched.push_back({transfer.fd, POLLOUT, 0});
    // With pastes under way, a stalled one is looked at every second.
    int timeout = server.transfers.empty() ? -1 : 1000;
    int ready = poll(watched.data(), watched.size(), timeout);
    if (ready < 0 && errno != EINTR) {
      wl_display_cancel_read(display);
      return;
    }
    if (ready > 0 && (watched[0].revents & POLLIN) != 0) {
      if (wl_display_read_events(display) < 0)
        return;
    } else {
      wl_display_cancel_read(display);
      if (ready > 0 && (watched[0].revents & (POLLERR | POLLHUP)) != 0)
        return;
    }
    MoveTransfers(server, watched);
  }
}

void Tell(int toRun, char what) {
  while (write(toRun, &what, 1) < 0 && errno == EINTR) {
  }
  close(toRun);
}

} // namespace

void ServeWaylandSelection(WaylandClipboard &clipboard, const uint8_t *rows,
                           const uint8_t *alphaRows, int32_t width, int32_t height, int lockFd,
                           int toRun) {
  Server server;
  server.clipboard = &clipboard;
  server.types = {
      {"image/png", [=] { return EncodePngFromDib(rows, width, height, alphaRows); }, nullptr},
      {"image/bmp",
       [=] {
         return alphaRows != nullptr ? EncodeBmpWithAlpha(rows, alphaRows, width, height)
                                     : EncodeBmp(rows, width, height);
       },
       nullptr},
  };
  // Every selection event the compositor sent before now is in: the last look before taking it.
  if (!SyncWayland(clipboard, kCompositorAnswerMs) || clipboard.finished ||
      clipboard.selectionEvents != clipboard.capturedEvent) {
    close(lockFd);
    Tell(toRun, kNotServing);
    return;
  }
  wl_proxy *source = CreateDataSource(*clipboard.protocol, clipboard.manager);
  ListenToDataSource(source, &kSourceEvents, &server);
  for (const ServedType &type : server.types)
    OfferMimeType(source, type.name);
  SetSelection(clipboard.device, source);
  // The compositor has taken the source once it answers after it.
  bool taken = SyncWayland(clipboard, kCompositorAnswerMs);
  close(lockFd);
  Tell(toRun, taken ? kServing : kNotServing);
  if (taken) {
    // The PNG is what Wayland programs paste: made now, while the user is still on the way to
    // pasting, the first paste only has to carry it. A paste asked meanwhile waits in the socket.
    server.types.front().data = std::make_shared<const Bytes>(server.types.front().make());
    Serve(server);
  }
  DestroyDataSource(source);
  wl_display_flush(clipboard.display);
}
