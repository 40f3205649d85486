// The one answerer of selection requests, as ICCCM 2.2 and 2.6 have an owner answer them: every
// request is checked against the time the selection was taken, TARGETS, TIMESTAMP and MULTIPLE
// are answered for every owner, and a reply too large for one property goes by INCR, one piece
// each time the requestor deletes the last. The published result and the report box's text are
// both served by it.
//
// A requestor is another client and may be hostile, so every transfer belongs to its one
// request: a new request on the same window and property starts afresh, the requestor window's
// destruction ends it, and a transfer that stops moving is dropped. Requests sent by a client
// (send_event set) rather than made by the X server are not requests of anyone's: they are
// ignored. What replies may hold in the X server at once, written but not yet deleted, is
// bounded; requests beyond it are refused.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "x11/clipboard/x_atoms.h"

using Bytes = std::vector<uint8_t>;

// One form offered: the target it answers, the type its property is given (the target's own when
// None), and its bytes, made on the first request for it. With makeAtOnce a background server
// starts making them as soon as the selection is its, beside answering (`making`), so that the
// first paste costs only the transfer while TARGETS is answered at once.
struct SelectionOffer {
  Atom target = None;
  Atom type = None;
  std::function<Bytes()> make;
  std::shared_ptr<const Bytes> data;
  bool makeAtOnce = false;
  std::shared_future<std::shared_ptr<const Bytes>> making;
};

// An INCR reply under way: `at` bytes have gone, the last piece at `movedMs`.
struct SelectionTransfer {
  Window requestor = None;
  Atom property = None;
  Atom type = None;
  std::shared_ptr<const Bytes> data;
  size_t at = 0;
  int64_t movedMs = 0;
};

// A reply (or a piece) written into a requestor's property and not yet seen deleted.
struct WrittenReply {
  Window requestor = None;
  Atom property = None;
  size_t bytes = 0;
};

struct SelectionServer {
  Display *display = nullptr;
  const XAtoms *atoms = nullptr;
  Window window = None;
  Atom selection = None;
  // The most one property change carries: a reply or a piece.
  size_t pieceBytes = 0;
  bool owning = false;
  Time ownedAt = CurrentTime;
  std::vector<SelectionOffer> offers;
  std::vector<SelectionTransfer> transfers;
  std::vector<WrittenReply> written;
};

// A transfer whose requestor has not deleted the last piece for this long is dropped.
constexpr int kTransferStallMs = 5000;
// The most replies may hold in the X server at once, written and not yet deleted.
constexpr size_t kMostWrittenBytes = size_t{64} << 20;

// Makes ready to own `selection` with `window` (which must be the server's own) on `display`.
void StartSelectionServer(SelectionServer *server, Display *display, const XAtoms *atoms,
                          Window window, Atom selection);

// Takes the selection with these offers. `since` is the time the offers' contents were decided:
// when anyone has taken the selection after it, the X server refuses (ICCCM 2.1), so a newer
// copy is never replaced. False when the selection is not ours.
bool TakeSelection(SelectionServer *server, std::vector<SelectionOffer> offers, Time since);

// Handles one event if it is the server's (a request, the loss of the selection, a requestor's
// property deleted or its window destroyed); true when it was. Requests go out unflushed.
bool HandleSelectionEvent(SelectionServer *server, const XEvent &event);

// Drops the transfers that have not moved for kTransferStallMs; the milliseconds until the next
// may stall, or -1 when none is under way.
int DropStalledTransfers(SelectionServer *server);

// Answers requests until another client takes the selection and the transfers under way have
// ended. Its requests run inside an X error trap of its own.
void ServeSelection(SelectionServer *server);

int64_t MonotonicMs();
