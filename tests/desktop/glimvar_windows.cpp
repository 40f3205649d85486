// The desktop tests' view of glimvar's windows from inside Wine, where their texts can be read and
// their messages sent: run in the installed prefix while glimvar runs.
//
//   glimvar_windows report TIMEOUT_MS     waits for a report box, prints its text, presses OK
//   glimvar_windows preview TIMEOUT_MS    waits for the full-screen preview and ends it by a key
//
// Exit status 0 when the window came and was answered, 1 when none came in time.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static HWND FindVisible(const char *className, const char *caption) {
  HWND window = FindWindowA(className, caption);
  return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

static HWND WaitForWindow(const char *className, const char *caption, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    if (HWND window = FindVisible(className, caption))
      return window;
    if (GetTickCount() - start > timeoutMs)
      return nullptr;
    Sleep(20);
  }
}

static bool WaitGone(HWND window, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (IsWindow(window)) {
    if (GetTickCount() - start > timeoutMs)
      return false;
    Sleep(20);
  }
  return true;
}

// A message box's text is its static control 0xFFFF; WM_GETTEXT carries it across processes.
static std::string BoxText(HWND box) {
  HWND text = GetDlgItem(box, 0xFFFF);
  DWORD_PTR length = 0;
  if (text == nullptr ||
      !SendMessageTimeoutA(text, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
    return "";
  std::string buffer(length + 1, '\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutA(text, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                      SMTO_ABORTIFHUNG, 5000, &copied);
  buffer.resize(copied);
  return buffer;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: glimvar_windows report|preview TIMEOUT_MS\n");
    return 2;
  }
  DWORD timeoutMs = static_cast<DWORD>(std::atoi(argv[2]));
  if (std::strcmp(argv[1], "report") == 0) {
    // The dialog class of message boxes.
    HWND box = WaitForWindow("#32770", "Glimvar v1.0", timeoutMs);
    if (box == nullptr)
      return 1;
    std::printf("%s\n", BoxText(box).c_str());
    std::fflush(stdout);
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    return WaitGone(box, 5000) ? 0 : 1;
  }
  if (std::strcmp(argv[1], "preview") == 0) {
    HWND preview = WaitForWindow("gvMain", nullptr, timeoutMs);
    if (preview == nullptr)
      return 1;
    PostMessageA(preview, WM_KEYDOWN, VK_SPACE, 0);
    return WaitGone(preview, 5000) ? 0 : 1;
  }
  return 2;
}
