#include "x11/clipboard/capture_clipboard_image.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "codecs/background_decode.h"
#include "codecs/image_decoders.h"
#include "codecs/image_file_bounds.h"
#include "command/report_error.h"
#include "image/dib.h"

namespace {

// Owners answer TARGETS at once; an image may take them a while to encode. The whole capture
// has one deadline: this long, and the time an INCR reply's declared size takes at a modest rate.
constexpr int kTargetsAnswerMs = 3000;
constexpr int kCaptureBaseMs = 8000;
constexpr size_t kBytesPerSecond = size_t{8} << 20;
// No file larger than a block's own largest size holds an image a block can take.
constexpr size_t kMostFileBytes = INT32_MAX;

struct ImageType {
  Atom XAtoms::*target;
  ImageDecoder decode;
  FileBound bound;
};

// Best first: the lossless types before JPEG.
constexpr ImageType kImageTypes[] = {
    {&XAtoms::imagePng, DecodePngFile, MostPngBytes},
    {&XAtoms::imageBmp, DecodeBmpFile, MostBmpBytes},
    {&XAtoms::imageXBmp, DecodeBmpFile, MostBmpBytes},
    {&XAtoms::imageXMsBmp, DecodeBmpFile, MostBmpBytes},
    {&XAtoms::imageJpeg, DecodeJpegFile, MostJpegBytes},
    {&XAtoms::imageJpg, DecodeJpegFile, MostJpegBytes},
    {&XAtoms::imagePjpeg, DecodeJpegFile, MostJpegBytes},
};

// One type's reply, decoded on a thread of its own as its pieces come; the block, or null when
// the reply or the file is refused (`*refused` then says whether the owner refused the type).
HGLOBAL FetchAndDecode(XClipboard &clipboard, const ImageType &type, HGLOBAL *alpha,
                       bool *refused) {
  *refused = false;
  const Atom target = clipboard.atoms.*type.target;
  BackgroundDecode decode;
  if (!StartBackgroundDecode(decode, type.decode, alpha != nullptr))
    return nullptr;
  FetchedSelection fetched;
  const FetchOutcome outcome =
      FetchClipboard(clipboard, target, kMostFileBytes, &fetched, type.bound, &decode.pieces);
  HGLOBAL decodedAlpha = nullptr;
  HGLOBAL block = FinishBackgroundDecode(decode, &decodedAlpha);
  *refused = outcome == FetchOutcome::kRefused;
  // The reply is whole and in the type asked for, as bytes (ICCCM 2.6.2), or it is not that file.
  if (outcome != FetchOutcome::kDone || fetched.type != target || fetched.format != 8 ||
      block == nullptr) {
    if (block != nullptr)
      GlobalFree(block);
    if (decodedAlpha != nullptr)
      GlobalFree(decodedAlpha);
    return nullptr;
  }
  if (alpha != nullptr)
    *alpha = decodedAlpha;
  return block;
}

HGLOBAL Fail(const char *message) {
  ReportError(message);
  return nullptr;
}

} // namespace

HGLOBAL CaptureClipboardImage(XClipboard &clipboard, int32_t *width, int32_t *height,
                              HGLOBAL *alpha) {
  if (alpha != nullptr)
    *alpha = nullptr;
  if (!BeginCapture(clipboard, kCaptureBaseMs, kBytesPerSecond))
    return Fail("Clipboard empty");
  bool answered = true;
  std::vector<Atom> offered = ClipboardTargets(clipboard, kTargetsAnswerMs, &answered);
  if (!answered)
    return Fail("Clipboard error");
  bool anyImage = false;
  for (const ImageType &type : kImageTypes) {
    const Atom target = clipboard.atoms.*type.target;
    if (std::find(offered.begin(), offered.end(), target) == offered.end())
      continue;
    anyImage = true;
    bool refused = false;
    HGLOBAL block = FetchAndDecode(clipboard, type, alpha, &refused);
    // An owner that lists a type and then refuses it may still give the next one.
    if (refused)
      continue;
    if (block == nullptr)
      return Fail("Clipboard error");
    ReadDecodedSize(block, alpha, width, height);
    return block;
  }
  return Fail(anyImage ? "Clipboard error" : "Clipboard empty");
}
