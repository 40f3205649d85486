#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rgb_pixels.h"

// One thing this process offers on the CLIPBOARD selection: its bytes as Xlib holds property data
// (bytes for format 8, shorts for 16, longs for 32), or a way to make them on the first request.
struct Offer {
  Atom target = None;
  Atom type = None;
  int format = 8;
  std::shared_ptr<const Bytes> data;
  std::function<Bytes()> make;
};

// A reply too large for one property, sent in pieces as the requestor deletes each one.
struct Transfer {
  Window requestor = None;
  Atom property = None;
  Atom type = None;
  int format = 8;
  std::shared_ptr<const Bytes> data;
  size_t at = 0;
};

// What the property of a finished selection conversion held.
struct Fetched {
  Atom type = None;
  int format = 8;
  Bytes data;
};

// The windows a program showed while it ran, told apart by their X class and title.
struct ProgramWindows {
  std::string className;
  std::string reportTitle;
  bool sawReport = false;
  bool sawOther = false;
};

struct XSession {
  Display *display = nullptr;
  Window root = None;
  Window window = None;
  size_t chunkBytes = 0;
  Atom clipboard = None, targets = None, timestamp = None, incr = None, receive = None,
       timeProbe = None, wmClass = None, wmName = None, netWmName = None;

  bool owning = false;
  Time ownedAt = CurrentTime;
  std::vector<Offer> offers;
  std::vector<Transfer> transfers;
  int targetsAsked = 0;

  bool notified = false;
  Atom notifiedProperty = None;
  bool receiveChanged = false;
  bool timeArrived = false;
  Time lastTime = CurrentTime;

  // Every change of the clipboard's owner, as the XFIXES extension reports it.
  int fixesEventBase = -1;
  int ownerChanges = 0;
  Window latestOwner = None;

  ProgramWindows *watch = nullptr;
};

// Opens the display named by DISPLAY with a hidden window of our own, told of every new clipboard
// owner; false when there is no display.
bool OpenXSession(XSession &session);

// Handles every queued event, then waits up to timeoutMs for more (and for extraFd, when not -1,
// to become readable). True when extraFd is readable.
bool PumpEvents(XSession &session, int timeoutMs, int extraFd = -1);

// The server's time now, for owning a selection the way clients are told to.
Time ServerTime(XSession &session);

// Asks the clipboard's owner for one target and reads the answer, in pieces if it sends them so.
std::optional<Fetched> FetchClipboard(XSession &session, Atom target, int timeoutMs);

// The clipboard's targets as names; empty when it has no owner or the owner does not answer.
std::vector<std::string> ClipboardTargets(XSession &session, int timeoutMs);

// Becomes the clipboard's owner, offering these; false when the server did not give it. `since`
// is a server time taken before the clipboard's contents were looked at: when anyone else has
// taken the clipboard after it, the server refuses, so a newer copy is never replaced.
bool OwnClipboard(XSession &session, std::vector<Offer> offers, Time since);

// Starts reporting the program's windows as they are mapped on the screen.
void WatchWindows(XSession &session, ProgramWindows *windows);

// The WM_CLASS property of a window (instance and class name, each ended by a zero), empty when
// it has none.
std::string WindowClassName(XSession &session, Window window);

// The name of the local process that made the window (through the X-Resource extension), empty
// when the server does not tell.
std::string WindowProcessName(XSession &session, Window window);

// Whether some top-level window on the screen has this WM_CLASS instance name.
bool AnyWindowOfClass(XSession &session, const std::string &instanceName);

Atom Intern(XSession &session, const std::string &name);
