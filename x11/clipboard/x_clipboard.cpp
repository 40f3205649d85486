#include "x11/clipboard/x_clipboard.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>

namespace {

// A requestor may vanish while we answer it; such errors carry no news for this program.
int IgnoreXError(Display *, XErrorEvent *) {
  return 0;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Xlib hands property data of format 32 as longs, whatever their size.
size_t ElementBytes(int format) {
  return format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long);
}

void SendChunk(XClipboard &clipboard, ClipboardTransfer &transfer) {
  size_t count = std::min(transfer.data->size() - transfer.at, clipboard.chunkBytes);
  XChangeProperty(clipboard.display, transfer.requestor, transfer.property, transfer.type, 8,
                  PropModeReplace, transfer.data->data() + transfer.at, static_cast<int>(count));
  transfer.at += count;
}

// Puts one offer's bytes into the requestor's property, by INCR when they do not fit one request.
bool Deliver(XClipboard &clipboard, const XSelectionRequestEvent &request, Atom property,
             ClipboardOffer &offer) {
  if (offer.data == nullptr && offer.make)
    offer.data = std::make_shared<const Bytes>(offer.make());
  if (offer.data == nullptr || offer.data->empty())
    return false;
  if (offer.data->size() <= clipboard.chunkBytes) {
    XChangeProperty(clipboard.display, request.requestor, property, offer.target, 8,
                    PropModeReplace, offer.data->data(), static_cast<int>(offer.data->size()));
    return true;
  }
  // Announce the size, then one piece each time the requestor deletes the property.
  XSelectInput(clipboard.display, request.requestor, PropertyChangeMask);
  long size = static_cast<long>(offer.data->size());
  XChangeProperty(clipboard.display, request.requestor, property, clipboard.incr, 32,
                  PropModeReplace, reinterpret_cast<unsigned char *>(&size), 1);
  clipboard.transfers.push_back(
      ClipboardTransfer{request.requestor, property, offer.target, offer.data, 0});
  return true;
}

void Answer(XClipboard &clipboard, const XSelectionRequestEvent &request) {
  XSelectionEvent notify{};
  notify.type = SelectionNotify;
  notify.display = request.display;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.time = request.time;
  notify.property = None;
  // Clients older than the conventions name no property: the target's name serves.
  Atom property = request.property != None ? request.property : request.target;
  bool mine = clipboard.owning && request.selection == clipboard.clipboard &&
              (request.time == CurrentTime || request.time >= clipboard.ownedAt);
  if (mine && request.target == clipboard.targets) {
    std::vector<long> atoms = {static_cast<long>(clipboard.targets),
                               static_cast<long>(clipboard.timestamp)};
    for (const ClipboardOffer &offer : clipboard.offers)
      atoms.push_back(static_cast<long>(offer.target));
    XChangeProperty(clipboard.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(atoms.data()),
                    static_cast<int>(atoms.size()));
    notify.property = property;
  } else if (mine && request.target == clipboard.timestamp) {
    long when = static_cast<long>(clipboard.ownedAt);
    XChangeProperty(clipboard.display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&when), 1);
    notify.property = property;
  } else if (mine) {
    for (ClipboardOffer &offer : clipboard.offers) {
      if (offer.target == request.target) {
        if (Deliver(clipboard, request, property, offer))
          notify.property = property;
        break;
      }
    }
  }
  XSendEvent(clipboard.display, request.requestor, False, NoEventMask,
             reinterpret_cast<XEvent *>(&notify));
}

void ContinueTransfer(XClipboard &clipboard, const XPropertyEvent &event) {
  for (size_t i = 0; i < clipboard.transfers.size(); ++i) {
    ClipboardTransfer &transfer = clipboard.transfers[i];
    if (transfer.requestor != event.window || transfer.property != event.atom)
      continue;
    bool wasLast = transfer.at == transfer.data->size();
    // The piece after the last is empty: that tells the requestor it has everything.
    SendChunk(clipboard, transfer);
    if (wasLast)
      clipboard.transfers.erase(clipboard.transfers.begin() + static_cast<long>(i));
    return;
  }
}

void HandleEvent(XClipboard &clipboard, XEvent &event) {
  switch (event.type) {
  case SelectionRequest:
    Answer(clipboard, event.xselectionrequest);
    break;
  case SelectionClear:
    if (event.xselectionclear.selection == clipboard.clipboard) {
      clipboard.owning = false;
      clipboard.offers.clear();
    }
    break;
  case SelectionNotify:
    if (event.xselection.requestor == clipboard.window) {
      clipboard.notified = true;
      clipboard.notifiedProperty = event.xselection.property;
    }
    break;
  case PropertyNotify:
    if (event.xproperty.window == clipboard.window) {
      clipboard.lastTime = event.xproperty.time;
      if (event.xproperty.atom == clipboard.timeProbe)
        clipboard.timeArrived = true;
      if (event.xproperty.atom == clipboard.receive && event.xproperty.state == PropertyNewValue)
        clipboard.receiveChanged = true;
    } else if (event.xproperty.state == PropertyDelete) {
      ContinueTransfer(clipboard, event.xproperty);
    }
    break;
  default:
    break;
  }
}

// Handles every event queued or ready to read; false when there was none. XPending sends what is
// buffered whenever the queue is empty, so the requests the handlers make are sent by the end.
// No other Xlib call may come between this and a wait on the socket: XFlush, for one, reads
// events into the queue, where a poll on the socket no longer sees them (a second's stall when
// the owner's answer came just then).
bool HandlePendingEvents(XClipboard &clipboard) {
  bool handled = false;
  while (XPending(clipboard.display) > 0) {
    XEvent event;
    XNextEvent(clipboard.display, &event);
    HandleEvent(clipboard, event);
    handled = true;
  }
  return handled;
}

template <typename Done> bool WaitFor(XClipboard &clipboard, int timeoutMs, Done done) {
  int64_t deadline = NowMs() + timeoutMs;
  while (!done()) {
    int64_t left = deadline - NowMs();
    if (left <= 0)
      return false;
    PumpXEvents(clipboard, static_cast<int>(std::min<int64_t>(left, 1000)));
  }
  return true;
}

} // namespace

Atom InternAtom(XClipboard &clipboard, const char *name) {
  return XInternAtom(clipboard.display, name, False);
}

bool OpenXClipboard(XClipboard &clipboard, const char *displayName) {
  XSetErrorHandler(IgnoreXError);
  clipboard.display = XOpenDisplay(displayName);
  if (clipboard.display == nullptr)
    return false;
  fcntl(ConnectionNumber(clipboard.display), F_SETFD, FD_CLOEXEC);
  Window root = DefaultRootWindow(clipboard.display);
  clipboard.window = XCreateSimpleWindow(clipboard.display, root, -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(clipboard.display, clipboard.window, PropertyChangeMask);
  long most = XExtendedMaxRequestSize(clipboard.display);
  if (most == 0)
    most = XMaxRequestSize(clipboard.display);
  // Four bytes a unit, less room for the request's own header; and pieces of at most 1 MB even
  // where requests may be larger: while the requestor reads one piece the server takes in the
  // next, where a whole large file in one property is copied in and then out in turn (a 12 MB
  // file's paste took 87-91 ms so, 50-54 ms in pieces).
  constexpr size_t kLargestPiece = 1 << 20;
  clipboard.chunkBytes = std::min(static_cast<size_t>(most) * 4 - 1024, kLargestPiece);
  clipboard.clipboard = InternAtom(clipboard, "CLIPBOARD");
  clipboard.targets = InternAtom(clipboard, "TARGETS");
  clipboard.timestamp = InternAtom(clipboard, "TIMESTAMP");
  clipboard.incr = InternAtom(clipboard, "INCR");
  clipboard.receive = InternAtom(clipboard, "GLIMVAR_SELECTION");
  clipboard.timeProbe = InternAtom(clipboard, "GLIMVAR_TIME");
  return true;
}

void PumpXEvents(XClipboard &clipboard, int timeoutMs) {
  // What was queued may be what the caller waits for: let it look before sleeping.
  if (HandlePendingEvents(clipboard))
    return;
  // Nothing is queued and nothing is left to send: whatever comes now waits on the socket.
  pollfd connection = {ConnectionNumber(clipboard.display), POLLIN, 0};
  if (poll(&connection, 1, timeoutMs) > 0)
    HandlePendingEvents(clipboard);
}

Time ServerTime(XClipboard &clipboard) {
  // A zero-length append changes nothing, yet the server reports it with its time.
  clipboard.timeArrived = false;
  XChangeProperty(clipboard.display, clipboard.window, clipboard.timeProbe, XA_STRING, 8,
                  PropModeAppend, nullptr, 0);
  if (!WaitFor(clipboard, 1000, [&] { return clipboard.timeArrived; }))
    return CurrentTime;
  return clipboard.lastTime;
}

FetchOutcome FetchClipboard(XClipboard &clipboard, Atom target, int timeoutMs, size_t mostBytes,
                            FetchedSelection *fetched) {
  XDeleteProperty(clipboard.display, clipboard.window, clipboard.receive);
  clipboard.notified = false;
  XConvertSelection(clipboard.display, clipboard.clipboard, target, clipboard.receive,
                    clipboard.window, CurrentTime);
  if (!WaitFor(clipboard, timeoutMs, [&] { return clipboard.notified; }))
    return FetchOutcome::kNoAnswer;
  if (clipboard.notifiedProperty == None)
    return FetchOutcome::kRefused;

  fetched->data.clear();
  bool pieces = false;
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    clipboard.receiveChanged = false;
    // Reading deletes the property, which asks an owner sending pieces for the next one.
    if (XGetWindowProperty(clipboard.display, clipboard.window, clipboard.receive, 0, LONG_MAX / 4,
                           True, AnyPropertyType, &type, &format, &count, &after, &data) != Success)
      return FetchOutcome::kBroken;
    size_t bytes = data == nullptr ? 0 : count * ElementBytes(format);
    if (!pieces && type == clipboard.incr) {
      pieces = true;
      // The announced size is a lower bound: room for it is made once.
      if (format == 32 && count >= 1)
        fetched->data.reserve(
            std::min(mostBytes, static_cast<size_t>(*reinterpret_cast<unsigned long *>(data))));
      XFree(data);
    } else {
      if (bytes > mostBytes - fetched->data.size()) {
        XFree(data);
        if (pieces)
          fetched->data = Bytes();
        return FetchOutcome::kTooLarge;
      }
      if (data != nullptr) {
        fetched->data.insert(fetched->data.end(), data, data + bytes);
        XFree(data);
      }
      if (type != None) {
        fetched->type = type;
        fetched->format = format;
      }
      if (!pieces || bytes == 0)
        return type == None && !pieces ? FetchOutcome::kBroken : FetchOutcome::kDone;
    }
    if (!WaitFor(clipboard, timeoutMs, [&] { return clipboard.receiveChanged; }))
      return FetchOutcome::kNoAnswer;
  }
}

std::vector<std::string> ClipboardTargets(XClipboard &clipboard, int timeoutMs, bool *answered) {
  std::vector<std::string> names;
  *answered = true;
  if (XGetSelectionOwner(clipboard.display, clipboard.clipboard) == None)
    return names;
  FetchedSelection fetched;
  FetchOutcome outcome =
      FetchClipboard(clipboard, clipboard.targets, timeoutMs, size_t{1} << 20, &fetched);
  if (outcome == FetchOutcome::kNoAnswer)
    *answered = false;
  if (outcome != FetchOutcome::kDone || fetched.format != 32)
    return names;
  const long *atoms = reinterpret_cast<const long *>(fetched.data.data());
  size_t count = fetched.data.size() / sizeof(long);
  for (size_t i = 0; i < count; ++i) {
    char *name = XGetAtomName(clipboard.display, static_cast<Atom>(atoms[i]));
    if (name != nullptr) {
      names.emplace_back(name);
      XFree(name);
    }
  }
  return names;
}

bool OwnClipboard(XClipboard &clipboard, std::vector<ClipboardOffer> offers, Time since) {
  clipboard.offers = std::move(offers);
  clipboard.transfers.clear();
  XSetSelectionOwner(clipboard.display, clipboard.clipboard, clipboard.window, since);
  clipboard.owning = XGetSelectionOwner(clipboard.display, clipboard.clipboard) == clipboard.window;
  clipboard.ownedAt = since;
  return clipboard.owning;
}

void ServeClipboard(XClipboard &clipboard) {
  while (clipboard.owning)
    PumpXEvents(clipboard, 60000);
  // Pieces still owed to a requestor go out for a while; one that stopped reading is given up.
  constexpr int kFinishTransfersMs = 10000;
  WaitFor(clipboard, kFinishTransfersMs, [&] { return clipboard.transfers.empty(); });
}
