#include "x11/clipboard/publish_result.h"

#include "codecs/encode_bmp.h"
#include "codecs/encode_png.h"
#include "command/report_error.h"
#include "image/dib.h"
#include "x11/clipboard/serve_in_background.h"

bool PublishResult(XClipboard &clipboard, const char *displayName, HGLOBAL result, int32_t width,
                   int32_t height, Time since) {
  // Locked while the background process serves: the block never moves, and nothing else uses it.
  const uint8_t *rows = DibPixels(GlobalLock(result));
  auto offers = [rows, width, height](const XAtoms &atoms) {
    SelectionOffer png;
    png.target = atoms.imagePng;
    png.make = [rows, width, height] { return EncodePngFromDib(rows, width, height); };
    // Most pastes ask for PNG: made at once, the first paste costs only its transfer.
    png.makeAtOnce = true;
    SelectionOffer bmp;
    bmp.target = atoms.imageBmp;
    bmp.make = [rows, width, height] { return EncodeBmp(rows, width, height); };
    return std::vector<SelectionOffer>{png, bmp};
  };
  // Everything the run asked of the X server is done before the child takes over.
  XSync(clipboard.display, False);
  const Handover handover = ServeInBackground(displayName, offers, since);
  GlobalUnlock(result);
  if (handover != Handover::kServing) {
    ReportError("Clipboard error");
    return false;
  }
  return true;
}
