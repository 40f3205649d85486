#include "x11/clipboard/publish_result.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <vector>

#include "codecs/encode_bmp.h"
#include "codecs/encode_png.h"
#include "command/report_error.h"
#include "image/dib.h"

namespace {

// The background process: nothing of the run's terminal, session or folder, so closing the
// terminal or unmounting a folder does not end it; it ends when another client takes the
// clipboard.
[[noreturn]] void ServeInBackground(XClipboard &clipboard, int lockFd) {
  setsid();
  close(lockFd);
  if (chdir("/") != 0) {
    // Any folder serves; staying where the run was started only keeps that folder busy.
  }
  int nothing = open("/dev/null", O_RDWR);
  dup2(nothing, 0);
  dup2(nothing, 1);
  dup2(nothing, 2);
  signal(SIGHUP, SIG_IGN);
  ServeClipboard(clipboard);
  _exit(0);
}

// The result as image/bmp: a 32-bit file with its alpha when it has one.
std::vector<uint8_t> EncodeResultBmp(const uint8_t *rows, const uint8_t *alphaRows, int32_t width,
                                     int32_t height) {
  if (alphaRows != nullptr)
    return EncodeBmpWithAlpha(rows, alphaRows, width, height);
  return EncodeBmp(rows, width, height);
}

// Lets go of the result's locks.
void UnlockResult(HGLOBAL result, HGLOBAL resultAlpha) {
  if (resultAlpha != nullptr)
    GlobalUnlock(resultAlpha);
  GlobalUnlock(result);
}

} // namespace

bool PublishResult(XClipboard &clipboard, HGLOBAL result, int32_t width, int32_t height, Time since,
                   int lockFd, HGLOBAL resultAlpha) {
  // Locked until the background process ends: the blocks never move, and nothing else uses them.
  const uint8_t *rows = DibPixels(GlobalLock(result));
  const uint8_t *alphaRows = resultAlpha != nullptr ? DibPixels(GlobalLock(resultAlpha)) : nullptr;
  ClipboardOffer png;
  png.target = InternAtom(clipboard, "image/png");
  png.make = [=] { return EncodePngFromDib(rows, width, height, alphaRows); };
  ClipboardOffer bmp;
  bmp.target = InternAtom(clipboard, "image/bmp");
  bmp.make = [=] { return EncodeResultBmp(rows, alphaRows, width, height); };
  if (!OwnClipboard(clipboard, {png, bmp}, since)) {
    UnlockResult(result, resultAlpha);
    ReportError("Clipboard error");
    return false;
  }
  // Everything this process asked of the server is done before the connection changes hands.
  XSync(clipboard.display, False);
  pid_t pid = fork();
  if (pid == 0)
    ServeInBackground(clipboard, lockFd);
  if (pid < 0) {
    XSetSelectionOwner(clipboard.display, clipboard.clipboard, None, since);
    XSync(clipboard.display, False);
    UnlockResult(result, resultAlpha);
    ReportError("Clipboard error");
    return false;
  }
  // The connection is the background process's now: this one only lets go of its descriptor.
  close(ConnectionNumber(clipboard.display));
  clipboard.display = nullptr;
  UnlockResult(result, resultAlpha);
  return true;
}
