/*
 * Plays both sides of the X clipboard for tests, as an owner or a requestor that can be slow, stop
 * midway or ask in unusual ways. The owner side answers requests from one event loop, whole or in
 * INCR pieces, sending each piece when the requestor deletes the property before it. The requestor
 * side asks, waits for the notification, then reads and deletes the property; an empty piece ends
 * an INCR reply. Further entry points send many requests at once, or a MULTIPLE request, and print
 * what came of them.
 */
#include "tests/desktop/hostile_peers.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Taken from the steady clock, so deadlines do not move when the system time is set; the value
// means something only against another NowMs.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits for an event until `deadline`, a NowMs time, and leaves `event` untouched on false. Events
// already queued are still returned after the deadline, since the queue is looked at first. A
// wake-up that brings no whole event goes round again with the time left.
bool NextEvent(Display *display, XEvent *event, int64_t deadline) {
  while (XPending(display) == 0) {
    const int64_t left = deadline - NowMs();
    if (left <= 0)
      return false;
    pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left));
  }
  XNextEvent(display, event);
  return true;
}

// Tells the requestor its answer is ready in `property`, or refused when that is None. The
// property must be written before this call, because the requestor may read it as soon as the
// notification arrives. Selection, target and time are repeated from the request so that the
// requestor can match them.
void Notify(Display *display, const XSelectionRequestEvent &request, Atom property) {
  XSelectionEvent notify{};
  notify.type = SelectionNotify;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.time = request.time;
  notify.property = property;
  XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent *>(&notify));
  XFlush(display);
}

namespace {

Atom Named(Display *display, const char *name) {
  return XInternAtom(display, name, False);
}

// A file that cannot be opened reads as an empty string, so its offer is then served with no
// bytes.
std::string ReadFile(const char *path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One type the owner lists. The reply can carry a type other than the one asked for, and a refused
// offer is still listed in TARGETS though a request for it gets None.
struct Offer {
  Atom target;
  Atom replyType;
  bool refused;
  std::string bytes;
};

// The delay, declared size, junk and early end take effect just in INCR replies, so they do
// nothing while pieceBytes is 0.
struct OwnerBehaviour {
  size_t pieceBytes = 0; // 0: whole, in one property
  int delayMs = 0;       // before each piece
  long declared = -1;    // -1: the exact size; -2: none declared
  bool forever = false;  // pieces of junk after the data, never the empty one
  int dieAfter = -1;     // exits after this many pieces
};

// One INCR reply under way.
struct Sending {
  Window requestor = None;
  Atom property = None;
  Atom type = None;
  // Points into the owner's list of offers, which must not change while a reply is under way.
  const std::string *bytes = nullptr;
  size_t at = 0;
  int pieces = 0;
  bool done = false;
};

// Sends the next piece; false once the owner is to die.
bool SendNext(Display *display, const OwnerBehaviour &how, Sending *sending) {
  if (how.delayMs > 0)
    usleep(static_cast<useconds_t>(how.delayMs) * 1000);
  // With 10 bytes in pieces of 4 the counts are 4, 4, 2 and then 0; that empty property is what
  // tells the requestor the data has ended.
  size_t count = std::min(how.pieceBytes, sending->bytes->size() - sending->at);
  std::string junk;
  const char *data = sending->bytes->data() + sending->at;
  // Once the data is used up, a full piece of junk takes the place of the empty one, so `done` is
  // never set and the requestor sees no end.
  if (count == 0 && how.forever) {
    junk.assign(how.pieceBytes, 'x');
    data = junk.data();
    count = junk.size();
  }
  XChangeProperty(display, sending->requestor, sending->property, sending->type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(data), static_cast<int>(count));
  XFlush(display);
  // Limited to what is left, so junk pieces do not carry `at` past the end of the data.
  sending->at += std::min(count, sending->bytes->size() - sending->at);
  sending->done = count == 0;
  ++sending->pieces;
  // Counted after sending: with dieAfter = 2 the second piece still goes out, and then the owner
  // stops.
  return how.dieAfter < 0 || sending->pieces < how.dieAfter;
}

} // namespace

// Owns the clipboard for argv[0] seconds, serving the offers and options in the other arguments.
// Returns 2 for arguments it cannot use and 1 when the clipboard was not obtained; 0 covers the
// time running out, another owner taking over and the early end asked for.
int OfferClipboard(Display *display, int argc, char **argv) {
  if (argc < 2)
    return 2;
  const int seconds = std::atoi(argv[0]);
  OwnerBehaviour how;
  std::vector<Offer> offers;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--incr" && i + 1 < argc) {
      how.pieceBytes = static_cast<size_t>(std::atol(argv[++i]));
    } else if (arg == "--delay" && i + 1 < argc) {
      how.delayMs = std::atoi(argv[++i]);
    } else if (arg == "--declare" && i + 1 < argc) {
      const std::string value = argv[++i];
      how.declared = value == "none" ? -2 : std::atol(value.c_str());
    } else if (arg == "--forever") {
      how.forever = true;
    } else if (arg == "--die-after" && i + 1 < argc) {
      how.dieAfter = std::atoi(argv[++i]);
    } else {
      // An offer reads type=file or type=file=reply: image/png=a.bin=text/plain answers image/png
      // requests with the bytes of a.bin labelled text/plain. The word refuse in place of the file
      // makes a refused offer. An option without its value also lands here and, having no equals
      // sign, ends with 2.
      const size_t equals = arg.find('=');
      if (equals == std::string::npos)
        return 2;
      const std::string type = arg.substr(0, equals);
      std::string file = arg.substr(equals + 1);
      std::string reply = type;
      const size_t second = file.find('=');
      if (second != std::string::npos) {
        reply = file.substr(second + 1);
        file.erase(second);
      }
      Offer offer{
          Named(display, type.c_str()), Named(display, reply.c_str()), file == "refuse", {}};
      if (!offer.refused)
        offer.bytes = ReadFile(file.c_str());
      offers.push_back(offer);
    }
  }
  const Atom clipboard = Named(display, "CLIPBOARD");
  const Atom targets = Named(display, "TARGETS");
  const Atom incr = Named(display, "INCR");
  const Window owner =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, clipboard, owner, CurrentTime);
  // Setting the owner brings no reply of its own, so the server is asked who holds the clipboard
  // before "ready" is printed.
  if (XGetSelectionOwner(display, clipboard) != owner)
    return 1;
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  const int64_t deadline = NowMs() + int64_t{seconds} * 1000;
  Sending sending;
  XEvent event;
  while (NextEvent(display, &event, deadline)) {
    if (event.type == SelectionClear)
      return 0;
    // A requestor deletes the property when it has read it, which is the signal for the next
    // piece. The first deletion is that of the INCR announcement, so it brings the first piece.
    if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete &&
        event.xproperty.window == sending.requestor && event.xproperty.atom == sending.property &&
        !sending.done) {
      if (!SendNext(display, how, &sending))
        return 0;
      continue;
    }
    if (event.type != SelectionRequest)
      continue;
    const XSelectionRequestEvent &request = event.xselectionrequest;
    // Old clients may leave the property as None; ICCCM then has the owner use the target atom as
    // the property name.
    const Atom property = request.property != None ? request.property : request.target;
    if (request.target == targets) {
      // Xlib takes format 32 data as an array of long, even where long has 64 bits, so the atoms
      // are widened.
      std::vector<long> atoms = {static_cast<long>(targets)};
      for (const Offer &offer : offers)
        atoms.push_back(static_cast<long>(offer.target));
      XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char *>(atoms.data()),
                      static_cast<int>(atoms.size()));
      Notify(display, request, property);
      continue;
    }
    const Offer *offer = nullptr;
    // The loop does not stop at a match, so the last of several offers for one type is served.
    for (const Offer &candidate : offers)
      if (candidate.target == request.target && !candidate.refused)
        offer = &candidate;
    if (offer == nullptr) {
      Notify(display, request, None);
      continue;
    }
    if (how.pieceBytes == 0) {
      XChangeProperty(display, request.requestor, property, offer->replyType, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char *>(offer->bytes.data()),
                      static_cast<int>(offer->bytes.size()));
      Notify(display, request, property);
      continue;
    }
    // Deletions must be watched before the announcement is written, or a quick requestor's first
    // one could be missed and the transfer would never start.
    XSelectInput(display, request.requestor, PropertyChangeMask);
    // INCR carries a size as a hint. `--declare` can make it differ from the real one, and for -2
    // the property is written with no elements at all.
    const long size = how.declared == -1 ? static_cast<long>(offer->bytes.size()) : how.declared;
    XChangeProperty(display, request.requestor, property, incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&size), how.declared == -2 ? 0 : 1);
    // There is room for one transfer, so a later INCR request takes the place of one still under
    // way.
    sending = Sending{request.requestor, property, offer->replyType, &offer->bytes, 0, 0, false};
    Notify(display, request, property);
  }
  return 0;
}

namespace {

struct Requestor {
  Display *display;
  Window window;
  Atom property;
  Atom incr;
};

// Drops other events while it waits. That matters for INCR: the owner writes the announcement
// before notifying, so its PropertyNewValue event is consumed here and cannot be taken for the
// first piece later.
bool AwaitNotify(const Requestor &r, XSelectionEvent *notify, int64_t deadline) {
  XEvent event;
  while (NextEvent(r.display, &event, deadline)) {
    if (event.type == SelectionNotify && event.xselection.requestor == r.window) {
      *notify = event.xselection;
      return true;
    }
  }
  return false;
}

// Reads and deletes the property; false when it could not be read.
bool Take(const Requestor &r, Atom *type, std::string *bytes) {
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char *data = nullptr;
  // Deleting along with the read is what asks an INCR owner for its next piece. A property that
  // does not exist is no failure: the type comes back as None with no bytes.
  if (XGetWindowProperty(r.display, r.window, r.property, 0, LONG_MAX / 4, True, AnyPropertyType,
                         type, &format, &count, &after, &data) != Success)
    return false;
  // Xlib hands out format 32 items as longs, so where long has 8 bytes, three of them take 24
  // bytes here.
  const size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
  bytes->assign(reinterpret_cast<char *>(data), data == nullptr ? 0 : count * unit);
  if (data != nullptr)
    XFree(data);
  return true;
}

bool AwaitNewValue(const Requestor &r, int64_t deadline) {
  XEvent event;
  while (NextEvent(r.display, &event, deadline)) {
    if (event.type == PropertyNotify && event.xproperty.window == r.window &&
        event.xproperty.atom == r.property && event.xproperty.state == PropertyNewValue)
      return true;
  }
  return false;
}

// Asks for `target` at `time` and reads the answer, stopping after `stopAfter` INCR pieces when
// it is not negative; prints what came.
int Paste(const Requestor &r, Atom target, Time time, int stopAfter, std::string *out) {
  XConvertSelection(r.display, Named(r.display, "CLIPBOARD"), target, r.property, r.window, time);
  XFlush(r.display);
  XSelectionEvent notify{};
  // One limit of 20 seconds covers the whole exchange, not each piece, so endless pieces also come
  // to an end.
  const int64_t deadline = NowMs() + 20000;
  if (!AwaitNotify(r, &notify, deadline)) {
    std::printf("no answer\n");
    return 1;
  }
  if (notify.property == None) {
    std::printf("refused\n");
    return 1;
  }
  Atom type = None;
  std::string bytes;
  if (!Take(r, &type, &bytes))
    return 1;
  out->clear();
  // An answer of another type came whole, and `stopAfter` has no effect on it.
  if (type != r.incr) {
    *out = bytes;
    return 0;
  }
  // With stopAfter = 2 two pieces are read and the rest is left with the owner, which still counts
  // as success. At 0 the function returns after deleting the announcement, which has already asked
  // for the first piece.
  for (int pieces = 0; stopAfter < 0 || pieces < stopAfter; ++pieces) {
    if (!AwaitNewValue(r, deadline) || !Take(r, &type, &bytes)) {
      std::printf("the pieces stopped\n");
      return 1;
    }
    if (bytes.empty())
      return 0;
    *out += bytes;
  }
  return 0;
}

// The owner's TIMESTAMP: when it took the clipboard.
Time OwnershipTime(const Requestor &r) {
  // CurrentTime doubles as the failure result, for an owner that refuses TIMESTAMP or answers with
  // less than one long.
  std::string bytes;
  if (Paste(r, Named(r.display, "TIMESTAMP"), CurrentTime, -1, &bytes) != 0 ||
      bytes.size() < sizeof(long))
    return CurrentTime;
  long when = 0;
  std::memcpy(&when, bytes.data(), sizeof when);
  return static_cast<Time>(when);
}

} // namespace

// Pastes the type argv[0] into the file argv[1], which is written just when the paste succeeds.
// Returns 2 for bad arguments and 1 when the paste fails.
int PasteAsRequestor(Display *display, int argc, char **argv) {
  if (argc < 2)
    return 2;
  const Atom target = Named(display, argv[0]);
  const char *outPath = argv[1];
  int stopAfter = -1;
  std::string then;
  bool early = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--stop-after" && i + 1 < argc)
      stopAfter = std::atoi(argv[++i]);
    else if (arg == "--then" && i + 1 < argc)
      then = argv[++i];
    else if (arg == "--early")
      early = true;
    else
      return 2;
  }
  // The property xclip reads into, as the faults of reused windows and properties showed.
  Requestor r{display,
              XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0),
              Named(display, "XCLIP_OUT"), Named(display, "INCR")};
  // Without this mask the window gets no PropertyNotify events, and an INCR reply would time out
  // after its announcement.
  XSelectInput(display, r.window, PropertyChangeMask);
  Time time = CurrentTime;
  if (early) {
    const Time owned = OwnershipTime(r);
    if (owned == CurrentTime) {
      std::printf("no TIMESTAMP\n");
      return 1;
    }
    // One millisecond before the owner took the clipboard: ICCCM has an owner refuse requests
    // dated before its ownership.
    time = owned - 1;
  }
  std::string bytes;
  int status = Paste(r, target, time, stopAfter, &bytes);
  if (status == 0 && stopAfter >= 0) {
    std::printf("stopped after %d pieces\n", stopAfter);
    std::fflush(stdout);
    // Ends the process at once, so the X connection closes with the transfer unfinished.
    if (then == "die")
      _exit(0);
    if (then == "stall") {
      // Keeps the window and connection open but reads nothing more, leaving the owner waiting for
      // a deletion.
      sleep(60);
      return 0;
    }
    // Asks anew with the same window and property while the first transfer is unfinished; Paste
    // clears `bytes`, so the earlier part is not kept.
    if (then == "again")
      status = Paste(r, target, time, -1, &bytes);
  }
  if (status != 0)
    return status;
  std::ofstream(outPath, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
  std::printf("pasted %zu bytes\n", bytes.size());
  return 0;
}

namespace {

// The bytes these properties of the window hold in the X server (deleted after, with `remove`).
size_t HeldBytes(Display *display, Window window, const std::vector<Atom> &properties,
                 Bool remove) {
  size_t held = 0;
  for (Atom property : properties) {
    Atom got = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // A length of zero fetches no data, and the server reports the property's full size in
    // `after`. A property that was never written adds 0.
    if (XGetWindowProperty(display, window, property, 0, 0, remove, AnyPropertyType, &got, &format,
                           &items, &after, &data) == Success)
      held += after;
    if (data != nullptr)
      XFree(data);
  }
  return held;
}

} // namespace

// Sends the owner `count` SelectionRequest events that name the root window as requestor, then
// prints how many bytes it wrote there. Returns 1 when nobody owns the clipboard.
int SpoofRequests(Display *display, int count, const char *type) {
  const Window root = DefaultRootWindow(display);
  const Atom clipboard = Named(display, "CLIPBOARD");
  const Window owner = XGetSelectionOwner(display, clipboard);
  if (owner == None)
    return 1;
  std::vector<Atom> properties;
  for (int i = 0; i < count; ++i) {
    // Each request gets a property of its own, so answers do not overwrite one another and their
    // sizes add up.
    const std::string name = "GLIMVAR_SPOOF_" + std::to_string(i);
    properties.push_back(Named(display, name.c_str()));
    XEvent event{};
    XSelectionRequestEvent &request = event.xselectionrequest;
    request.type = SelectionRequest;
    request.owner = owner;
    request.requestor = root;
    request.selection = clipboard;
    request.target = Named(display, type);
    request.property = properties.back();
    request.time = CurrentTime;
    XSendEvent(display, owner, False, NoEventMask, &event);
  }
  XSync(display, False);
  // Time for the owner to have written whatever it writes.
  usleep(1000000);
  std::printf("%zu\n", HeldBytes(display, root, properties, True));
  return 0;
}

// Makes `count` requests without reading in between, then counts answers and refusals for up to 20
// seconds. The properties are not deleted, so an INCR reply stays at its announcement and the
// bytes printed are what the owner leaves in the server unprompted. Returns 0 when each request
// was answered.
int FloodRequests(Display *display, int count, const char *type) {
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = Named(display, "CLIPBOARD");
  std::vector<Atom> properties;
  for (int i = 0; i < count; ++i) {
    const std::string name = "GLIMVAR_FLOOD_" + std::to_string(i);
    properties.push_back(Named(display, name.c_str()));
    XConvertSelection(display, clipboard, Named(display, type), properties.back(), window,
                      CurrentTime);
  }
  XFlush(display);
  int answers = 0;
  int refused = 0;
  XEvent event;
  const int64_t deadline = NowMs() + 20000;
  while (answers < count && NextEvent(display, &event, deadline)) {
    if (event.type == SelectionNotify) {
      ++answers;
      refused += event.xselection.property == None;
    }
  }
  std::printf("%d answers %d refused %zu bytes held\n", answers, refused,
              HeldBytes(display, window, properties, False));
  return answers == count ? 0 : 1;
}

// Asks for two types in one MULTIPLE request, prints which were answered and saves the PNG.
// Returns 1 when the request or the PNG part fails.
int PasteMultiple(Display *display, const char *outPath) {
  Requestor r{display,
              XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0),
              Named(display, "GLIMVAR_TEST_MULTIPLE"), Named(display, "INCR")};
  XSelectInput(display, r.window, PropertyChangeMask);
  const Atom png = Named(display, "GLIMVAR_TEST_PNG");
  const Atom nothing = Named(display, "GLIMVAR_TEST_NOTHING");
  // Pairs of target and property. The list must be on the window before the request, since the
  // owner reads it from there; the same property then brings back the result.
  const long pairs[4] = {static_cast<long>(Named(display, "image/png")), static_cast<long>(png),
                         static_cast<long>(Named(display, "image/x-glimvar-none")),
                         static_cast<long>(nothing)};
  XChangeProperty(display, r.window, r.property, Named(display, "ATOM_PAIR"), 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(pairs), 4);
  std::string answer;
  if (Paste(r, Named(display, "MULTIPLE"), CurrentTime, -1, &answer) != 0)
    return 1;
  if (answer.size() != sizeof pairs) {
    std::printf("the pairs came back as %zu bytes\n", answer.size());
    return 1;
  }
  long back[4];
  std::memcpy(back, answer.data(), sizeof back);
  // ICCCM: the pair of a refused target gets None for its property.
  std::printf("image/png %s, image/x-glimvar-none %s\n",
              back[1] == static_cast<long>(png) ? "answered" : "refused",
              back[3] == static_cast<long>(nothing) ? "answered" : "refused");
  Atom type = None;
  std::string bytes;
  // The PNG lies in its own property of the same window. No further wait is needed, as the
  // notification for MULTIPLE follows the conversions. An INCR reply has another type and ends
  // with 1.
  const Requestor pngProperty{display, r.window, png, r.incr};
  if (!Take(pngProperty, &type, &bytes) || type != Named(display, "image/png"))
    return 1;
  std::ofstream(outPath, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
  return 0;
}
