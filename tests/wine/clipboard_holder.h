// Another process of the suite that holds the clipboard open with a window of its own, so that
// glimvar's own opening fails. (Under Wine an opening without a window locks nobody out.)
#pragma once

#include <string>

#include "platform/win32.h"

struct ClipboardHolder {
  HANDLE process = nullptr;
  std::string name; // prefix of its events
  HANDLE holding = nullptr;
  HANDLE release = nullptr;
};

// Returns once the holder has the clipboard open.
bool StartHolding(ClipboardHolder *holder);

// The holder offers a CF_BITMAP for delayed rendering and closes the clipboard. When a program
// asks for the bitmap it renders PatternImage(width, height, seed) in the screen's format and,
// the moment that program closes the clipboard again, opens it and keeps it. Returns once the offer
// stands; WaitHolding tells when the clipboard is held.
bool StartHoldingAfterRender(int32_t width, int32_t height, uint32_t seed, ClipboardHolder *holder);
// The same offer, but the moment the asker closes the clipboard the holder copies kNewerText onto
// it, as a user who copies something else while glimvar resamples, and closes it again. WaitHolding
// then tells that the copy is made.
bool StartCopyingAfterRender(int32_t width, int32_t height, uint32_t seed, ClipboardHolder *holder);
constexpr char kNewerText[] = "NEWER";
bool WaitHolding(const ClipboardHolder &holder, DWORD timeoutMs);

// Lets the holder close the clipboard and end; waits for its end. Does nothing the second time.
void ReleaseHolder(ClipboardHolder *holder);

// Releases the holder when the case ends, also when it ends early.
struct HolderRelease {
  ClipboardHolder *holder;
  ~HolderRelease() { ReleaseHolder(holder); }
};

// The holder process's side: "hold NAME", "hold-after-render WIDTH HEIGHT SEED NAME" and
// "copy-after-render WIDTH HEIGHT SEED NAME".
int RunHolder(int argc, char **argv);
