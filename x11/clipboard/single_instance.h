// The guard that keeps two runs on one X display from overlapping: a selection of the program's
// own on the display itself, owned by the run's window, as X programs guard what is theirs on a
// display (ICCCM 2.8's manager selections work the same way). It rests on nothing in the file
// system, so no other local user can plant or hold it; every screen of a display (":0" and
// ":0.0") shares it, since a display's selections are its screens' too; the X server lets go of
// it however the run ends, when its connection closes.
#pragma once

#include <X11/Xlib.h>

#include "x11/clipboard/x_atoms.h"

enum class InstanceGuard {
  kHeld,   // this run holds it
  kBusy,   // another run does
  kFailed, // the X server refused the requests that take it
};

// Takes the guard for `window`'s display, if nobody holds it: the look and the taking are one
// step, the server grabbed between them, so two runs started at once cannot both take it.
InstanceGuard TakeInstanceGuard(Display *display, const XAtoms &atoms, Window window);

// Lets go of the guard at once (rather than when the connection closes), if this run holds it.
void ReleaseInstanceGuard(Display *display, const XAtoms &atoms, Window window);
