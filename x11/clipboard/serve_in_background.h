// Hands a selection to a background process of its own, which serves it until another client
// takes it; the published result and the report box's copied text both go this way.
//
// Who owns the CLIPBOARD when: the caller never owns it for the background process. It forks;
// the child lets go of every descriptor it inherited (the caller's X connection, which holds the
// run's single-instance guard, among them), opens a connection of its own and takes the
// selection itself, with the time `since` that the caller's copy was decided at, so that the X
// server refuses when anyone copied after it (ICCCM 2.1). Then it tells the caller, over a pipe,
// whether the selection is now its own, and the caller waits for that word. So until the child
// owns the selection the previous owner keeps it, and a kill of the caller at any moment leaves
// either the previous copy or the child's served one, never an empty clipboard. After the word
// the child starts making the offers marked makeAtOnce on a thread of their own (the caller may
// already have ended) and answers requests at once; a request for such an offer waits for it. It
// ends when another client takes the selection and its transfers under way have ended.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <vector>

#include "x11/clipboard/selection_server.h"
#include "x11/clipboard/x_atoms.h"

enum class Handover {
  kServing, // the background process owns the selection
  kRefused, // someone took the selection after `since`: the newer copy stays
  kFailed,  // no background process, or it could not reach the display
};

// `offers` makes the offers on the child's connection, given its atoms. `displayName` is what
// the caller's connection was opened with.
Handover ServeInBackground(const char *displayName,
                           const std::function<std::vector<SelectionOffer>(const XAtoms &)> &offers,
                           Time since);
