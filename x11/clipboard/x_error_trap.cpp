#include "x11/clipboard/x_error_trap.h"

namespace {

// Xlib's error handler carries no data of the caller's, so the traps begun form a chain from
// here; each stays the caller's record, and the chain holds only those still running.
XErrorTrap *innermost = nullptr;

int CountTrappedError(Display *display, XErrorEvent *error) {
  XErrorTrap *trap = innermost;
  XErrorTrap *outermost = innermost;
  for (; trap != nullptr; trap = trap->outer) {
    if (trap->display == display) {
      ++trap->errors;
      trap->lastError = error->error_code;
      return 0;
    }
    outermost = trap;
  }
  if (outermost != nullptr && outermost->previous != nullptr)
    return outermost->previous(display, error);
  return 0;
}

} // namespace

void BeginXErrorTrap(XErrorTrap *trap, Display *display) {
  XSync(display, False);
  trap->display = display;
  trap->errors = 0;
  trap->lastError = 0;
  trap->outer = innermost;
  trap->previous = XSetErrorHandler(CountTrappedError);
  innermost = trap;
}

int SyncXErrorTrap(XErrorTrap *trap) {
  XSync(trap->display, False);
  return trap->errors;
}

int EndXErrorTrap(XErrorTrap *trap) {
  XSync(trap->display, False);
  innermost = trap->outer;
  XSetErrorHandler(trap->previous);
  return trap->errors;
}
