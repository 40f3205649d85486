#include "x11/clipboard/publish_result.h"

#include "codecs/encode_bmp.h"
#include "codecs/encode_png.h"
#include "command/report_error.h"
#include "image/dib.h"
#include "x11/clipboard/serve_in_background.h"

namespace {

// The result as image/bmp: a 32-bit file with its alpha when it has one.
std::vector<uint8_t> EncodeResultBmp(const uint8_t *rows, const uint8_t *alphaRows, int32_t width,
                                     int32_t height) {
  if (alphaRows != nullptr)
    return EncodeBmpWithAlpha(rows, alphaRows, width, height);
  return EncodeBmp(rows, width, height);
}

} // namespace

bool PublishResult(XClipboard &clipboard, const char *displayName, HGLOBAL result, int32_t width,
                   int32_t height, Time since, HGLOBAL resultAlpha) {
  // Locked while the background process serves: the blocks never move, and nothing else uses
  // them.
  const uint8_t *rows = DibPixels(GlobalLock(result));
  const uint8_t *alphaRows = resultAlpha != nullptr ? DibPixels(GlobalLock(resultAlpha)) : nullptr;
  auto offers = [rows, alphaRows, width, height](const XAtoms &atoms) {
    SelectionOffer png;
    png.target = atoms.imagePng;
    png.make = [rows, alphaRows, width, height] {
      return EncodePngFromDib(rows, width, height, alphaRows);
    };
    // Most pastes ask for PNG: made at once, the first paste costs only its transfer.
    png.makeAtOnce = true;
    SelectionOffer bmp;
    bmp.target = atoms.imageBmp;
    bmp.make = [rows, alphaRows, width, height] {
      return EncodeResultBmp(rows, alphaRows, width, height);
    };
    return std::vector<SelectionOffer>{png, bmp};
  };
  // Everything the run asked of the X server is done before the child takes over.
  XSync(clipboard.display, False);
  const Handover handover = ServeInBackground(displayName, offers, since);
  if (resultAlpha != nullptr)
    GlobalUnlock(resultAlpha);
  GlobalUnlock(result);
  if (handover != Handover::kServing) {
    ReportError("Clipboard error");
    return false;
  }
  return true;
}
