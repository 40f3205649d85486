#pragma once

#include "x11/clipboard/single_instance.h"

// The guard that keeps two runs on one Wayland session apart: a lock file named after the
// Wayland display in the session's XDG_RUNTIME_DIR, trusted only as a real folder of the user's
// own that nobody else may enter (as a Wayland session's is: mode 0700); kFailed without one.
// On kHeld *lockFd is the descriptor that holds it.
InstanceGuard TakeWaylandInstanceGuard(int *lockFd);
