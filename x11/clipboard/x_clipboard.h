// The X CLIPBOARD selection as the program uses it: reading what another client offers (large
// replies in pieces, by INCR), and owning it to serve the result. All on one connection and one
// hidden window of the program's own.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// One form this program offers on the clipboard, its bytes made on the first request for it.
struct ClipboardOffer {
  Atom target = None;
  std::function<Bytes()> make;
  std::shared_ptr<const Bytes> data;
};

// A reply too large for one property, sent in pieces as the requestor deletes each one.
struct ClipboardTransfer {
  Window requestor = None;
  Atom property = None;
  Atom type = None;
  std::shared_ptr<const Bytes> data;
  size_t at = 0;
};

struct XClipboard {
  Display *display = nullptr;
  Window window = None;
  // The most one property change may carry.
  size_t chunkBytes = 0;
  Atom clipboard = None, targets = None, timestamp = None, incr = None, receive = None,
       timeProbe = None;

  // Serving.
  bool owning = false;
  Time ownedAt = CurrentTime;
  std::vector<ClipboardOffer> offers;
  std::vector<ClipboardTransfer> transfers;

  // Reading.
  bool notified = false;
  Atom notifiedProperty = None;
  bool receiveChanged = false;
  bool timeArrived = false;
  Time lastTime = CurrentTime;
};

// What a finished selection conversion left in the property.
struct FetchedSelection {
  Atom type = None;
  int format = 8;
  Bytes data;
};

// How a fetch ended.
enum class FetchOutcome {
  kDone,
  kRefused,  // the owner answered that it cannot give this target
  kNoAnswer, // the owner did not answer, or stopped sending pieces, in time
  kTooLarge, // more bytes than any image the program takes
  kBroken,   // the property could not be read
};

// Opens the display with a hidden window of our own; false when there is none.
bool OpenXClipboard(XClipboard &clipboard, const char *displayName);

// Handles every queued event, then waits up to timeoutMs for more.
void PumpXEvents(XClipboard &clipboard, int timeoutMs);

// The server's time now, for owning the selection the way clients are told to; CurrentTime when
// the server does not tell within a second.
Time ServerTime(XClipboard &clipboard);

// The target names the clipboard's owner offers. `answered` is false when there is an owner that
// did not answer in time; an empty list with `answered` true means nothing is offered.
std::vector<std::string> ClipboardTargets(XClipboard &clipboard, int timeoutMs, bool *answered);

// Asks the clipboard's owner for one target and reads the answer, in pieces if it sends them so.
// At most `mostBytes` are taken; timeoutMs bounds the wait for the answer and for each piece.
FetchOutcome FetchClipboard(XClipboard &clipboard, Atom target, int timeoutMs, size_t mostBytes,
                            FetchedSelection *fetched);

// Becomes the clipboard's owner, offering these besides TARGETS and TIMESTAMP. `since` is a server
// time taken before the clipboard's contents were looked at: when anyone has taken the clipboard
// after it, the server refuses, so a newer copy is never replaced. False when it is not ours.
bool OwnClipboard(XClipboard &clipboard, std::vector<ClipboardOffer> offers, Time since);

// Answers requests until another client takes the clipboard over, then finishes the transfers
// under way for a while.
void ServeClipboard(XClipboard &clipboard);

Atom InternAtom(XClipboard &clipboard, const char *name);
