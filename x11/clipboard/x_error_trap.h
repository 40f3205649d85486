// Errors an X connection reports during a stretch of calls, counted for the caller rather than
// ending the process (Xlib's default). A requestor or owner may vanish at any moment, so every
// stretch of calls that names another client's window runs inside a trap.
//
// A trap is a record of the caller's: begun and ended around the stretch (both sync the
// connection, so an error lands in the trap of the request that caused it). Traps nest, one per
// stretch: each takes its own display's errors, and an error of a display no trap names goes to
// the handler that was installed before the first.
#pragma once

#include <X11/Xlib.h>

struct XErrorTrap {
  Display *display = nullptr;
  int errors = 0;
  unsigned char lastError = 0;
  XErrorHandler previous = nullptr;
  XErrorTrap *outer = nullptr;
};

void BeginXErrorTrap(XErrorTrap *trap, Display *display);
// The errors so far, once the requests sent before it have been answered.
int SyncXErrorTrap(XErrorTrap *trap);
// Ends the innermost trap; returns its count of errors.
int EndXErrorTrap(XErrorTrap *trap);
