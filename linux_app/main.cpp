// glimvar for the Linux desktop: resizes the image on the clipboard, the X one or, where the
// Wayland compositor offers data control, the seat's selection.
//
//   glimvar [--out DIR] COMMAND
//
// One run does one job, in the Windows program's order: single-instance guard, capture, parse,
// resample, then publish and/or preview as the command's last character says. Each stage reports
// its own failure; the run then ends with status 1.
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
#include "image/dib.h"
#include "image/resample_dib.h"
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
constexpr int kDone = 0;        // published or shown
constexpr int kReported = 1;    // a report, or no X display
constexpr int kUsage = 2;       // the usage was printed
constexpr int kAlreadyOpen = 3; // another run was going on; this one did nothing

const char kUsageText[] =
    "Usage: glimvar [--out DIR] COMMAND\n"
    "\n"
    "Resizes the image on the X clipboard:\n"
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
    "Exit status: 0 when the result was published or shown, 1 after a report (or with no X\n"
    "display), 2 for this help, 3 when another glimvar was running and this one did nothing.\n";

// The server went away: nothing is left to do or to tidy up on it.
int EndOnLostDisplay(Display *) {
  std::fprintf(stderr, "glimvar: the X display went away\n");
  _exit(kReported);
}

bool WriteBlockAsPng(const std::string &path, HGLOBAL block, int32_t width, int32_t height) {
  std::vector<uint8_t> png = EncodePngFromDib(DibPixels(GlobalLock(block)), width, height);
  GlobalUnlock(block);
  FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    return false;
  bool written = !png.empty() && std::fwrite(png.data(), 1, png.size(), file) == png.size();
  return std::fclose(file) == 0 && written;
}

void WriteOutFile(const std::string &path, HGLOBAL block, int32_t width, int32_t height) {
  if (!WriteBlockAsPng(path, block, width, height))
    std::fprintf(stderr, "glimvar: cannot write %s\n", path.c_str());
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
  if (at >= argc) {
    std::fputs(kUsageText, stderr);
    return kUsage;
  }
  if (std::strcmp(argv[at], "--help") == 0 || std::strcmp(argv[at], "-h") == 0) {
    std::fputs(kUsageText, stdout);
    return kUsage;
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
  WaylandClipboard wayland;
  const bool onWayland = OpenWaylandClipboard(wayland);
  const char *displayName = std::getenv("DISPLAY");
  if (!onWayland && (displayName == nullptr || displayName[0] == '\0')) {
    std::fprintf(stderr, "glimvar: no X display (DISPLAY is not set)\n");
    return kReported;
  }
  int lockFd = -1;
  // A Wayland run without a private runtime folder takes the X display's guard, as X runs do.
  InstanceGuard guard = onWayland ? TakeWaylandInstanceGuard(&lockFd) : InstanceGuard::kFailed;
  if (guard == InstanceGuard::kFailed && displayName != nullptr && displayName[0] != '\0')
    guard = TakeInstanceGuard(displayName, &lockFd);
  if (guard == InstanceGuard::kBusy)
    return kAlreadyOpen;
  if (guard == InstanceGuard::kFailed) {
    std::fprintf(stderr, "glimvar: cannot make the lock file that keeps runs apart\n");
    return kReported;
  }
  XSetIOErrorHandler(EndOnLostDisplay);
  XClipboard clipboard;
  if (!onWayland && !OpenXClipboard(clipboard, displayName)) {
    std::fprintf(stderr, "glimvar: cannot open the X display \"%s\"\n", displayName);
    return kReported;
  }
  if (!outDir.empty())
    mkdir(outDir.c_str(), 0755);

  // Taken before the clipboard is looked at: a copy made after it is never replaced.
  const Time since = onWayland ? CurrentTime : ServerTime(clipboard);
  int32_t sourceWidth = 0;
  int32_t sourceHeight = 0;
  HGLOBAL source = onWayland ? CaptureWaylandImage(wayland, &sourceWidth, &sourceHeight)
                             : CaptureClipboardImage(clipboard, &sourceWidth, &sourceHeight);
  if (source == nullptr)
    return kReported;
  if (!outDir.empty())
    WriteOutFile(outDir + "/before.png", source, sourceWidth, sourceHeight);

  int32_t targetWidth = 0;
  int32_t targetHeight = 0;
  DisplayMode mode = ClipboardOnly;
  if (!ParseResizeCommand(command.c_str(), sourceWidth, sourceHeight, &targetWidth, &targetHeight,
                          &mode))
    return kReported;

  HGLOBAL result = ResampleDib(source, sourceWidth, sourceHeight, targetWidth, targetHeight);
  if (result == nullptr)
    return kReported;
  if (!outDir.empty())
    WriteOutFile(outDir + "/after.png", result, targetWidth, targetHeight);
  // Nothing reads the source any more; the memory goes back before the result is served.
  GlobalFree(source);

  const bool published =
      mode == ScreenOnly ||
      (onWayland ? PublishWaylandResult(wayland, result, targetWidth, targetHeight, lockFd)
                 : PublishResult(clipboard, result, targetWidth, targetHeight, since, lockFd));
  if (!published)
    return kReported;
  if (mode == ClipboardOnly)
    return kDone;

  // After a publish the first connection serves the clipboard: the preview gets one of its own.
  Display *display = clipboard.display != nullptr ? clipboard.display : XOpenDisplay(displayName);
  bool shown = display != nullptr &&
               ShowPreview(display, DibPixels(GlobalLock(result)), targetWidth, targetHeight);
  GlobalUnlock(result);
  if (!shown) {
    ReportError("Window creation error");
    return kReported;
  }
  return kDone;
}
