// The run: single-instance guard, capture, parse, resample, then publish and/or preview as the
// command's last character says. Each stage reports its own failure; the run then just ends.
#include "app/win_main.h"

#include <cstdint>

#include "app/command_text_from.h"
#include "app/preview_window.h"
#include "command/parse_resize_command.h"
#include "command/report_error.h"
#include "image/resample_dib.h"
#include "winsys/capture_clipboard_image.h"
#include "winsys/publish_to_clipboard.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Owned and never released: the system releases it when the process ends, so a second start at
  // any moment of this run sees it. Copies started one after another each run once; keeping them
  // from overlapping is all the guard does. Without a handle (the name taken by an object of
  // another kind, say) the guard cannot work, so the run ends as a second copy's does.
  HANDLE guard = CreateMutexA(nullptr, TRUE, "GlimvarAlreadyOpen");
  if (guard == nullptr || GetLastError() == ERROR_ALREADY_EXISTS)
    return 0;

  RegisterPreviewClass(instance);

  int32_t sourceWidth = 0;
  int32_t sourceHeight = 0;
  DWORD sequence = 0;
  HGLOBAL source = CaptureClipboardImage(&sourceWidth, &sourceHeight, &sequence);
  if (source == nullptr)
    return 0;

  // Cut from the process command line by our own rule rather than taken from the runtime's
  // argument, whose cutting differs between C runtimes.
  const char *command = CommandTextFrom(GetCommandLineA());
  int32_t targetWidth = 0;
  int32_t targetHeight = 0;
  DisplayMode mode = ClipboardOnly;
  if (!ParseResizeCommand(command, sourceWidth, sourceHeight, &targetWidth, &targetHeight, &mode))
    return 0;

  HGLOBAL result = ResampleDib(source, sourceWidth, sourceHeight, targetWidth, targetHeight);
  if (result == nullptr)
    return 0;

  SetPreviewImage(result, targetWidth, targetHeight);

  if (mode != ScreenOnly && !PublishToClipboard(result, targetWidth, targetHeight, sequence))
    return 0;
  if (mode == ClipboardOnly)
    return 0;

  HWND window = CreatePreviewWindow(instance);
  if (window == nullptr) {
    ReportError("Window creation error");
    return 0;
  }
  return RunPreview(window);
}
