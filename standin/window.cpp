// Windows, classes and the thread's message queue, modelled on USER32 as far as the program relies
// on it: messages sent by window operations reach the procedure at once; PeekMessageA delivers
// posted messages first, then the quit message, then WM_PAINT for a window with an update region,
// which stays until BeginPaint validates it. WaitMessage hands control to the test's "user".
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>

#include "standin/areas.h"
#include "standin/fault.h"
#include "standin/trace.h"
#include "standin/window_control.h"

namespace {

constexpr DWORD kErrorInvalidWindowHandle = 1400;
constexpr DWORD kErrorClassAlreadyExists = 1410;
constexpr DWORD kErrorCannotFindWndClass = 1407;
// A loop that keeps polling an empty queue instead of waiting spins; far fewer empty polls in a
// row than this never happen in a loop that waits.
constexpr int kEmptyPollLimit = 10000;
// A window whose procedure never validates it gets WM_PAINT for ever.
constexpr int kUnvalidatedPaintLimit = 10000;

// Same value as the start of nextWindowHandle. CreateWindowExA adds 16 before it uses the counter,
// so the first window is 0x5000010 and none shares the desktop's handle.
const HWND kDesktopWindow = reinterpret_cast<HWND>(0x5000000);

// All of the area's state sits in one struct, so a reset is a single assignment plus the two
// handle counters it carries over.
struct WindowState {
  std::vector<StandinWindowClass> classes;
  // Entries are only appended; a destroyed window stays, flagged, until the reset. An index
  // therefore outlives a call into a window procedure, while a reference or pointer may not.
  std::vector<StandinWindow> windows;
  std::deque<MSG> posted;
  bool quitPosted = false;
  int quitCode = 0;
  // Follows the GDI screen size unless a test sets a rectangle of its own.
  bool desktopSet = false;
  RECT desktop{0, 0, 0, 0};
  std::function<void()> onWaitMessage;
  std::vector<StandinResourceRequest> iconRequests;
  std::vector<StandinResourceRequest> cursorRequests;
  std::vector<MSG> defWindowProcCalls;
  HDC lastPaintDC = nullptr;
  uintptr_t nextWindowHandle = 0x5000000;
  uintptr_t nextResourceHandle = 0x6000000;
  // Peeks in a row that found nothing; a delivered message or a WaitMessage call starts the count
  // again.
  int emptyPolls = 0;
  int unvalidatedPaints = 0;
  // A counter in place of a clock: each message that is posted or synthesized gets the next
  // number.
  DWORD messageTime = 0;
};

WindowState state;
// Messages not listed here appear in the trace as at least four hex digits: 0x0401 becomes
// "0x0401".
std::string MessageName(UINT message) {
  switch (message) {
  case WM_CREATE:
    return "WM_CREATE";
  case WM_DESTROY:
    return "WM_DESTROY";
  case WM_PAINT:
    return "WM_PAINT";
  case WM_CLOSE:
    return "WM_CLOSE";
  case WM_QUIT:
    return "WM_QUIT";
  case WM_ERASEBKGND:
    return "WM_ERASEBKGND";
  case WM_SHOWWINDOW:
    return "WM_SHOWWINDOW";
  case WM_NCCREATE:
    return "WM_NCCREATE";
  case WM_NCDESTROY:
    return "WM_NCDESTROY";
  case WM_KEYDOWN:
    return "WM_KEYDOWN";
  case WM_KEYUP:
    return "WM_KEYUP";
  case WM_CHAR:
    return "WM_CHAR";
  case WM_SYSKEYDOWN:
    return "WM_SYSKEYDOWN";
  case WM_MOUSEMOVE:
    return "WM_MOUSEMOVE";
  case WM_LBUTTONDOWN:
    return "WM_LBUTTONDOWN";
  case WM_LBUTTONUP:
    return "WM_LBUTTONUP";
  case WM_RBUTTONDOWN:
    return "WM_RBUTTONDOWN";
  case WM_MBUTTONDOWN:
    return "WM_MBUTTONDOWN";
  case WM_MOUSEWHEEL:
    return "WM_MOUSEWHEEL";
  default: {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", message);
    return hex;
  }
  }
}

std::string ResourceName(LPCSTR name) {
  uintptr_t value = reinterpret_cast<uintptr_t>(name);
  // Values below 0x10000 are integer ids in the MAKEINTRESOURCE style, not addresses, and must not
  // be read as strings: 101 becomes "#101".
  if (value < 0x10000) {
    // Appended rather than concatenated: GCC 12 reports a false -Wrestrict on "#" + string at -O3.
    std::string numbered = "#";
    numbered += std::to_string(value);
    return numbered;
  }
  return name;
}

[[noreturn]] void Abort(const char *why) {
  std::fprintf(stderr, "stand-in windows: %s\n", why);
  std::abort();
}

// Index rather than pointer: a procedure may create windows and so grow the vector.
int FindWindow(HWND handle) {
  for (std::size_t i = 0; i < state.windows.size(); ++i)
    if (state.windows[i].handle == handle)
      return static_cast<int>(i);
  return -1;
}

// Gives -1 both for a handle that was never issued and for a window already destroyed, which
// FindWindow alone would still find.
int FindLiveWindow(HWND handle) {
  int index = FindWindow(handle);
  return index >= 0 && !state.windows[index].destroyed ? index : -1;
}

// The result points into the class list, so it holds only until the next RegisterClassA, which may
// move the entries.
const StandinWindowClass *FindClass(const char *name) {
  for (const StandinWindowClass &entry : state.classes)
    if (entry.className == name)
      return &entry;
  return nullptr;
}

// Calls the procedure directly, before returning to the caller. The trace entry comes first, so
// whatever the procedure does is logged after it. The procedure may create or destroy windows:
// callers must look their window up again afterwards.
LRESULT Send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  int index = FindWindow(handle);
  if (index < 0 || state.windows[index].destroyed)
    return 0;
  StandinTrace("WindowProc " + MessageName(message));
  return state.windows[index].proc(handle, message, wParam, lParam);
}

// Clips the area to the window and grows the update region to the bounding box of old and new. In
// a 100x80 window with (0,0,10,10) pending, adding (50,40,200,60) clips to (50,40,100,60) and
// leaves (0,0,100,60).
void Invalidate(StandinWindow &window, RECT area) {
  if (!window.visible || window.destroyed)
    return;
  if (area.left < 0)
    area.left = 0;
  if (area.top < 0)
    area.top = 0;
  if (area.right > window.width)
    area.right = window.width;
  if (area.bottom > window.height)
    area.bottom = window.height;
  if (area.left >= area.right || area.top >= area.bottom)
    return;
  // With no update pending, the stored rectangle is left over from an earlier paint and must be
  // replaced, not merged.
  if (!window.invalid) {
    window.update = area;
  } else {
    window.update.left = std::min(window.update.left, area.left);
    window.update.top = std::min(window.update.top, area.top);
    window.update.right = std::max(window.update.right, area.right);
    window.update.bottom = std::max(window.update.bottom, area.bottom);
  }
  window.invalid = true;
}

// Searches in creation order, so an older window that stays invalid is painted ahead of newer
// ones.
int FirstWindowToPaint(HWND filter) {
  for (std::size_t i = 0; i < state.windows.size(); ++i) {
    const StandinWindow &window = state.windows[i];
    if (window.visible && !window.destroyed && window.invalid &&
        (filter == nullptr || filter == window.handle))
      return static_cast<int>(i);
  }
  return -1;
}

RECT DesktopRect() {
  return state.desktopSet ? state.desktop : RECT{0, 0, StandinScreenWidth(), StandinScreenHeight()};
}

// Must cover the same three sources as PeekMessageA; otherwise WaitMessage could abort with a
// message due, or return with none.
bool Pending() {
  return !state.posted.empty() || state.quitPosted || FirstWindowToPaint(nullptr) >= 0;
}

// The range includes both ends, and 0 to 0 means no range. A window filter also rejects thread
// messages, whose window is null.
bool Matches(const MSG &message, HWND filter, UINT first, UINT last) {
  if (filter != nullptr && message.hwnd != filter)
    return false;
  return (first == 0 && last == 0) || (message.message >= first && message.message <= last);
}

// The character a key produces without Shift, or 0 for a key that produces none.
char CharacterOfKey(WPARAM key) {
  // Virtual-key codes of letters equal the upper-case ASCII codes, so 0x41 gives 'a' (0x61).
  if (key >= 'A' && key <= 'Z')
    return static_cast<char>(key - 'A' + 'a');
  // For digits, space, Backspace, Tab, Enter and Escape the key code already is the character
  // code.
  if ((key >= '0' && key <= '9') || key == ' ' || key == 0x08 || key == 0x09 || key == 0x0D ||
      key == 0x1B)
    return static_cast<char>(key);
  return 0;
}

} // namespace

ATOM WINAPI RegisterClassA(const WNDCLASSA *lpWndClass) {
  std::string name = lpWndClass->lpszClassName ? lpWndClass->lpszClassName : "";
  StandinTrace("RegisterClassA " + name);
  if (StandinCallFails(StandinCall::RegisterClassA))
    return 0;
  if (FindClass(name.c_str()) != nullptr) {
    SetLastError(kErrorClassAlreadyExists);
    return 0;
  }
  state.classes.push_back({*lpWndClass, name});
  // Counted after the insertion, so the first class gets 0xC001; 0 is kept for failure.
  return static_cast<ATOM>(0xC000 + state.classes.size());
}

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
  std::string name = ResourceName(lpIconName);
  StandinTrace("LoadIconA " + name);
  // Each load gets a new handle, even for a name loaded before. Icons and cursors draw on the same
  // counter, so their handles never coincide.
  state.nextResourceHandle += 16;
  HICON icon = reinterpret_cast<HICON>(state.nextResourceHandle);
  state.iconRequests.push_back({hInstance, name, icon});
  return icon;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
  std::string name = ResourceName(lpCursorName);
  StandinTrace("LoadCursorA " + name);
  state.nextResourceHandle += 16;
  HCURSOR cursor = reinterpret_cast<HCURSOR>(state.nextResourceHandle);
  state.cursorRequests.push_back({hInstance, name, cursor});
  return cursor;
}

HWND WINAPI GetDesktopWindow() {
  return kDesktopWindow;
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  if (hWnd == kDesktopWindow) {
    *lpRect = DesktopRect();
    return TRUE;
  }
  int index = FindLiveWindow(hWnd);
  if (index < 0) {
    SetLastError(kErrorInvalidWindowHandle);
    return FALSE;
  }
  const StandinWindow &window = state.windows[index];
  *lpRect = RECT{window.x, window.y, window.x + window.width, window.y + window.height};
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  if (hWnd == kDesktopWindow) {
    // The desktop may start away from the origin, but a client rectangle starts at 0,0:
    // (100,50,900,650) is reported as (0,0,800,600).
    const RECT rect = DesktopRect();
    *lpRect = RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top};
    return TRUE;
  }
  int index = FindLiveWindow(hWnd);
  if (index < 0) {
    SetLastError(kErrorInvalidWindowHandle);
    return FALSE;
  }
  // Every stand-in window is borderless: its client area is the whole window.
  *lpRect = RECT{0, 0, state.windows[index].width, state.windows[index].height};
  return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                            int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                            HINSTANCE hInstance, LPVOID lpParam) {
  std::string className = lpClassName ? lpClassName : "";
  StandinTrace("CreateWindowExA " + className);
  if (StandinCallFails(StandinCall::CreateWindowExA))
    return nullptr;
  const StandinWindowClass *windowClass = FindClass(className.c_str());
  if (windowClass == nullptr) {
    SetLastError(kErrorCannotFindWndClass);
    return nullptr;
  }
  state.nextWindowHandle += 16;
  HWND handle = reinterpret_cast<HWND>(state.nextWindowHandle);
  // Listed before the first message, because Send finds the procedure through the list. The window
  // starts hidden even with WS_VISIBLE. windowClass is not used past this point, as the procedure
  // may register classes and move the list.
  state.windows.push_back(
      StandinWindow{handle, dwExStyle, className, lpWindowName ? lpWindowName : "", dwStyle, X, Y,
                    nWidth, nHeight, hWndParent, hMenu, hInstance, lpParam,
                    windowClass->fields.lpfnWndProc, false, false, false, RECT{0, 0, 0, 0}});
  // Windows passes a CREATESTRUCT in lParam; the stand-in has none to give.
  if (Send(handle, WM_NCCREATE, 0, 0) == 0) {
    // Refused at WM_NCCREATE, the window is only flagged: it gets neither WM_DESTROY nor
    // WM_NCDESTROY.
    state.windows[FindWindow(handle)].destroyed = true;
    return nullptr;
  }
  // A refusal here goes through DestroyWindow instead, so the procedure does see both destroy
  // messages.
  if (Send(handle, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  // Going through ShowWindow gives the procedure its WM_SHOWWINDOW and marks the whole window for
  // painting.
  if (dwStyle & WS_VISIBLE)
    ShowWindow(handle, SW_SHOWNORMAL);
  return handle;
}

// The result is the earlier visibility, not success. Asking for the state the window already has
// sends nothing and leaves its update region alone.
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  StandinTrace("ShowWindow " + std::to_string(nCmdShow));
  int index = FindLiveWindow(hWnd);
  if (index < 0)
    return FALSE;
  bool wasVisible = state.windows[index].visible;
  bool show = nCmdShow != SW_HIDE;
  if (show != wasVisible) {
    Send(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    // The procedure may have destroyed this window or created others, so the index is looked up
    // again and the reference taken only now.
    index = FindLiveWindow(hWnd);
    if (index < 0)
      return wasVisible ? TRUE : FALSE;
    StandinWindow &window = state.windows[index];
    // Set before Invalidate, which ignores hidden windows. Any older region is dropped: hiding
    // cancels a pending paint, and showing starts from the full window.
    window.visible = show;
    window.invalid = false;
    if (show)
      Invalidate(window, RECT{0, 0, window.width, window.height});
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
  StandinTrace("UpdateWindow");
  int index = FindLiveWindow(hWnd);
  if (index < 0)
    return FALSE;
  // Sent past the queue, so the paint comes before messages already posted. The region stays
  // invalid unless the procedure validates it.
  if (state.windows[index].visible && state.windows[index].invalid)
    Send(hWnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  StandinTrace("DestroyWindow");
  int index = FindLiveWindow(hWnd);
  if (index < 0) {
    SetLastError(kErrorInvalidWindowHandle);
    return FALSE;
  }
  // Hidden and validated first, so no WM_PAINT falls due while the destroy messages run.
  state.windows[index].visible = false;
  state.windows[index].invalid = false;
  Send(hWnd, WM_DESTROY, 0, 0);
  Send(hWnd, WM_NCDESTROY, 0, 0);
  // Flagged only after both messages, since Send drops those to a destroyed window. Messages still
  // posted for it remain queued, and DispatchMessageA discards them.
  state.windows[FindWindow(hWnd)].destroyed = true;
  return TRUE;
}

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg) {
  // The oldest match is delivered; messages the filter rejects keep their place. Erasing inside
  // the loop is sound because the function returns without using the iterator again.
  for (auto it = state.posted.begin(); it != state.posted.end(); ++it) {
    if (!Matches(*it, hWnd, wMsgFilterMin, wMsgFilterMax))
      continue;
    *lpMsg = *it;
    if (wRemoveMsg & PM_REMOVE)
      state.posted.erase(it);
    state.emptyPolls = 0;
    state.unvalidatedPaints = 0;
    return TRUE;
  }
  // The quit message passes every filter.
  if (state.quitPosted) {
    *lpMsg = MSG{nullptr,    WM_QUIT, static_cast<WPARAM>(state.quitCode), 0, ++state.messageTime,
                 POINT{0, 0}};
    if (wRemoveMsg & PM_REMOVE)
      state.quitPosted = false;
    state.emptyPolls = 0;
    return TRUE;
  }
  // A range that leaves out WM_PAINT skips this step, and the call then counts as an empty poll
  // even though a window is invalid.
  int paint = FirstWindowToPaint(hWnd);
  if (paint >= 0 && Matches(MSG{state.windows[paint].handle, WM_PAINT, 0, 0, 0, POINT{0, 0}}, hWnd,
                            wMsgFilterMin, wMsgFilterMax)) {
    if (++state.unvalidatedPaints > kUnvalidatedPaintLimit)
      Abort("WM_PAINT keeps coming: the window procedure never validates its update region");
    // Synthesized while the window is invalid; PM_REMOVE does not take it away.
    *lpMsg = MSG{state.windows[paint].handle, WM_PAINT, 0, 0, ++state.messageTime, POINT{0, 0}};
    state.emptyPolls = 0;
    return TRUE;
  }
  if (++state.emptyPolls > kEmptyPollLimit)
    Abort("PeekMessageA keeps polling an empty queue: the message loop spins instead of waiting");
  return FALSE;
}

BOOL WINAPI WaitMessage() {
  StandinTrace("WaitMessage");
  state.emptyPolls = 0;
  // Anything queued ends the wait at once, including messages an earlier PeekMessageA looked at
  // without removing.
  if (Pending())
    return TRUE;
  // Runs once per wait and must leave something to deliver: a posted message, a quit request or an
  // invalid visible window.
  if (state.onWaitMessage)
    state.onWaitMessage();
  if (!Pending())
    Abort("WaitMessage would wait for ever: nothing is queued and the test's user posted nothing");
  return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG *lpMsg) {
  if (lpMsg->message != WM_KEYDOWN)
    return FALSE;
  char character = CharacterOfKey(lpMsg->wParam);
  if (character == 0)
    return FALSE;
  // Joins the end of the queue, so a WM_KEYUP posted earlier is delivered before the character.
  state.posted.push_back(MSG{lpMsg->hwnd, WM_CHAR,
                             static_cast<WPARAM>(static_cast<unsigned char>(character)),
                             lpMsg->lParam, ++state.messageTime, POINT{0, 0}});
  return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG *lpMsg) {
  // Thread messages (no window) and messages to destroyed windows reach no procedure.
  if (lpMsg->hwnd == nullptr)
    return 0;
  if (FindLiveWindow(lpMsg->hwnd) < 0) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  return Send(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // A null window is accepted and makes a thread message, which PeekMessageA returns but
  // DispatchMessageA ignores.
  if (hWnd != nullptr && FindLiveWindow(hWnd) < 0) {
    SetLastError(kErrorInvalidWindowHandle);
    return FALSE;
  }
  state.posted.push_back(MSG{hWnd, Msg, wParam, lParam, ++state.messageTime, POINT{0, 0}});
  return TRUE;
}

void WINAPI PostQuitMessage(int nExitCode) {
  StandinTrace("PostQuitMessage " + std::to_string(nExitCode));
  // A flag rather than a queue entry, so messages posted later still arrive before WM_QUIT. A
  // second call before delivery just replaces the exit code.
  state.quitPosted = true;
  state.quitCode = nExitCode;
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // Logged for tests with time 0, as the call does not carry the queued message's time.
  state.defWindowProcCalls.push_back(MSG{hWnd, Msg, wParam, lParam, 0, POINT{0, 0}});
  switch (Msg) {
  // CreateWindowExA gives up on zero, so a procedure that forwards this message relies on TRUE.
  case WM_NCCREATE:
    return TRUE;
  case WM_CLOSE:
    DestroyWindow(hWnd);
    return 0;
  // Validates without drawing, which stops PeekMessageA from producing WM_PAINT for this window
  // again.
  case WM_PAINT: {
    int index = FindLiveWindow(hWnd);
    if (index >= 0)
      state.windows[index].invalid = false;
    return 0;
  }
  default:
    return 0;
  }
}

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  StandinTrace("BeginPaint");
  *lpPaint = PAINTSTRUCT{};
  int index = FindLiveWindow(hWnd);
  if (index < 0)
    return nullptr;
  StandinWindow &window = state.windows[index];
  state.lastPaintDC = StandinOpenWindowDC(hWnd);
  lpPaint->hdc = state.lastPaintDC;
  // The class brush is never painted by the stand-in, so the procedure is told to erase.
  lpPaint->fErase = TRUE;
  // Copied before the region is cleared on the next line. Called with nothing invalid, BeginPaint
  // still opens a DC but reports an empty rectangle.
  lpPaint->rcPaint = window.invalid ? window.update : RECT{0, 0, 0, 0};
  window.invalid = false;
  state.unvalidatedPaints = 0;
  return lpPaint->hdc;
}

BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT *lpPaint) {
  StandinTrace("EndPaint");
  // The DC is null when BeginPaint found no live window; there is nothing to close then.
  if (lpPaint->hdc != nullptr)
    StandinCloseWindowDC(hWnd, lpPaint->hdc);
  return TRUE;
}

const std::vector<StandinWindowClass> &StandinRegisteredClasses() {
  return state.classes;
}

// Refers to the live list, destroyed windows included; references to its elements may dangle once
// another window is created.
const std::vector<StandinWindow> &StandinWindows() {
  return state.windows;
}

HWND StandinLastWindow() {
  return state.windows.empty() ? nullptr : state.windows.back().handle;
}

// Holds until the reset; later changes of the GDI screen size no longer affect the desktop
// rectangle.
void StandinSetDesktopRect(RECT rect) {
  state.desktopSet = true;
  state.desktop = rect;
}

// The area is in client coordinates and is clipped to the window; hidden or destroyed windows
// ignore the call.
void StandinUncoverWindow(HWND window, RECT area) {
  int index = FindLiveWindow(window);
  if (index >= 0)
    Invalidate(state.windows[index], area);
}

void StandinOnWaitMessage(std::function<void()> userInput) {
  state.onWaitMessage = std::move(userInput);
}

const std::vector<StandinResourceRequest> &StandinIconRequests() {
  return state.iconRequests;
}

const std::vector<StandinResourceRequest> &StandinCursorRequests() {
  return state.cursorRequests;
}

const std::vector<MSG> &StandinDefWindowProcCalls() {
  return state.defWindowProcCalls;
}

// Keeps its value after EndPaint has closed the DC, so it identifies the last paint rather than an
// open DC.
HDC StandinLastPaintDC() {
  return state.lastPaintDC;
}

void StandinResetWindows() {
  // Handles keep counting up, so one kept from before the reset never names a new window.
  const uintptr_t nextWindowHandle = state.nextWindowHandle;
  const uintptr_t nextResourceHandle = state.nextResourceHandle;
  // Windows still alive are dropped without WM_DESTROY, so no procedure runs during a reset.
  state = WindowState{};
  state.nextWindowHandle = nextWindowHandle;
  state.nextResourceHandle = nextResourceHandle;
}
