/*
 * Starts the program and drives it from one polling loop in RunGlimvar, which ends when the
 * process does or its time is up. Each round pumps the driver's own messages, then looks for
 * visible windows of the child by class name: new dialog boxes are read and dismissed, and the
 * first preview goes once to HandlePreview. Everything learned gathers in one GlimvarOutcome.
 * Waits on the child's windows pump messages or use a send with a timeout, so that a hung child
 * cannot stop the driver.
 */
#include "tests/wine/run_glimvar.h"

#include <algorithm>
#include <cstring>

#include "command/report_error.h"
#include "tests/wine/helper_window.h"
#include "tests/wine/preview_screen.h"

static const char kCaption[] = "Glimvar v1.0";
static const DWORD kPollMs = 10;
static const DWORD kPreviewPaintMs = 5000;

struct WindowSearch {
  DWORD processId;
  const char *className;
  std::vector<HWND> found;
};

// EnumWindows hands back the pointer to the WindowSearch as the parameter. Process, class and
// visibility must all match, and returning TRUE keeps the enumeration going to the last window.
static BOOL CALLBACK CollectWindow(HWND window, LPARAM parameter) {
  WindowSearch *search = reinterpret_cast<WindowSearch *>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char className[64] = "";
  GetClassNameA(window, className, sizeof className);
  if (owner == search->processId && std::strcmp(className, search->className) == 0 &&
      IsWindowVisible(window)) {
    search->found.push_back(window);
  }
  return TRUE;
}

static std::vector<HWND> VisibleWindows(DWORD processId, const char *className) {
  WindowSearch search{processId, className, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The box's text lives in another process: WM_GETTEXT carries it across.
static std::string ControlText(HWND control) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) {
    return "";
  }
  // One more byte than the length leaves room for the terminating null that WM_GETTEXT writes. If
  // that send times out, copied stays 0 and the result is empty.
  std::vector<char> buffer(length + 1, '\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutA(control, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                      SMTO_ABORTIFHUNG, 5000, &copied);
  return std::string(buffer.data(), std::min<size_t>(copied, length));
}

static ReportBox ReadBox(HWND box) {
  ReportBox report;
  report.window = box;
  char caption[256] = "";
  GetWindowTextA(box, caption, sizeof caption);
  report.caption = caption;
  // A message box's text is the static control with the identifier 0xFFFF.
  report.text = ControlText(GetDlgItem(box, 0xFFFF));
  return report;
}

static bool WaitGone(HWND window, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (IsWindow(window)) {
    // The subtraction is unsigned, so the elapsed time stays right when GetTickCount wraps past
    // zero.
    if (GetTickCount() - start > timeoutMs) {
      return false;
    }
    SleepPumping(kPollMs);
  }
  return true;
}

static void PressOk(HWND box) {
  // Posted, so the box's own message loop handles it as a press of OK; waiting for the box to go
  // keeps the next search from meeting it half closed.
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  WaitGone(box, 5000);
}

// Through the system's input queue, to whichever window is active or under the cursor: the preview
// must have been activated by its own showing.
static void SendSystemInput(CloseInput input) {
  if (input == CloseInput::TypedKey) {
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = 'G';
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    // Press and release go in one call, so no other input can fall between them.
    SendInput(2, keys, sizeof(INPUT));
    return;
  }
  SetCursorPos(300, 200);
  INPUT clicks[2] = {};
  clicks[0].type = clicks[1].type = INPUT_MOUSE;
  clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, clicks, sizeof(INPUT));
}

static void Close(HWND preview, CloseInput input) {
  switch (input) {
  case CloseInput::Key:
    PostMessageA(preview, WM_KEYDOWN, VK_SPACE, 0x00390001);
    break;
  case CloseInput::Character:
    PostMessageA(preview, WM_CHAR, 'q', 0x00100001);
    break;
  case CloseInput::LeftClick:
    PostMessageA(preview, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
    break;
  case CloseInput::TypedKey:
  case CloseInput::ClickedMouse:
    SendSystemInput(input);
    break;
  }
}

// Sent, not posted: when SendMessageTimeout returns the window procedure has handled the message,
// so a preview that wrongly closes on it is gone by then.
static bool KeepsOpenThrough(HWND preview) {
  const UINT messages[][2] = {
      {WM_RBUTTONDOWN, MK_RBUTTON},
      {WM_RBUTTONUP, 0},
      {WM_MBUTTONDOWN, MK_MBUTTON},
      {WM_MBUTTONUP, 0},
      {WM_MOUSEMOVE, 0},
      {WM_MOUSEWHEEL, 120u << 16},
      {WM_RBUTTONDBLCLK, 0},
      {WM_CONTEXTMENU, 0},
      {WM_KEYUP, VK_SPACE},
  };
  for (const auto &message : messages) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(preview, message[0], message[1], MAKELPARAM(500, 400), SMTO_ABORTIFHUNG,
                        5000, &result);
    if (!IsWindow(preview)) {
      return false;
    }
  }
  return true;
}

static void HandlePreview(const GlimvarRun &run, HWND preview, GlimvarOutcome *outcome) {
  outcome->previewShown = true;
  // Returns once the child's thread is back in its message loop, the first paint done.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(preview, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
  if (run.expectedScreen) {
    // The painted surface reaches the X screen asynchronously; wait for it within bounds.
    DWORD start = GetTickCount();
    for (;;) {
      // The comparison comes before the time check, so at least one capture is always judged and
      // the difference kept is that of the last one.
      outcome->screenDifference = DescribeDifference(CaptureScreen(), *run.expectedScreen);
      outcome->screenMatched = outcome->screenDifference.empty();
      if (outcome->screenMatched || GetTickCount() - start > kPreviewPaintMs) {
        break;
      }
      SleepPumping(20);
    }
  }
  // In a watched run the callback may look at the preview, but it is neither probed nor closed
  // here.
  if (!run.actAsUser) {
    if (run.duringPreview) {
      run.duringPreview(preview);
    }
    return;
  }
  if (run.probeInputsThatKeepItOpen) {
    // Probing comes before the callback and the closing input: if the preview is already gone,
    // both are skipped and the note says why.
    outcome->keptOpen = KeepsOpenThrough(preview);
    if (!outcome->keptOpen) {
      outcome->previewNote = "an input that must not close the preview closed it";
      return;
    }
  }
  if (run.duringPreview) {
    run.duringPreview(preview);
  }
  Close(preview, run.closeWith);
  if (!WaitGone(preview, 5000)) {
    outcome->previewNote = "the preview stayed open after the closing input";
    // A key through its queue, so that the run can still end by itself.
    Close(preview, CloseInput::Key);
  }
}

GlimvarOutcome RunGlimvar(const GlimvarRun &run) {
  GlimvarOutcome outcome;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // CreateProcessA takes its command line as a writable buffer, hence a copy with its own
  // terminating null.
  std::vector<char> commandLine(run.commandLine.begin(), run.commandLine.end());
  commandLine.push_back('\0');
  if (!CreateProcessA(run.program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return outcome;
  }
  outcome.started = true;
  CloseHandle(process.hThread);
  std::vector<HWND> seenBoxes;
  bool previewHandled = false;
  bool terminated = false;
  DWORD start = GetTickCount();
  // The driver's windows get messages from other programs (its clipboard window above all); it
  // answers them while it waits, as any program on a desktop does.
  while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, kPollMs, QS_ALLINPUT) !=
         WAIT_OBJECT_0) {
    PumpMessages();
    if (GetTickCount() - start > run.timeoutMs) {
      TerminateProcess(process.hProcess, 1);
      // TerminateProcess only starts the ending, so the process gets up to five seconds to be gone
      // before its handle is closed.
      WaitForSingleObject(process.hProcess, 5000);
      terminated = true;
      break;
    }
    for (HWND box : VisibleWindows(process.dwProcessId, "#32770")) {
      if (!run.actAsUser) {
        break;
      }
      // A box that outlasts PressOk is found again in the next round; remembering its handle keeps
      // it from being reported twice.
      if (std::find(seenBoxes.begin(), seenBoxes.end(), box) != seenBoxes.end()) {
        continue;
      }
      seenBoxes.push_back(box);
      outcome.boxes.push_back(ReadBox(box));
      // Called while the box is still open, so the callback can examine the state the child is in
      // during its first report.
      if (outcome.boxes.size() == 1 && run.duringFirstBox) {
        run.duringFirstBox(outcome.boxes.front());
      }
      PressOk(box);
    }
    if (!previewHandled) {
      std::vector<HWND> previews = VisibleWindows(process.dwProcessId, "gvMain");
      if (!previews.empty()) {
        previewHandled = true;
        HandlePreview(run, previews.front(), &outcome);
      }
    }
  }
  DWORD code = 0;
  // A terminated child has an exit code too, the 1 given above, but it is not taken: ended stays
  // false and exitCode keeps its initial value.
  if (!terminated && GetExitCodeProcess(process.hProcess, &code)) {
    outcome.ended = true;
    outcome.exitCode = code;
  }
  CloseHandle(process.hProcess);
  return outcome;
}

std::vector<std::string> BoxMessages(const GlimvarOutcome &outcome) {
  std::vector<std::string> messages;
  const std::string help = kHelpText;
  for (const ReportBox &box : outcome.boxes) {
    const std::string &t = box.text;
    // "** Clipboard empty" followed by the help text gives "Clipboard empty". The size must exceed
    // prefix and help together, so an empty message is not well formed; that test also keeps the
    // subtraction below from going under zero.
    bool wellFormed = box.caption == kCaption && t.size() > 3 + help.size() &&
                      t.compare(0, 3, "** ") == 0 &&
                      t.compare(t.size() - help.size(), help.size(), help) == 0;
    messages.push_back(wellFormed ? t.substr(3, t.size() - 3 - help.size())
                                  : "<" + box.caption + ": " + t + ">");
  }
  return messages;
}

std::string QuotedProgram(const std::string &program) {
  return "\"" + program + "\"";
}
