/*
 * Starts a second copy of the suite's own program that holds or changes the clipboard, and
 * contains both ends of that work. The driver's functions start the copy, wait for it and end it;
 * RunHolder is what the copy runs. The two sides signal each other through named events whose
 * common prefix travels as the last command-line argument. In the delayed roles the holder signals
 * its offer, renders when asked, reopens the clipboard, signals holding and then waits for
 * release.
 */
#include "tests/wine/clipboard_holder.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/wine/helper_window.h"
#include "tests/wine/put_clipboard.h"
#include "tests/wine/run_glimvar.h"

static const DWORD kHolderStartMs = 15000;

// Either process may come first, since CreateEventA opens the event if the name already exists.
// Manual reset keeps the signal up for a side that starts waiting later.
static HANDLE NamedEvent(const std::string &name, const char *suffix) {
  return CreateEventA(nullptr, TRUE, FALSE, (name + suffix).c_str());
}

static bool StartHolderProcess(const std::string &arguments, ClipboardHolder *holder) {
  static int counter = 0;
  // Process id and counter keep holders apart: the second one started by process 312 is
  // "GlimvarSuite.312.2".
  holder->name =
      "GlimvarSuite." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(++counter);
  holder->holding = NamedEvent(holder->name, ".holding");
  holder->release = NamedEvent(holder->name, ".release");
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string line = QuotedProgram(self);
  line.append(" ").append(arguments).append(" ").append(holder->name);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // CreateProcessA takes a non-const command line, so it gets a writable copy with its own
  // terminator.
  std::vector<char> commandLine(line.begin(), line.end());
  commandLine.push_back('\0');
  if (!CreateProcessA(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  holder->process = process.hProcess;
  return true;
}

bool StartHolding(ClipboardHolder *holder) {
  return StartHolderProcess("hold", holder) && WaitHolding(*holder, kHolderStartMs);
}

static bool StartAfterRender(const char *role, int32_t width, int32_t height, uint32_t seed,
                             ClipboardHolder *holder) {
  std::string arguments = std::string(role) + " " + std::to_string(width) + " " +
                          std::to_string(height) + " " + std::to_string(seed);
  if (!StartHolderProcess(arguments, holder)) {
    return false;
  }
  // Pumping: the holder's emptying of the clipboard sends WM_DESTROYCLIPBOARD to the driver's
  // window, the clipboard's owner until then, and waits for the answer.
  HANDLE offered = NamedEvent(holder->name, ".offered");
  bool ready = WaitPumping(offered, kHolderStartMs);
  CloseHandle(offered);
  return ready;
}

bool StartHoldingAfterRender(int32_t width, int32_t height, uint32_t seed,
                             ClipboardHolder *holder) {
  return StartAfterRender("hold-after-render", width, height, seed, holder);
}

bool StartCopyingAfterRender(int32_t width, int32_t height, uint32_t seed,
                             ClipboardHolder *holder) {
  return StartAfterRender("copy-after-render", width, height, seed, holder);
}

bool WaitHolding(const ClipboardHolder &holder, DWORD timeoutMs) {
  // The event stands first, so index 0 means holding. A holder that ends early signals its process
  // handle, index 1, and the wait fails at once instead of using up the timeout.
  HANDLE both[2] = {holder.holding, holder.process};
  return WaitAnyPumping(2, both, timeoutMs) == 0;
}

void ReleaseHolder(ClipboardHolder *holder) {
  // A null process marks a holder that never started or is already released.
  if (!holder->process) {
    return;
  }
  SetEvent(holder->release);
  if (!WaitPumping(holder->process, 10000)) {
    TerminateProcess(holder->process, 1);
  }
  CloseHandle(holder->process);
  CloseHandle(holder->holding);
  CloseHandle(holder->release);
  holder->process = nullptr;
}

// --- the holder process ---

static HANDLE renderedEvent;
// The window procedure has no parameter for these two, so RunHolder must fill them before it
// offers the bitmap.
static RgbImage renderImage;

static LRESULT CALLBACK HolderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_RENDERFORMAT && wParam == CF_BITMAP) {
    // The asking program has the clipboard open during WM_RENDERFORMAT, so the data is set here
    // without opening it.
    SetClipboardData(CF_BITMAP, MakeScreenBitmap(renderImage));
    SetEvent(renderedEvent);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Empties the open clipboard and puts the newer text on it.
static bool CopyNewerText() {
  // Allocating before emptying leaves the old contents in place when memory runs out. The size
  // counts the terminator: 6 bytes for "NEWER".
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof kNewerText);
  if (!memory) {
    return false;
  }
  std::memcpy(GlobalLock(memory), kNewerText, sizeof kNewerText);
  GlobalUnlock(memory);
  EmptyClipboard();
  return SetClipboardData(CF_TEXT, memory) != nullptr;
}

int RunHolder(int argc, char **argv) {
  bool copies = std::strcmp(argv[1], "copy-after-render") == 0;
  bool afterRender = copies || std::strcmp(argv[1], "hold-after-render") == 0;
  // Program, role and name make 3 arguments; width, height and seed make 6. Each exit code from 2
  // to 6 names the step that failed.
  if (argc != (afterRender ? 6 : 3)) {
    return 2;
  }
  std::string name = argv[argc - 1];
  HWND window = CreateHelperWindow("GlimvarSuiteHolder", HolderProc);
  HANDLE holding = NamedEvent(name, ".holding");
  HANDLE release = NamedEvent(name, ".release");
  if (afterRender) {
    renderImage = PatternImage(std::atoi(argv[2]), std::atoi(argv[3]),
                               static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)));
    renderedEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!OpenClipboard(window)) {
      return 3;
    }
    // Emptying makes this window the owner, and so the one that is asked to render.
    EmptyClipboard();
    SetClipboardData(CF_BITMAP, nullptr); // rendered on request
    CloseClipboard();
    // The handle stays open until the process ends, so the signalled event still exists if the
    // driver opens it later.
    SetEvent(NamedEvent(name, ".offered"));
    HANDLE renderedOrReleased[2] = {renderedEvent, release};
    // Rendering happens inside this wait, which dispatches the request. A release before anyone
    // asks gives index 1 and ends the holder.
    if (WaitAnyPumping(2, renderedOrReleased, 60000) != 0) {
      return 4;
    }
    // The asker still has the clipboard open; take it the moment it lets go. Only what comes after
    // its capture (the parser and the resampler) runs in that gap.
    DWORD start = GetTickCount();
    while (!OpenClipboard(window)) {
      if (GetTickCount() - start > 20000) {
        return 5;
      }
    }
    if (copies) {
      bool copied = CopyNewerText();
      CloseClipboard();
      if (!copied) {
        return 6;
      }
    }
  } else if (!OpenClipboard(window)) {
    return 3;
  }
  // The clipboard is open here in both hold roles but already closed after a copy, hence the
  // condition on closing below.
  SetEvent(holding);
  WaitPumping(release, 120000);
  if (!copies) {
    CloseClipboard();
  }
  return 0;
}
