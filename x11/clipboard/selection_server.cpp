#include "x11/clipboard/selection_server.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>

#include "x11/clipboard/x_error_trap.h"

namespace {

// Pieces of an INCR reply: large enough that a big image goes in few round trips, small enough
// that a requestor holding many in the X server holds little.
constexpr size_t kMostPieceBytes = size_t{1} << 20;
// ICCCM 2.7 names no limit on MULTIPLE; a list this long is no paste of anyone's.
constexpr unsigned long kMostMultiplePairs = 64;

size_t WrittenBytes(const SelectionServer &server) {
  size_t total = 0;
  for (const WrittenReply &reply : server.written)
    total += reply.bytes;
  return total;
}

void ForgetWritten(SelectionServer *server, Window requestor, Atom property) {
  std::erase_if(server->written, [&](const WrittenReply &reply) {
    return reply.requestor == requestor && (property == None || reply.property == property);
  });
}

// The requestor's window is watched so that deletions of its properties and its destruction
// reach the server.
void Write(SelectionServer *server, Window requestor, Atom property, Atom type,
           const uint8_t *bytes, size_t count) {
  ForgetWritten(server, requestor, property);
  XSelectInput(server->display, requestor, PropertyChangeMask | StructureNotifyMask);
  XChangeProperty(server->display, requestor, property, type, 8, PropModeReplace, bytes,
                  static_cast<int>(count));
  server->written.push_back(WrittenReply{requestor, property, count});
}

void EndTransfer(SelectionServer *server, Window requestor, Atom property) {
  std::erase_if(server->transfers, [&](const SelectionTransfer &transfer) {
    return transfer.requestor == requestor && (property == None || transfer.property == property);
  });
}

void SendPiece(SelectionServer *server, SelectionTransfer *transfer) {
  const size_t count = std::min(transfer->data->size() - transfer->at, server->pieceBytes);
  Write(server, transfer->requestor, transfer->property, transfer->type,
        transfer->data->data() + transfer->at, count);
  transfer->at += count;
  transfer->movedMs = MonotonicMs();
}

// Puts one offer's bytes into the requestor's property, by INCR when they exceed one piece
// (ICCCM 2.7.2); false when they cannot be given.
bool Deliver(SelectionServer *server, Window requestor, Atom property, SelectionOffer *offer) {
  EndTransfer(server, requestor, property);
  // Bytes being made beside the answering are waited for.
  if (offer->data == nullptr && offer->making.valid())
    offer->data = offer->making.get();
  if (offer->data == nullptr && offer->make)
    offer->data = std::make_shared<const Bytes>(offer->make());
  if (offer->data == nullptr || offer->data->empty())
    return false;
  if (WrittenBytes(*server) > kMostWrittenBytes)
    return false;
  const Atom type = offer->type != None ? offer->type : offer->target;
  if (offer->data->size() <= server->pieceBytes) {
    Write(server, requestor, property, type, offer->data->data(), offer->data->size());
    return true;
  }
  // The size first (a lower bound, ICCCM says; here the exact one), then a piece each time the
  // requestor deletes the property.
  const long size = static_cast<long>(offer->data->size());
  ForgetWritten(server, requestor, property);
  XSelectInput(server->display, requestor, PropertyChangeMask | StructureNotifyMask);
  XChangeProperty(server->display, requestor, property, server->atoms->incr, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(&size), 1);
  server->transfers.push_back(
      SelectionTransfer{requestor, property, type, offer->data, 0, MonotonicMs()});
  return true;
}

// Answers one target into one property; false for a refusal.
bool AnswerTarget(SelectionServer *server, Window requestor, Atom target, Atom property) {
  const XAtoms &atoms = *server->atoms;
  if (target == atoms.targets) {
    std::vector<long> offered = {static_cast<long>(atoms.targets),
                                 static_cast<long>(atoms.timestamp),
                                 static_cast<long>(atoms.multiple)};
    for (const SelectionOffer &offer : server->offers)
      offered.push_back(static_cast<long>(offer.target));
    XChangeProperty(server->display, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(offered.data()),
                    static_cast<int>(offered.size()));
    return true;
  }
  if (target == atoms.timestamp) {
    const long when = static_cast<long>(server->ownedAt);
    XChangeProperty(server->display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&when), 1);
    return true;
  }
  for (SelectionOffer &offer : server->offers)
    if (offer.target == target)
      return Deliver(server, requestor, property, &offer);
  return false;
}

// MULTIPLE (ICCCM 2.6.2): the property holds pairs of target and property; each is answered,
// and the pair of a refused one gets None for its property.
bool AnswerMultiple(SelectionServer *server, Window requestor, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(server->display, requestor, property, 0, 2 * kMostMultiplePairs, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) != Success ||
      data == nullptr)
    return false;
  std::vector<long> pairs(reinterpret_cast<long *>(data), reinterpret_cast<long *>(data) + count);
  XFree(data);
  if (format != 32 || after != 0 || count % 2 != 0)
    return false;
  for (size_t i = 0; i < pairs.size(); i += 2) {
    const Atom target = static_cast<Atom>(pairs[i]);
    const Atom into = static_cast<Atom>(pairs[i + 1]);
    if (target == server->atoms->multiple || into == None ||
        !AnswerTarget(server, requestor, target, into))
      pairs[i + 1] = None;
  }
  XChangeProperty(server->display, requestor, property, server->atoms->atomPair, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char *>(pairs.data()),
                  static_cast<int>(pairs.size()));
  return true;
}

void Answer(SelectionServer *server, const XSelectionRequestEvent &request) {
  XSelectionEvent notify{};
  notify.type = SelectionNotify;
  notify.display = request.display;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.time = request.time;
  notify.property = None;
  // Requestors of ICCCM's obsolete kind name no property: the target's name serves (2.2).
  const Atom property = request.property != None ? request.property : request.target;
  // A request made before the selection was ours is refused (ICCCM 2.2).
  // The server's own window is never written into: its events are its owner's.
  const bool mine = server->owning && request.selection == server->selection &&
                    request.requestor != server->window &&
                    (request.time == CurrentTime || server->ownedAt == CurrentTime ||
                     request.time >= server->ownedAt);
  if (mine) {
    // A new request on a window and property ends whatever transfer went there before.
    EndTransfer(server, request.requestor, property);
    const bool answered =
        request.target == server->atoms->multiple
            ? request.property != None && AnswerMultiple(server, request.requestor, property)
            : AnswerTarget(server, request.requestor, request.target, property);
    if (answered)
      notify.property = property;
  }
  XSendEvent(server->display, request.requestor, False, NoEventMask,
             reinterpret_cast<XEvent *>(&notify));
}

void OnPropertyDeleted(SelectionServer *server, const XPropertyEvent &event) {
  ForgetWritten(server, event.window, event.atom);
  for (size_t i = 0; i < server->transfers.size(); ++i) {
    SelectionTransfer &transfer = server->transfers[i];
    if (transfer.requestor != event.window || transfer.property != event.atom)
      continue;
    const bool wasLast = transfer.at == transfer.data->size();
    // The piece after the last is empty: that tells the requestor it has everything.
    SendPiece(server, &transfer);
    if (wasLast)
      server->transfers.erase(server->transfers.begin() + static_cast<long>(i));
    return;
  }
}

} // namespace

int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void StartSelectionServer(SelectionServer *server, Display *display, const XAtoms *atoms,
                          Window window, Atom selection) {
  server->display = display;
  server->atoms = atoms;
  server->window = window;
  server->selection = selection;
  long most = XExtendedMaxRequestSize(display);
  if (most == 0)
    most = XMaxRequestSize(display);
  // Four bytes a unit, less room for the request's own header.
  server->pieceBytes = std::min(static_cast<size_t>(most) * 4 - 1024, kMostPieceBytes);
}

bool TakeSelection(SelectionServer *server, std::vector<SelectionOffer> offers, Time since) {
  server->offers = std::move(offers);
  server->transfers.clear();
  XSetSelectionOwner(server->display, server->selection, server->window, since);
  server->owning = XGetSelectionOwner(server->display, server->selection) == server->window;
  server->ownedAt = since;
  if (!server->owning)
    server->offers.clear();
  return server->owning;
}

bool HandleSelectionEvent(SelectionServer *server, const XEvent &event) {
  switch (event.type) {
  case SelectionRequest:
    if (event.xselectionrequest.owner != server->window)
      return false;
    if (!event.xselectionrequest.send_event)
      Answer(server, event.xselectionrequest);
    return true;
  case SelectionClear:
    if (event.xselectionclear.window != server->window ||
        event.xselectionclear.selection != server->selection)
      return false;
    server->owning = false;
    server->offers.clear();
    return true;
  case PropertyNotify:
    if (event.xproperty.window == server->window || event.xproperty.state != PropertyDelete)
      return false;
    OnPropertyDeleted(server, event.xproperty);
    return true;
  case DestroyNotify:
    // A requestor's window gone: its transfers end, and the X server has freed its properties.
    if (event.xdestroywindow.window == server->window)
      return false;
    EndTransfer(server, event.xdestroywindow.window, None);
    ForgetWritten(server, event.xdestroywindow.window, None);
    return true;
  default:
    return false;
  }
}

int DropStalledTransfers(SelectionServer *server) {
  const int64_t now = MonotonicMs();
  std::erase_if(server->transfers, [&](const SelectionTransfer &transfer) {
    return now - transfer.movedMs >= kTransferStallMs;
  });
  int64_t next = -1;
  for (const SelectionTransfer &transfer : server->transfers) {
    const int64_t left = transfer.movedMs + kTransferStallMs - now;
    next = next < 0 ? left : std::min(next, left);
  }
  return static_cast<int>(next);
}

void ServeSelection(SelectionServer *server) {
  XErrorTrap trap;
  BeginXErrorTrap(&trap, server->display);
  for (;;) {
    const int untilStall = DropStalledTransfers(server);
    if (!server->owning && server->transfers.empty())
      break;
    while (XPending(server->display) > 0) {
      XEvent event;
      XNextEvent(server->display, &event);
      HandleSelectionEvent(server, event);
    }
    if (!server->owning && server->transfers.empty())
      break;
    // XPending has sent what the handlers asked for; what comes now waits on the socket.
    pollfd connection = {ConnectionNumber(server->display), POLLIN, 0};
    poll(&connection, 1, untilStall < 0 ? -1 : std::max(untilStall, 1));
  }
  EndXErrorTrap(&trap);
}
