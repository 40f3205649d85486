#include "x11/clipboard/x_clipboard.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <climits>

namespace {

// Xlib hands property data of format 32 as longs, whatever their size.
size_t ElementBytes(int format) {
  return format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long);
}

void HandleEvent(XClipboard &clipboard, const XEvent &event) {
  switch (event.type) {
  case SelectionNotify:
    if (event.xselection.requestor == clipboard.window) {
      clipboard.notified = true;
      clipboard.notifiedProperty = event.xselection.property;
    }
    break;
  case PropertyNotify:
    if (event.xproperty.window == clipboard.window) {
      clipboard.lastTime = event.xproperty.time;
      if (event.xproperty.atom == clipboard.atoms.timeProbe)
        clipboard.timeArrived = true;
      if (event.xproperty.atom == clipboard.atoms.receive &&
          event.xproperty.state == PropertyNewValue)
        clipboard.receiveChanged = true;
    }
    break;
  case DestroyNotify:
    if (clipboard.owner != None && event.xdestroywindow.window == clipboard.owner)
      clipboard.ownerGone = true;
    break;
  default:
    break;
  }
}

// Handles every event queued or ready to read; false when there was none. XPending sends what is
// buffered whenever the queue is empty, so the requests the handlers make are sent by the end.
// No other Xlib call may come between this and a wait on the socket: XFlush, for one, reads
// events into the queue, where a poll on the socket no longer sees them.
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

void PumpXEvents(XClipboard &clipboard, int timeoutMs) {
  // What was queued may be what the caller waits for: let it look before sleeping.
  if (HandlePendingEvents(clipboard))
    return;
  pollfd connection = {ConnectionNumber(clipboard.display), POLLIN, 0};
  if (poll(&connection, 1, timeoutMs) > 0)
    HandlePendingEvents(clipboard);
}

// Waits until `done`, the deadline or the owner's going; the outcome of the wait.
template <typename Done> FetchOutcome WaitFor(XClipboard &clipboard, int64_t deadline, Done done) {
  while (!done()) {
    if (clipboard.ownerGone)
      return FetchOutcome::kOwnerGone;
    const int64_t left = deadline - MonotonicMs();
    if (left <= 0)
      return FetchOutcome::kNoAnswer;
    PumpXEvents(clipboard, static_cast<int>(std::min<int64_t>(left, 1000)));
  }
  return FetchOutcome::kDone;
}

struct PropertyValue {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned char *data = nullptr;
};

// Reads the receiving property whole and deletes it, which asks an owner sending pieces for
// the next one.
bool TakeProperty(XClipboard &clipboard, PropertyValue *value) {
  unsigned long after = 0;
  clipboard.receiveChanged = false;
  return XGetWindowProperty(clipboard.display, clipboard.window, clipboard.atoms.receive, 0,
                            LONG_MAX / 4, True, AnyPropertyType, &value->type, &value->format,
                            &value->count, &after, &value->data) == Success;
}

// Where a reply's bytes go: the fetched data, or a decoder's pieces; how many came, and what the
// file's own header lets it hold.
struct ReplyBytes {
  FetchedSelection *fetched;
  FilePieces *into;
  BoundedFile file;
};

void FreeXData(void *data) {
  XFree(data);
}

// Takes a property's bytes; false when the decoder wants no more. The property's data is given
// to the decoder or freed.
bool Keep(ReplyBytes &reply, PropertyValue &value, size_t bytes) {
  uint8_t *data = reinterpret_cast<uint8_t *>(value.data);
  value.data = nullptr;
  if (reply.into == nullptr) {
    if (data != nullptr)
      reply.fetched->data.insert(reply.fetched->data.end(), data, data + bytes);
    XFree(data);
    return true;
  }
  if (data == nullptr || bytes == 0) {
    XFree(data);
    return !FilePiecesAbandoned(*reply.into);
  }
  return AddFilePiece(*reply.into, FilePiece{data, bytes, FreeXData});
}

// Waits until the decoder has room for more, or wants no more, by the deadline; the X events
// meanwhile are handled, so that an owner's going is seen.
FetchOutcome WaitForDecoder(XClipboard &clipboard, FilePieces &into) {
  while (!WaitForFilePieceRoom(into, 2)) {
    HandlePendingEvents(clipboard);
    if (clipboard.ownerGone)
      return FetchOutcome::kOwnerGone;
    if (MonotonicMs() >= clipboard.deadlineMs)
      return FetchOutcome::kNoAnswer;
  }
  return FetchOutcome::kDone;
}

// The pieces of an INCR reply (ICCCM 2.7.2), until the empty one that ends it, each counted
// against what the reply may hold; room for the declared size (a lower bound) is made once.
FetchOutcome FetchPieces(XClipboard &clipboard, size_t declared, ReplyBytes &reply) {
  FetchedSelection *fetched = reply.fetched;
  if (reply.into == nullptr)
    fetched->data.reserve(declared);
  for (;;) {
    FetchOutcome waited =
        WaitFor(clipboard, clipboard.deadlineMs, [&] { return clipboard.receiveChanged; });
    if (waited == FetchOutcome::kDone && reply.into != nullptr)
      waited = WaitForDecoder(clipboard, *reply.into);
    if (waited != FetchOutcome::kDone)
      return waited;
    PropertyValue piece;
    if (!TakeProperty(clipboard, &piece))
      return FetchOutcome::kBroken;
    const size_t bytes = piece.data == nullptr ? 0 : piece.count * ElementBytes(piece.format);
    if (!CountFileBytes(reply.file, reinterpret_cast<const uint8_t *>(piece.data), bytes)) {
      XFree(piece.data);
      fetched->data = Bytes();
      return FetchOutcome::kTooLarge;
    }
    if (piece.type != None) {
      fetched->type = piece.type;
      fetched->format = piece.format;
    }
    if (!Keep(reply, piece, bytes))
      return FetchOutcome::kUnwanted;
    if (bytes == 0)
      return FetchOutcome::kDone;
  }
}

} // namespace

bool OpenXClipboard(XClipboard &clipboard, const char *displayName) {
  clipboard.display = XOpenDisplay(displayName);
  if (clipboard.display == nullptr)
    return false;
  fcntl(ConnectionNumber(clipboard.display), F_SETFD, FD_CLOEXEC);
  BeginXErrorTrap(&clipboard.trap, clipboard.display);
  if (!InternXAtoms(clipboard.display, &clipboard.atoms)) {
    CloseXClipboard(clipboard);
    return false;
  }
  Window root = DefaultRootWindow(clipboard.display);
  clipboard.window = XCreateSimpleWindow(clipboard.display, root, -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(clipboard.display, clipboard.window, PropertyChangeMask);
  return true;
}

void CloseXClipboard(XClipboard &clipboard) {
  if (clipboard.display == nullptr)
    return;
  EndXErrorTrap(&clipboard.trap);
  XCloseDisplay(clipboard.display);
  clipboard.display = nullptr;
}

Time ServerTime(XClipboard &clipboard) {
  // A zero-length append changes nothing, yet the server reports it with its time.
  clipboard.timeArrived = false;
  XChangeProperty(clipboard.display, clipboard.window, clipboard.atoms.timeProbe, XA_STRING, 8,
                  PropModeAppend, nullptr, 0);
  if (WaitFor(clipboard, MonotonicMs() + 1000, [&] { return clipboard.timeArrived; }) !=
      FetchOutcome::kDone)
    return CurrentTime;
  return clipboard.lastTime;
}

bool BeginCapture(XClipboard &clipboard, int baseMs, size_t bytesPerSecond) {
  clipboard.startMs = MonotonicMs();
  clipboard.deadlineMs = clipboard.startMs + baseMs;
  clipboard.bytesPerSecond = std::max<size_t>(bytesPerSecond, 1000);
  clipboard.ownerGone = false;
  clipboard.owner = XGetSelectionOwner(clipboard.display, clipboard.atoms.clipboard);
  if (clipboard.owner == None)
    return false;
  // The owner's death destroys its window: a DestroyNotify then ends any wait on it at once. A
  // window already gone only raises an error, and its selection has no owner any more.
  XSelectInput(clipboard.display, clipboard.owner, StructureNotifyMask);
  return true;
}

FetchOutcome FetchClipboard(XClipboard &clipboard, Atom target, size_t mostBytes,
                            FetchedSelection *fetched, FileBound bound, FilePieces *into) {
  XDeleteProperty(clipboard.display, clipboard.window, clipboard.atoms.receive);
  clipboard.notified = false;
  XConvertSelection(clipboard.display, clipboard.atoms.clipboard, target, clipboard.atoms.receive,
                    clipboard.window, CurrentTime);
  FetchOutcome waited =
      WaitFor(clipboard, clipboard.deadlineMs, [&] { return clipboard.notified; });
  if (waited != FetchOutcome::kDone)
    return waited;
  if (clipboard.notifiedProperty == None)
    return FetchOutcome::kRefused;

  fetched->data.clear();
  ReplyBytes reply{fetched, into, StartBoundedFile(bound, mostBytes)};
  PropertyValue value;
  if (!TakeProperty(clipboard, &value))
    return FetchOutcome::kBroken;
  if (value.type == clipboard.atoms.incr) {
    // The size an owner declares is a lower bound (ICCCM 2.7.2): mutter's X bridge, for one,
    // declares 16 MiB for any larger file, and xclip declares none. `mostBytes` and what `bound`
    // finds in the file's header bound the reply; the declared size only makes room and time.
    const size_t declared =
        value.format == 32 && value.count >= 1 ? *reinterpret_cast<unsigned long *>(value.data) : 0;
    XFree(value.data);
    if (declared > mostBytes)
      return FetchOutcome::kTooLarge;
    // The capture is given the time the declared size takes at a modest rate.
    clipboard.deadlineMs += static_cast<int64_t>(declared / (clipboard.bytesPerSecond / 1000));
    return FetchPieces(clipboard, declared, reply);
  }
  const size_t bytes = value.data == nullptr ? 0 : value.count * ElementBytes(value.format);
  if (bytes > mostBytes) {
    XFree(value.data);
    return FetchOutcome::kTooLarge;
  }
  if (value.type == None) {
    XFree(value.data);
    return FetchOutcome::kBroken;
  }
  fetched->type = value.type;
  fetched->format = value.format;
  if (into != nullptr)
    SetFilePiecesMostBytes(*into, bytes);
  return Keep(reply, value, bytes) ? FetchOutcome::kDone : FetchOutcome::kUnwanted;
}

std::vector<Atom> ClipboardTargets(XClipboard &clipboard, int answerMs, bool *answered) {
  std::vector<Atom> offered;
  *answered = true;
  const int64_t deadline = clipboard.deadlineMs;
  clipboard.deadlineMs = std::min(deadline, MonotonicMs() + answerMs);
  FetchedSelection fetched;
  FetchOutcome outcome =
      FetchClipboard(clipboard, clipboard.atoms.targets, size_t{1} << 20, &fetched);
  clipboard.deadlineMs = deadline;
  if (outcome == FetchOutcome::kNoAnswer || outcome == FetchOutcome::kOwnerGone)
    *answered = false;
  if (outcome != FetchOutcome::kDone || fetched.format != 32)
    return offered;
  const long *atoms = reinterpret_cast<const long *>(fetched.data.data());
  offered.assign(atoms, atoms + fetched.data.size() / sizeof(long));
  return offered;
}
