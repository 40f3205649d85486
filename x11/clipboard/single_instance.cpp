#include "x11/clipboard/single_instance.h"

#include "x11/clipboard/x_error_trap.h"

InstanceGuard TakeInstanceGuard(Display *display, const XAtoms &atoms, Window window) {
  XErrorTrap trap;
  BeginXErrorTrap(&trap, display);
  // Selection ownership alone is last-taker-wins; with the server grabbed, no other client's
  // request comes between the look and the take.
  XGrabServer(display);
  const Window holder = XGetSelectionOwner(display, atoms.runGuard);
  if (holder == None)
    XSetSelectionOwner(display, atoms.runGuard, window, CurrentTime);
  const bool held = holder == None && XGetSelectionOwner(display, atoms.runGuard) == window;
  XUngrabServer(display);
  const int errors = EndXErrorTrap(&trap);
  if (held && errors == 0)
    return InstanceGuard::kHeld;
  return holder != None && errors == 0 ? InstanceGuard::kBusy : InstanceGuard::kFailed;
}

void ReleaseInstanceGuard(Display *display, const XAtoms &atoms, Window window) {
  XErrorTrap trap;
  BeginXErrorTrap(&trap, display);
  // Giving a selection to None takes it from whoever holds it: only ours is given up.
  XGrabServer(display);
  if (XGetSelectionOwner(display, atoms.runGuard) == window)
    XSetSelectionOwner(display, atoms.runGuard, None, CurrentTime);
  XUngrabServer(display);
  EndXErrorTrap(&trap);
}
