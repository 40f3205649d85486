// The Wayland clipboard as the program uses it: the seat's selection, through a data-control
// device (the ext or wlr protocol, whichever the compositor offers), which needs no window and no
// keyboard focus, as a tool run from a key binding has neither.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wayland/clipboard/data_control.h"

// What another client offers: the object to receive it through, and its MIME types.
struct WaylandOffer {
  wl_proxy *proxy = nullptr;
  std::vector<std::string> types;
};

struct WaylandClipboard {
  wl_display *display = nullptr;
  wl_registry *registry = nullptr;
  const DataControlProtocol *protocol = nullptr;
  uint32_t managerName = 0;
  uint32_t managerVersion = 0;
  uint32_t seatName = 0;
  wl_proxy *manager = nullptr;
  wl_proxy *seat = nullptr;
  wl_proxy *device = nullptr;
  // Offers introduced and not yet named by a selection event.
  std::vector<WaylandOffer> introduced;
  // The seat's selection now: no proxy when it is empty.
  WaylandOffer selection;
  // Selection events so far: a new one means someone copied.
  uint64_t selectionEvents = 0;
  // The selection event the run read the clipboard under.
  uint64_t capturedEvent = 0;
  // The compositor took the device away (the seat went).
  bool finished = false;
};

// Connects to the compositor WAYLAND_DISPLAY names and gets the first seat's data-control device,
// with the seat's selection as it is now. False, with nothing left open, when WAYLAND_DISPLAY is
// not set, no compositor answers there, or it offers no data control: the X clipboard serves then.
bool OpenWaylandClipboard(WaylandClipboard &clipboard);

// Handles the compositor's events until done() holds; false when the deadline (a steady-clock
// time in milliseconds, of WaylandNowMs) passes first or the connection breaks.
bool DispatchWaylandUntil(WaylandClipboard &clipboard, int64_t deadlineMs,
                          const std::function<bool()> &done);

// Every event the compositor sent before now is handled; false as above.
bool SyncWayland(WaylandClipboard &clipboard, int timeoutMs);

int64_t WaylandNowMs();
