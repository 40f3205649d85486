/*
 * Talks to the X server for one client: it serves the clipboard, reads it from other owners and
 * notes which windows the watched program shows. PumpEvents takes events off the connection and
 * HandleEvent turns them into answers, sent pieces or flags in the session. Calls that need a
 * reply clear a flag, send a request and wait in WaitFor, which keeps pumping, so other programs'
 * requests are answered meanwhile. OpenXSession must succeed before the rest is used, as it fills
 * in the atoms, the window and the piece size.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>

namespace {

// Windows vanish while we look at them (a box closed, a requestor gone): such errors are expected
// and carry no news for this program.
int IgnoreXError(Display *, XErrorEvent *) {
  // Xlib's default handler ends the process; returning lets the failed call report its failure
  // instead.
  return 0;
}

// The steady clock keeps deadlines right when the wall clock is changed.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The size of one item in memory, not on the wire: Xlib passes 32-bit items as longs. On a 64-bit
// system three atoms therefore take 24 bytes here.
size_t ElementBytes(int format) {
  return format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long);
}

// Reads at most 1024 four-byte units, that is 4096 bytes. Zeros inside the value are kept, which
// the WM_CLASS comparisons rely on. A missing property or one not in format 8 gives an empty
// string.
std::string TextProperty(XSession &session, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char *data = nullptr;
  std::string text;
  if (XGetWindowProperty(session.display, window, property, 0, 1024, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 8)
      text.assign(reinterpret_cast<char *>(data), count);
    XFree(data);
  }
  return text;
}

// Sets one of the two watch flags for a window of the watched program. The comparison includes the
// closing zero, so a longer name that merely starts with the wanted one does not match. Flags are
// set here and not cleared.
void LookAtWindow(XSession &session, Window window) {
  ProgramWindows *watch = session.watch;
  if (watch == nullptr)
    return;
  std::string name = WindowClassName(session, window);
  // WM_CLASS holds the instance name and the class name, each ended by a zero.
  if (name.compare(0, watch->className.size() + 1, watch->className + '\0') != 0)
    return;
  std::string title = TextProperty(session, window, session.netWmName);
  if (title.empty())
    title = TextProperty(session, window, session.wmName);
  if (title == watch->reportTitle)
    watch->sawReport = true;
  else
    watch->sawOther = true;
}

// Sends the next piece, in whole items, and moves the position on. At the end of the data the
// count is zero and an empty property is written, which ContinueTransfer uses as the end mark.
void SendChunk(XSession &session, Transfer &transfer) {
  size_t element = ElementBytes(transfer.format);
  size_t left = transfer.data->size() - transfer.at;
  size_t count = std::min(left, session.chunkBytes) / element;
  XChangeProperty(session.display, transfer.requestor, transfer.property, transfer.type,
                  transfer.format, PropModeReplace, transfer.data->data() + transfer.at,
                  static_cast<int>(count));
  transfer.at += count * element;
}

// Every request gets a SelectionNotify, even a refused one, because the requestor waits for it.
// Its property stays None, meaning refusal, until data has been written.
void Answer(XSession &session, const XSelectionRequestEvent &request) {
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
  // A request stamped before we took ownership was meant for an earlier owner and is refused.
  // CurrentTime carries no such information and passes.
  bool mine = session.owning && request.selection == session.clipboard &&
              (request.time == CurrentTime || request.time >= session.ownedAt);
  if (mine && request.target == session.targets) {
    std::vector<Atom> atoms = {session.targets, session.timestamp};
    for (const Offer &offer : session.offers)
      atoms.push_back(offer.target);
    XChangeProperty(session.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(atoms.data()),
                    static_cast<int>(atoms.size()));
    notify.property = property;
    ++session.targetsAsked;
  } else if (mine && request.target == session.timestamp) {
    long when = static_cast<long>(session.ownedAt);
    XChangeProperty(session.display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&when), 1);
    notify.property = property;
  } else if (mine) {
    for (Offer &offer : session.offers) {
      if (offer.target != request.target)
        continue;
      // The made bytes are stored in the offer, so later requests for the same type reuse them.
      // Even an empty outcome is stored, and it refuses the request below.
      if (offer.data == nullptr && offer.make)
        offer.data = std::make_shared<const Bytes>(offer.make());
      if (offer.data == nullptr || offer.data->empty())
        break;
      if (offer.data->size() <= session.chunkBytes) {
        XChangeProperty(session.display, request.requestor, property, offer.type, offer.format,
                        PropModeReplace, offer.data->data(),
                        static_cast<int>(offer.data->size() / ElementBytes(offer.format)));
      } else {
        // Too large for one request: announce the size, then one piece per deletion.
        XSelectInput(session.display, request.requestor, PropertyChangeMask);
        // The requestor's property events are selected before the announcement is written;
        // otherwise its deletion, which asks for the first piece, could go unseen.
        long size = static_cast<long>(offer.data->size());
        XChangeProperty(session.display, request.requestor, property, session.incr, 32,
                        PropModeReplace, reinterpret_cast<unsigned char *>(&size), 1);
        // The transfer shares ownership of the bytes, so it can finish after SelectionClear has
        // emptied the offers.
        session.transfers.push_back(
            Transfer{request.requestor, property, offer.type, offer.format, offer.data, 0});
      }
      notify.property = property;
      break;
    }
  }
  // Sent after the property is written, so the requestor finds the data when it hears of it.
  XSendEvent(session.display, request.requestor, False, NoEventMask,
             reinterpret_cast<XEvent *>(&notify));
}

// Each deletion by the requestor calls for one more piece. With 2500 bytes of format 8 and a piece
// size of 1000, deleting the announcement brings 1000, the next deletions 1000 and 500, and the
// fourth an empty piece that ends the transfer.
void ContinueTransfer(XSession &session, const XPropertyEvent &event) {
  for (size_t i = 0; i < session.transfers.size(); ++i) {
    Transfer &transfer = session.transfers[i];
    if (transfer.requestor != event.window || transfer.property != event.atom)
      continue;
    // Taken before SendChunk moves the position: afterwards the last real piece would look like
    // the end mark, and the requestor would never get the empty one.
    bool wasLast = transfer.at == transfer.data->size();
    // The piece after the last is empty: that tells the requestor it has everything.
    SendChunk(session, transfer);
    if (wasLast)
      session.transfers.erase(session.transfers.begin() + static_cast<long>(i));
    return;
  }
}

void HandleEvent(XSession &session, XEvent &event) {
  switch (event.type) {
  case SelectionRequest:
    Answer(session, event.xselectionrequest);
    break;
  case SelectionClear:
    // Another client has taken the clipboard. Transfers are left alone, because requestors already
    // being served still expect their remaining pieces.
    if (event.xselectionclear.selection == session.clipboard) {
      session.owning = false;
      session.offers.clear();
    }
    break;
  case SelectionNotify:
    if (event.xselection.requestor == session.window) {
      session.notified = true;
      session.notifiedProperty = event.xselection.property;
    }
    break;
  case PropertyNotify:
    if (event.xproperty.window == session.window) {
      session.lastTime = event.xproperty.time;
      if (event.xproperty.atom == session.timeProbe)
        session.timeArrived = true;
      // Only a new value counts. FetchClipboard's own deletions of this property raise events too,
      // and would otherwise pass for the next piece.
      if (event.xproperty.atom == session.receive && event.xproperty.state == PropertyNewValue)
        session.receiveChanged = true;
    } else if (event.xproperty.state == PropertyDelete) {
      // On a foreign window, a deletion means the requestor has taken a piece.
      ContinueTransfer(session, event.xproperty);
    }
    break;
  case CreateNotify:
    if (session.watch != nullptr && event.xcreatewindow.parent == session.root) {
      Window created = event.xcreatewindow.window;
      // Selecting on the window itself keeps its map events coming after a window manager moves it
      // under a frame, where the root no longer reports them. The state is checked after that,
      // because a window already mapped may send no further event.
      XSelectInput(session.display, created, StructureNotifyMask);
      XWindowAttributes attributes;
      if (XGetWindowAttributes(session.display, created, &attributes) &&
          attributes.map_state != IsUnmapped)
        LookAtWindow(session, created);
    }
    break;
  case MapNotify:
    if (session.watch != nullptr)
      LookAtWindow(session, event.xmap.window);
    break;
  default:
    // The extension's event numbers are assigned by the server at run time, so they cannot be case
    // labels.
    if (session.fixesEventBase >= 0 &&
        event.type == session.fixesEventBase + XFixesSelectionNotify) {
      const XFixesSelectionNotifyEvent &change =
          reinterpret_cast<const XFixesSelectionNotifyEvent &>(event);
      if (change.selection == session.clipboard) {
        ++session.ownerChanges;
        session.latestOwner = change.owner;
      }
    }
    break;
  }
}

// Checks the condition before the clock, so something already true succeeds even with no time
// left. A wait is cut into sleeps of at most a second, and events handled in between may change
// any session state, not just the awaited flag.
bool WaitFor(XSession &session, int timeoutMs, const std::function<bool()> &done) {
  int64_t deadline = NowMs() + timeoutMs;
  while (!done()) {
    int64_t left = deadline - NowMs();
    if (left <= 0)
      return false;
    PumpEvents(session, static_cast<int>(std::min<int64_t>(left, 1000)));
  }
  return true;
}

} // namespace

Atom Intern(XSession &session, const std::string &name) {
  return XInternAtom(session.display, name.c_str(), False);
}

bool OpenXSession(XSession &session) {
  XSetErrorHandler(IgnoreXError);
  session.display = XOpenDisplay(nullptr);
  if (session.display == nullptr)
    return false;
  // Programs started from here must not keep the connection.
  fcntl(ConnectionNumber(session.display), F_SETFD, FD_CLOEXEC);
  session.root = DefaultRootWindow(session.display);
  // Not mapped here: it exists to own the selection, to ask for it and to receive properties. Its
  // property events carry both the server time and the arrival of pieces.
  session.window = XCreateSimpleWindow(session.display, session.root, -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(session.display, session.window, PropertyChangeMask);
  // The extended size is zero when the server lacks big requests. With a plain maximum of 65535
  // units, a piece is 65535 * 4 - 1024 = 261116 bytes.
  long most = XExtendedMaxRequestSize(session.display);
  if (most == 0)
    most = XMaxRequestSize(session.display);
  // Four bytes a unit, less room for the request's own header.
  session.chunkBytes = static_cast<size_t>(most) * 4 - 1024;
  session.clipboard = Intern(session, "CLIPBOARD");
  session.targets = Intern(session, "TARGETS");
  session.timestamp = Intern(session, "TIMESTAMP");
  session.incr = Intern(session, "INCR");
  session.receive = Intern(session, "GLIMVAR_SELECTION");
  session.timeProbe = Intern(session, "GLIMVAR_TIME");
  session.wmClass = XA_WM_CLASS;
  session.wmName = XA_WM_NAME;
  session.netWmName = Intern(session, "_NET_WM_NAME");
  int errorBase = 0;
  // Without XFixes the base is set to -1, which HandleEvent tests. ownerChanges then stays still,
  // so callers must look at the owner themselves.
  if (XFixesQueryExtension(session.display, &session.fixesEventBase, &errorBase))
    XFixesSelectSelectionInput(session.display, session.window, session.clipboard,
                               XFixesSetSelectionOwnerNotifyMask);
  else
    session.fixesEventBase = -1;
  return true;
}

// Returns true only when extraFd is ready; X events alone give false, and their effect is found in
// the session. A negative extraFd is left out of the poll.
bool PumpEvents(XSession &session, int timeoutMs, int extraFd) {
  XFlush(session.display);
  bool handled = false;
  // Events that Xlib has already read from the socket would not wake poll, so the queue is emptied
  // first.
  while (XPending(session.display) > 0) {
    XEvent event;
    XNextEvent(session.display, &event);
    HandleEvent(session, event);
    handled = true;
  }
  XFlush(session.display);
  // What was queued may be what the caller waits for: let it look before sleeping.
  if (handled)
    timeoutMs = 0;
  pollfd fds[2] = {{ConnectionNumber(session.display), POLLIN, 0}, {extraFd, POLLIN, 0}};
  int ready = poll(fds, extraFd >= 0 ? 2 : 1, timeoutMs);
  // A timeout and an interrupted poll look the same to the caller, which is expected to call
  // again.
  if (ready <= 0)
    return false;
  while (XPending(session.display) > 0) {
    XEvent event;
    XNextEvent(session.display, &event);
    HandleEvent(session, event);
  }
  XFlush(session.display);
  return extraFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP)) != 0;
}

// Appending nothing leaves the property as it is but still raises an event stamped with the
// server's clock. If that does not come within two seconds, the result is CurrentTime, which loses
// OwnClipboard's protection against newer copies.
Time ServerTime(XSession &session) {
  session.timeArrived = false;
  XChangeProperty(session.display, session.window, session.timeProbe, XA_STRING, 8, PropModeAppend,
                  nullptr, 0);
  if (!WaitFor(session, 2000, [&] { return session.timeArrived; }))
    return CurrentTime;
  return session.lastTime;
}

// Reads one type of the clipboard, whole or in pieces. The timeout applies to each wait, not to
// the total, so a large copy may take longer as long as its pieces keep coming. A refusal, a
// timeout or a failed read gives nothing, and pieces already received are dropped.
std::optional<Fetched> FetchClipboard(XSession &session, Atom target, int timeoutMs) {
  XDeleteProperty(session.display, session.window, session.receive);
  session.notified = false;
  XConvertSelection(session.display, session.clipboard, target, session.receive, session.window,
                    CurrentTime);
  if (!WaitFor(session, timeoutMs, [&] { return session.notified; }) ||
      session.notifiedProperty == None)
    return std::nullopt;

  Fetched fetched;
  bool pieces = false;
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // Cleared before the read, because the read deletes the property and so invites the next
    // piece; clearing afterwards could wipe out its arrival.
    session.receiveChanged = false;
    if (XGetWindowProperty(session.display, session.window, session.receive, 0, LONG_MAX / 4, True,
                           AnyPropertyType, &type, &format, &count, &after, &data) != Success)
      return std::nullopt;
    size_t bytes = data == nullptr ? 0 : count * ElementBytes(format);
    if (!pieces && type == session.incr) {
      // The owner sends pieces, each after we delete the one before: deleting began it.
      pieces = true;
      XFree(data);
    } else {
      if (data != nullptr) {
        fetched.data.insert(fetched.data.end(), data, data + bytes);
        XFree(data);
      }
      // A missing property reads as type None and must not overwrite the type learned from an
      // earlier piece.
      if (type != None) {
        fetched.type = type;
        fetched.format = format;
      }
      // A plain answer is complete after one read. In pieces, 1000 and 500 bytes are joined and
      // the empty third one ends the loop.
      if (!pieces || bytes == 0)
        return fetched;
    }
    if (!WaitFor(session, timeoutMs, [&] { return session.receiveChanged; }))
      return std::nullopt;
  }
}

// Returns the names in the owner's order. No owner, no answer and a malformed answer all give an
// empty list.
std::vector<std::string> ClipboardTargets(XSession &session, int timeoutMs) {
  std::vector<std::string> names;
  if (XGetSelectionOwner(session.display, session.clipboard) == None)
    return names;
  // Only format 32 is stored as longs, which the cast below depends on.
  std::optional<Fetched> fetched = FetchClipboard(session, session.targets, timeoutMs);
  if (!fetched || fetched->format != 32)
    return names;
  const long *atoms = reinterpret_cast<const long *>(fetched->data.data());
  size_t count = fetched->data.size() / sizeof(long);
  for (size_t i = 0; i < count; ++i) {
    char *name = XGetAtomName(session.display, static_cast<Atom>(atoms[i]));
    // An atom the server does not know has no name and is skipped.
    if (name != nullptr) {
      names.emplace_back(name);
      XFree(name);
    }
  }
  return names;
}

// Since should be a server time from before the caller looked at the clipboard. If someone copied
// at 1500 and since is 1000, the server ignores the claim, and asking for the owner afterwards
// reveals it. The offers are replaced and unfinished transfers dropped even when the claim fails;
// Answer then refuses requests because owning is false.
bool OwnClipboard(XSession &session, std::vector<Offer> offers, Time since) {
  session.offers = std::move(offers);
  session.transfers.clear();
  XSetSelectionOwner(session.display, session.clipboard, session.window, since);
  session.owning = XGetSelectionOwner(session.display, session.clipboard) == session.window;
  session.ownedAt = since;
  session.targetsAsked = 0;
  return session.owning;
}

// The session keeps the bare pointer, so the object must outlive event handling. Windows already
// open are not searched; they are looked at only if they are mapped later.
void WatchWindows(XSession &session, ProgramWindows *windows) {
  session.watch = windows;
  XSelectInput(session.display, session.root, SubstructureNotifyMask);
}

std::string WindowClassName(XSession &session, Window window) {
  return TextProperty(session, window, session.wmClass);
}

// Asks the server which process made the window, then reads that process's name from /proc. Linux
// cuts such names to 15 characters, so a longer name would never compare equal. The result is
// empty when the extension, the process id or the file is unavailable.
std::string WindowProcessName(XSession &session, Window window) {
  int eventBase = 0;
  int errorBase = 0;
  if (!XResQueryExtension(session.display, &eventBase, &errorBase))
    return "";
  XResClientIdSpec wanted{window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue *values = nullptr;
  std::string name;
  if (XResQueryClientIds(session.display, 1, &wanted, &count, &values) == Success) {
    for (long i = 0; i < count; ++i) {
      // Entries that hold no process id give a value that is not positive.
      pid_t pid = XResGetClientPid(&values[i]);
      if (pid > 0) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::getline(comm, name);
        break;
      }
    }
    XResClientIdsDestroy(count, values);
  }
  return name;
}

// Looks only at direct children of the root, so a window inside a window manager's frame is not
// found. One that vanishes during the search has an empty name and does not match.
bool AnyWindowOfClass(XSession &session, const std::string &instanceName) {
  Window root = None;
  Window parent = None;
  Window *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(session.display, session.root, &root, &parent, &children, &count))
    return false;
  bool found = false;
  for (unsigned int i = 0; i < count && !found; ++i)
    found = WindowClassName(session, children[i]).rfind(instanceName + '\0', 0) == 0;
  if (children != nullptr)
    XFree(children);
  return found;
}
