// The hostile clipboard owners and requestors of the desktop tests (x_test_client's "offer",
// "paste", "spoof" and "flood" modes): each plays one way a peer on the X display can misbehave.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

// The steady clock in milliseconds.
int64_t NowMs();
// The next event, waiting until `deadline` (NowMs) at most; false when none came.
bool NextEvent(Display *display, XEvent *event, int64_t deadline);
// Tells a requestor its request is answered in `property` (None: refused), and flushes.
void Notify(Display *display, const XSelectionRequestEvent &request, Atom property);

// x_test_client offer SECONDS [OPTION...] TYPE=FILE[=REPLY_TYPE]|TYPE=refuse...
int OfferClipboard(Display *display, int argc, char **argv);
// x_test_client paste TYPE OUT_FILE [--stop-after PIECES --then die|again|stall] [--early]
int PasteAsRequestor(Display *display, int argc, char **argv);
// x_test_client spoof COUNT TYPE
int SpoofRequests(Display *display, int count, const char *type);
// x_test_client flood COUNT TYPE
int FloodRequests(Display *display, int count, const char *type);
// x_test_client multiple OUT_FILE
int PasteMultiple(Display *display, const char *outPath);
