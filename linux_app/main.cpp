// glimvar for the Linux desktop: resizes the image on the clipboard, the X one or, where the
// Wayland compositor offers data control, the seat's selection.
//
//   glimvar [--out DIR] COMMAND
//
// One run does one job, in the Windows program's order: single-instance guard, capture, parse,
// resample, then publish and/or preview as the command's last character says. Each stage reports
// its own failure; the run then ends with status 1. Started without a command where no terminal
// shows the usage (a key binding that lost its argument), it runs as the Windows program does:
// its report box shows the help.
#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/encode_png.h"
#include "command/parse_resize_command.h"
#include "command/report_error.h"
#include "image/alpha/resample_with_alpha.h"
#include "image/dib.h"
#include "image/resample_dib.h"
#include "platform/win32.h"
#include "wayland/clipboard/capture_wayland_image.h"
#include "wayland/clipboard/publish_wayland_result.h"
#include "wayland/clipboard/wayland_instance_guard.h"
#include "x11/clipboard/capture_clipboard_image.h"
#include "x11/clipboard/publish_result.h"
#include "x11/clipboard/single_instance.h"
#include "x11/clipboard/x_clipboard.h"
#include "x11/windows/preview_window.h"

namespace {

// Exit statuses, for scripts.
constexpr int kDone = 0;        // published or shown, or the help asked for
constexpr int kReported = 1;    // a report, or no X display
constexpr int kUsage = 2;       // the usage was printed for a missing command
constexpr int kAlreadyOpen = 3; // another run was going on; this one did nothing

const char kUsageText[] =
    "Usage: glimvar [--out DIR] COMMAND\n"
    "\n"
    "Resizes the image on the clipboard:\n"
    "  glimvar x600        width 600 pixels, height in proportion\n"
    "  glimvar y400        height 400 pixels, width in proportion\n"
    "  glimvar 37%         37 per cent of the original size\n"
    "  glimvar 800,600     as large as possible within 800 x 600\n"
    "  glimvar 250         a diagonal of 250 pixels\n"
    "\n"
    "A final + also shows the result full-screen (a key or a left click ends it); a final - only\n"
    "shows it and leaves the clipboard alone. The result stays on the clipboard as image/png and\n"
    "image/bmp until something else is copied. --out DIR also writes the image before and after\n"
    "as DIR/before.png and DIR/after.png.\n"
    "\n"
    "Exit status: 0 when the result was published or shown (or for --help), 1 after a report\n"
    "(or with no X display), 2 when this usage was printed for a missing command, 3 when another\n"
    "glimvar was running and this one did nothing. Without a command and without a terminal to\n"
    "print to, the report box shows the help.\n";

const char kCaption[] = "Glimvar v1.0";
const char kNoGuardText[] =
    "glimvar cannot take the X selection GLIMVAR_RUN that keeps its runs on this display apart:\n"
    "the X server refused the requests that take it.";
const char kNoWaylandGuardText[] =
    "glimvar cannot keep its runs on this Wayland session apart: XDG_RUNTIME_DIR is not a folder\n"
    "of this user's own that nobody else may enter, and there is no X display.";

// Where a run finds the clipboard: the Wayland selection through data control, or the X
// CLIPBOARD. The X connection is open on X, and on Wayland only once the guard or the preview
// needs it (opening it may start XWayland).
struct RunClipboard {
  bool onWayland = false;
  WaylandClipboard wayland;
  XClipboard x;
  const char *displayName = nullptr;
  int waylandLockFd = -1; // the Wayland guard's lock file, which the server lets go of
  bool holdsXGuard = false;
};

bool OpenX(RunClipboard &run) {
  return run.x.display != nullptr || (run.displayName != nullptr && run.displayName[0] != '\0' &&
                                      OpenXClipboard(run.x, run.displayName));
}

// The server went away: nothing is left to do or to tidy up on it.
int EndOnLostDisplay(Display *) {
  std::fprintf(stderr, "glimvar: the X display went away\n");
  _exit(kReported);
}

// With `alpha`, the image's alpha block, the file keeps the alpha.
bool WriteBlockAsPng(const std::string &path, HGLOBAL block, HGLOBAL alpha, int32_t width,
                     int32_t height) {
  const uint8_t *alphaRows = alpha != nullptr ? DibPixels(GlobalLock(alpha)) : nullptr;
  std::vector<uint8_t> png =
      EncodePngFromDib(DibPixels(GlobalLock(block)), width, height, alphaRows);
  GlobalUnlock(block);
  if (alpha != nullptr)
    GlobalUnlock(alpha);
  FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    return false;
  bool written = !png.empty() && std::fwrite(png.data(), 1, png.size(), file) == png.size();
  return std::fclose(file) == 0 && written;
}

void WriteOutFile(const std::string &path, HGLOBAL block, HGLOBAL alpha, int32_t width,
                  int32_t height) {
  if (!WriteBlockAsPng(path, block, alpha, width, height))
    std::fprintf(stderr, "glimvar: cannot write %s\n", path.c_str());
}

// Capture, parse, resample, then publish and/or preview, with the guard held.
int RunJob(RunClipboard &run, const std::string &command, const std::string &outDir) {
  if (!outDir.empty())
    mkdir(outDir.c_str(), 0755);

  // Taken before the clipboard is looked at: a copy made after it is never replaced. Data
  // control has no times: the Wayland publish looks for a selection event since the capture.
  const Time since = run.onWayland ? CurrentTime : ServerTime(run.x);
  int32_t sourceWidth = 0;
  int32_t sourceHeight = 0;
  // A copy with transparency keeps it: its alpha travels beside the colour, null for the others.
  HGLOBAL sourceAlpha = nullptr;
  HGLOBAL source = run.onWayland
                       ? CaptureWaylandImage(run.wayland, &sourceWidth, &sourceHeight, &sourceAlpha)
                       : CaptureClipboardImage(run.x, &sourceWidth, &sourceHeight, &sourceAlpha);
  if (source == nullptr)
    return kReported;
  if (!outDir.empty())
    WriteOutFile(outDir + "/before.png", source, sourceAlpha, sourceWidth, sourceHeight);

  int32_t targetWidth = 0;
  int32_t targetHeight = 0;
  DisplayMode mode = ClipboardOnly;
  if (!ParseResizeCommand(command.c_str(), sourceWidth, sourceHeight, &targetWidth, &targetHeight,
                          &mode))
    return kReported;

  HGLOBAL resultAlpha = nullptr;
  HGLOBAL result = sourceAlpha != nullptr
                       ? ResampleDibWithAlpha(source, sourceAlpha, sourceWidth, sourceHeight,
                                              targetWidth, targetHeight, &resultAlpha)
                       : ResampleDib(source, sourceWidth, sourceHeight, targetWidth, targetHeight);
  if (result == nullptr)
    return kReported;
  if (!outDir.empty())
    WriteOutFile(outDir + "/after.png", result, resultAlpha, targetWidth, targetHeight);
  // Nothing reads the source any more; the memory goes back before the result is served.
  GlobalFree(source);
  if (sourceAlpha != nullptr)
    GlobalFree(sourceAlpha);

  if (mode != ScreenOnly) {
    const bool published = run.onWayland
                               ? PublishWaylandResult(run.wayland, result, targetWidth,
                                                      targetHeight, run.waylandLockFd, resultAlpha)
                               : PublishResult(run.x, run.displayName, result, targetWidth,
                                               targetHeight, since, resultAlpha);
    if (!published)
      return kReported;
  }
  if (mode == ClipboardOnly)
    return kDone;

  const uint8_t *alphaRows = resultAlpha != nullptr ? DibPixels(GlobalLock(resultAlpha)) : nullptr;
  const bool shown = OpenX(run) && ShowPreview(run.x.display, DibPixels(GlobalLock(result)),
                                               targetWidth, targetHeight, alphaRows);
  GlobalUnlock(result);
  if (resultAlpha != nullptr)
    GlobalUnlock(resultAlpha);
  if (!shown) {
    ReportError("Window creation error");
    return kReported;
  }
  return kDone;
}

} // namespace

int main(int argc, char **argv) {
  int at = 1;
  std::string outDir;
  if (at < argc && std::strcmp(argv[at], "--out") == 0) {
    if (at + 1 >= argc) {
      std::fputs(kUsageText, stderr);
      return kUsage;
    }
    outDir = argv[at + 1];
    at += 2;
  }
  // No command: the usage where a terminal shows it; else an empty command, which the run
  // reports with the help after the capture.
  if (at >= argc && isatty(STDERR_FILENO)) {
    std::fputs(kUsageText, stderr);
    return kUsage;
  }
  if (at < argc && (std::strcmp(argv[at], "--help") == 0 || std::strcmp(argv[at], "-h") == 0)) {
    std::fputs(kUsageText, stdout);
    return kDone;
  }
  // The arguments joined as one command line, as Windows passes it; the parser drops the blanks.
  std::string command;
  for (int first = at; at < argc; ++at) {
    if (at > first)
      command.push_back(' ');
    command.append(argv[at]);
  }

  // A Wayland desktop's own clipboard where its compositor lets a program without a window use
  // it; otherwise (GNOME's mutter, or no Wayland display) the X clipboard, which XWayland bridges.
  // The report box and the preview are X windows either way.
  RunClipboard run;
  run.onWayland = OpenWaylandClipboard(run.wayland);
  run.displayName = std::getenv("DISPLAY");
  const bool hasX = run.displayName != nullptr && run.displayName[0] != '\0';
  if (!run.onWayland && !hasX) {
    std::fprintf(stderr, "glimvar: no X display (DISPLAY is not set)\n");
    return kReported;
  }
  XSetIOErrorHandler(EndOnLostDisplay);
  if (!run.onWayland && !OpenX(run)) {
    std::fprintf(stderr, "glimvar: cannot open the X display \"%s\"\n", run.displayName);
    return kReported;
  }
  // A Wayland run without a private runtime folder takes the X display's guard, as X runs do.
  InstanceGuard guard =
      run.onWayland ? TakeWaylandInstanceGuard(&run.waylandLockFd) : InstanceGuard::kFailed;
  if (guard == InstanceGuard::kFailed && OpenX(run)) {
    guard = TakeInstanceGuard(run.x.display, run.x.atoms, run.x.window);
    run.holdsXGuard = guard == InstanceGuard::kHeld;
  }
  if (guard == InstanceGuard::kBusy)
    return kAlreadyOpen;
  if (guard == InstanceGuard::kFailed) {
    MessageBoxA(nullptr, run.x.display != nullptr ? kNoGuardText : kNoWaylandGuardText, kCaption,
                MB_OK);
    return kReported;
  }
  const int status = RunJob(run, command, outDir);
  // Let go of before the run ends, so that a press right after it finds the guard free.
  if (run.holdsXGuard)
    ReleaseInstanceGuard(run.x.display, run.x.atoms, run.x.window);
  if (run.x.display != nullptr)
    CloseXClipboard(run.x);
  return status;
}
