#include "wayland/clipboard/wayland_clipboard.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// How long the compositor may take to tell its globals and the selection: it answers at once
// unless it hangs.
constexpr int kCompositorAnswerMs = 5000;
// An owner lists a handful of types; a list without end is cut here.
constexpr size_t kMostTypes = 256;

void Forget(WaylandOffer &offer) {
  if (offer.proxy != nullptr)
    DestroyDataOffer(offer.proxy);
  offer = WaylandOffer();
}

// The introduced offer for this proxy, taken out of the list; an empty one when unknown.
WaylandOffer TakeIntroduced(WaylandClipboard &clipboard, wl_proxy *proxy) {
  WaylandOffer taken;
  auto found = std::find_if(clipboard.introduced.begin(), clipboard.introduced.end(),
                            [proxy](const WaylandOffer &offer) { return offer.proxy == proxy; });
  if (found != clipboard.introduced.end()) {
    taken = std::move(*found);
    clipboard.introduced.erase(found);
  } else if (proxy != nullptr) {
    taken.proxy = proxy;
  }
  return taken;
}

void OnOfferType(void *data, wl_proxy *proxy, const char *mimeType) {
  auto &clipboard = *static_cast<WaylandClipboard *>(data);
  for (WaylandOffer &offer : clipboard.introduced) {
    if (offer.proxy == proxy && offer.types.size() < kMostTypes)
      offer.types.emplace_back(mimeType);
  }
}

const DataOfferEvents kOfferEvents = {OnOfferType};

void OnDataOffer(void *data, wl_proxy *, wl_proxy *offer) {
  auto &clipboard = *static_cast<WaylandClipboard *>(data);
  ListenToDataOffer(offer, &kOfferEvents, data);
  clipboard.introduced.push_back(WaylandOffer{offer, {}});
}

void OnSelection(void *data, wl_proxy *, wl_proxy *offer) {
  auto &clipboard = *static_cast<WaylandClipboard *>(data);
  // The protocols' rule: the previous selection's offer is destroyed on a new selection.
  Forget(clipboard.selection);
  clipboard.selection = TakeIntroduced(clipboard, offer);
  ++clipboard.selectionEvents;
}

void OnPrimarySelection(void *data, wl_proxy *, wl_proxy *offer) {
  // The primary selection (middle-click pasting) is not the clipboard: its offers go at once.
  auto &clipboard = *static_cast<WaylandClipboard *>(data);
  WaylandOffer primary = TakeIntroduced(clipboard, offer);
  Forget(primary);
}

void OnFinished(void *data, wl_proxy *) {
  static_cast<WaylandClipboard *>(data)->finished = true;
}

const DataDeviceEvents kDeviceEvents = {OnDataOffer, OnSelection, OnFinished, OnPrimarySelection};

void OnGlobal(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t version) {
  auto &clipboard = *static_cast<WaylandClipboard *>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0) {
    if (clipboard.seatName == 0)
      clipboard.seatName = name;
    return;
  }
  for (const DataControlProtocol *protocol : {&kExtDataControl, &kWlrDataControl}) {
    bool better = clipboard.protocol == nullptr || protocol == &kExtDataControl;
    if (std::strcmp(interface, protocol->managerName) == 0 && better) {
      clipboard.protocol = protocol;
      clipboard.managerName = name;
      clipboard.managerVersion = std::min(version, protocol->managerVersion);
    }
  }
}

void OnGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener kRegistryEvents = {OnGlobal, OnGlobalRemove};

void OnSyncDone(void *data, wl_callback *, uint32_t) {
  *static_cast<bool *>(data) = true;
}

const wl_callback_listener kSyncEvents = {OnSyncDone};

void Close(WaylandClipboard &clipboard) {
  wl_display_disconnect(clipboard.display);
  clipboard = WaylandClipboard();
}

} // namespace

int64_t WaylandNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool DispatchWaylandUntil(WaylandClipboard &clipboard, int64_t deadlineMs,
                          const std::function<bool()> &done) {
  wl_display *display = clipboard.display;
  for (;;) {
    if (wl_display_dispatch_pending(display) < 0)
      return false;
    if (done())
      return true;
    // libwayland's way of waiting: announce the read, send what is queued, then poll the socket.
    if (wl_display_prepare_read(display) != 0)
      continue;
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      return false;
    }
    int64_t left = deadlineMs - WaylandNowMs();
    pollfd connection = {wl_display_get_fd(display), POLLIN, 0};
    int ready = left > 0 ? poll(&connection, 1, static_cast<int>(left)) : 0;
    if (ready <= 0) {
      wl_display_cancel_read(display);
      if (ready < 0 && errno == EINTR)
        continue;
      return false;
    }
    if (wl_display_read_events(display) < 0)
      return false;
  }
}

bool SyncWayland(WaylandClipboard &clipboard, int timeoutMs) {
  bool done = false;
  wl_callback *callback = wl_display_sync(clipboard.display);
  wl_callback_add_listener(callback, &kSyncEvents, &done);
  bool synced = DispatchWaylandUntil(clipboard, WaylandNowMs() + timeoutMs, [&] { return done; });
  // A callback that never came is left to the connection's end: destroying it now is as safe.
  wl_callback_destroy(callback);
  return synced;
}

bool OpenWaylandClipboard(WaylandClipboard &clipboard) {
  const char *name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || name[0] == '\0')
    return false;
  clipboard.display = wl_display_connect(nullptr);
  if (clipboard.display == nullptr)
    return false;
  clipboard.registry = wl_display_get_registry(clipboard.display);
  wl_registry_add_listener(clipboard.registry, &kRegistryEvents, &clipboard);
  if (!SyncWayland(clipboard, kCompositorAnswerMs) || clipboard.protocol == nullptr ||
      clipboard.seatName == 0) {
    Close(clipboard);
    return false;
  }
  clipboard.manager = static_cast<wl_proxy *>(
      wl_registry_bind(clipboard.registry, clipboard.managerName, clipboard.protocol->manager,
                       clipboard.managerVersion));
  clipboard.seat = static_cast<wl_proxy *>(
      wl_registry_bind(clipboard.registry, clipboard.seatName, &wl_seat_interface, 1));
  clipboard.device = GetDataDevice(*clipboard.protocol, clipboard.manager, clipboard.seat);
  ListenToDataDevice(clipboard.device, &kDeviceEvents, &clipboard);
  // The protocols send the first selection event as the device is made.
  if (!SyncWayland(clipboard, kCompositorAnswerMs) || clipboard.selectionEvents == 0) {
    Close(clipboard);
    return false;
  }
  return true;
}
