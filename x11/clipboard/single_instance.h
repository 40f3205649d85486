#pragma once

// The guard that keeps two runs on one display from overlapping: a lock on a file of the user's
// own, per display, held while the process (or whoever inherits the descriptor) keeps it open,
// and released by the system however the process ends.
enum class InstanceGuard {
  kHeld,   // this run holds it
  kBusy,   // another run does
  kFailed, // no lock file could be made
};

// Takes the guard for this X display name; on kHeld *lockFd is the descriptor that holds it.
InstanceGuard TakeInstanceGuard(const char *displayName, int *lockFd);
