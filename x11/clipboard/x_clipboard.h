// The X CLIPBOARD selection as a run reads it: what another client offers, large replies in
// pieces (INCR, ICCCM 2.7.2), on one connection and one hidden window of the run's own. The
// owner is another client and may be hostile or die at any moment: one deadline bounds the whole
// capture, an owner's window destroyed ends the wait at once, and no reply grows past what its
// file's own header can need or the largest file the program takes.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/file_pieces.h"
#include "codecs/image_file_bounds.h"
#include "x11/clipboard/selection_server.h"
#include "x11/clipboard/x_atoms.h"
#include "x11/clipboard/x_error_trap.h"

struct XClipboard {
  Display *display = nullptr;
  Window window = None;
  XAtoms atoms;
  // Every request the run makes on the connection runs inside it, from open to close.
  XErrorTrap trap;

  // The owner being read from, watched for its window's destruction.
  Window owner = None;
  bool ownerGone = false;
  // The capture's one deadline, in MonotonicMs.
  int64_t startMs = 0;
  int64_t deadlineMs = 0;
  size_t bytesPerSecond = 0;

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
  kRefused,   // the owner answered that it cannot give this target
  kNoAnswer,  // the deadline passed first
  kOwnerGone, // the owner's window was destroyed first
  kTooLarge,  // more bytes than declared, or than any image the program takes
  kBroken,    // the property could not be read
  kUnwanted,  // the decoder the bytes went to refused them
};

// Opens the display with a hidden window of the run's own; false when there is none.
bool OpenXClipboard(XClipboard &clipboard, const char *displayName);
// Ends the connection's error trap and closes it.
void CloseXClipboard(XClipboard &clipboard);

// The server's time now, for owning a selection the way ICCCM 2.1 asks; CurrentTime when the
// server does not tell within a second.
Time ServerTime(XClipboard &clipboard);

// Starts a capture: its deadline is `baseMs` from now, extended for the size an owner declares
// at `bytesPerSecond`; the clipboard's current owner is watched. False when there is no owner.
bool BeginCapture(XClipboard &clipboard, int baseMs, size_t bytesPerSecond);

// The targets the owner offers, within `answerMs` (and the capture's deadline). `answered`
// is false when it did not answer in time or went away; an empty list with `answered` true means
// nothing is offered.
std::vector<Atom> ClipboardTargets(XClipboard &clipboard, int answerMs, bool *answered);

// Asks the owner for one target and reads the answer, in pieces if it sends them so, by the
// capture's deadline. At most `mostBytes` are taken, and no more than `bound` (when given)
// allows for its first bytes; an INCR reply's declared size is only a lower bound.
//
// With `into` given, the bytes go there as they come, for a decoder on another thread, rather
// than into `fetched->data`; the next piece is asked for only while the decoder keeps up. The
// caller ends the pieces.
FetchOutcome FetchClipboard(XClipboard &clipboard, Atom target, size_t mostBytes,
                            FetchedSelection *fetched, FileBound bound = nullptr,
                            FilePieces *into = nullptr);
