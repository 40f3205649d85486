#include "wayland/clipboard/capture_wayland_image.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/background_decode.h"
#include "codecs/image_decoders.h"
#include "codecs/image_file_bounds.h"
#include "command/report_error.h"

namespace {

// The whole read, every type tried included: an owner answers a paste at once, and even a 2 GB
// BMP passes a pipe in a few seconds. One that trickles or never closes its end costs no more.
constexpr int kWholeReadMs = 10000;
// No file larger than a block's own largest size holds an image a block can take.
constexpr size_t kMostFileBytes = INT32_MAX;
// Each read takes what the pipe holds, up to this, into a piece of its own for the decoder.
constexpr size_t kReadBytes = size_t{1} << 20;
// How often a wait on a silent owner looks whether the decoder has refused the file meanwhile.
constexpr int kDecoderCheckMs = 20;

struct ImageType {
  const char *name;
  ImageDecoder decode;
  FileBound bound;
};

// Best first: the lossless types before JPEG, as on X.
constexpr ImageType kImageTypes[] = {
    {"image/png", DecodePngFile, MostPngBytes},     {"image/bmp", DecodeBmpFile, MostBmpBytes},
    {"image/x-bmp", DecodeBmpFile, MostBmpBytes},   {"image/x-MS-bmp", DecodeBmpFile, MostBmpBytes},
    {"image/jpeg", DecodeJpegFile, MostJpegBytes},  {"image/jpg", DecodeJpegFile, MostJpegBytes},
    {"image/pjpeg", DecodeJpegFile, MostJpegBytes},
};

enum class ReadOutcome { kDone, kTimedOut, kTooLarge, kBroken, kRefused };

// One type's file as it is read: what its header lets it hold, and its decoder, whose blocks are
// kept once it has ended.
struct FileRead {
  BoundedFile file;
  BackgroundDecode decode;
  bool decoderEnded = false;
  HGLOBAL block = nullptr;
  HGLOBAL alpha = nullptr;
};

void EndDecoder(FileRead &file) {
  if (file.decoderEnded)
    return;
  file.block = FinishBackgroundDecode(file.decode, &file.alpha);
  file.decoderEnded = true;
}

void FreeDecoded(FileRead &file) {
  if (file.block != nullptr)
    GlobalFree(file.block);
  if (file.alpha != nullptr)
    GlobalFree(file.alpha);
  file.block = nullptr;
  file.alpha = nullptr;
}

void FreeBytes(void *data) {
  std::free(data);
}

// Reads the pipe to its end, or until the deadline passes, each read a piece for the decoder, and
// reads on only while fewer than a few MB wait for it. A file past what its own header can need
// ends the read at once, so an owner that writes on and on costs little memory, and so does a
// decoder that refuses the file. One that has its whole image before the pipe ends has its blocks
// kept while the rest is read and dropped: the file is all the owner writes before it closes its
// end (the data-control protocols' receive, as wl_data_offer's), which it still has to do.
ReadOutcome ReadToEnd(int fd, int64_t deadlineMs, FileRead &file) {
  for (;;) {
    if (!file.decoderEnded && FilePiecesAbandoned(file.decode.pieces)) {
      EndDecoder(file);
      if (file.block == nullptr)
        return ReadOutcome::kRefused;
    }
    const int64_t left = deadlineMs - WaylandNowMs();
    if (left <= 0)
      return ReadOutcome::kTimedOut;
    // A decoder slower than the owner: the pipe fills meanwhile, and the owner waits.
    if (!file.decoderEnded && !WaitForFilePieceRoom(file.decode.pieces, static_cast<int>(left)))
      continue;
    pollfd pipe = {fd, POLLIN, 0};
    const int waitMs =
        static_cast<int>(file.decoderEnded ? left : std::min<int64_t>(left, kDecoderCheckMs));
    const int ready = poll(&pipe, 1, waitMs);
    if (ready < 0 && errno != EINTR)
      return ReadOutcome::kBroken;
    if (ready <= 0)
      continue;
    // Read straight into the piece; a short read gives back the room it did not use (shrinking
    // in place, never a copy).
    uint8_t *piece = static_cast<uint8_t *>(std::malloc(kReadBytes));
    if (piece == nullptr)
      return ReadOutcome::kBroken;
    const ssize_t got = read(fd, piece, kReadBytes);
    if (got <= 0) {
      std::free(piece);
      if (got == 0)
        return ReadOutcome::kDone;
      if (errno != EINTR && errno != EAGAIN)
        return ReadOutcome::kBroken;
      continue;
    }
    const size_t bytes = static_cast<size_t>(got);
    if (bytes < kReadBytes)
      if (void *smaller = std::realloc(piece, bytes))
        piece = static_cast<uint8_t *>(smaller);
    if (!CountFileBytes(file.file, piece, bytes)) {
      std::free(piece);
      return ReadOutcome::kTooLarge;
    }
    if (file.decoderEnded) {
      std::free(piece);
      continue;
    }
    // Refused only when the decoder has ended meanwhile (seen above).
    AddFilePiece(file.decode.pieces, FilePiece{piece, bytes, FreeBytes});
  }
}

// Asks the selection's owner for one type and decodes all it writes, as it comes.
ReadOutcome Receive(WaylandClipboard &clipboard, const ImageType &type, int64_t deadlineMs,
                    bool wantsAlpha, FileRead &file) {
  file.file = StartBoundedFile(type.bound, kMostFileBytes);
  if (!StartBackgroundDecode(file.decode, type.decode, wantsAlpha))
    return ReadOutcome::kBroken;
  ReadOutcome outcome = ReadOutcome::kBroken;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) == 0) {
    // The request carries a copy of the write end: ours goes, so the owner's close ends the file.
    ReceiveOffer(clipboard.selection.proxy, type.name, ends[1]);
    close(ends[1]);
    if (wl_display_flush(clipboard.display) >= 0)
      outcome = ReadToEnd(ends[0], deadlineMs, file);
    close(ends[0]);
  }
  EndDecoder(file);
  return outcome;
}

HGLOBAL Fail(const char *message) {
  ReportError(message);
  return nullptr;
}

} // namespace

HGLOBAL CaptureWaylandImage(WaylandClipboard &clipboard, int32_t *width, int32_t *height,
                            HGLOBAL *alpha) {
  if (alpha != nullptr)
    *alpha = nullptr;
  clipboard.capturedEvent = clipboard.selectionEvents;
  const std::vector<std::string> &offered = clipboard.selection.types;
  const int64_t deadline = WaylandNowMs() + kWholeReadMs;
  bool anyImage = false;
  for (const ImageType &type : kImageTypes) {
    if (clipboard.selection.proxy == nullptr ||
        std::find(offered.begin(), offered.end(), type.name) == offered.end())
      continue;
    anyImage = true;
    FileRead file;
    const ReadOutcome outcome = Receive(clipboard, type, deadline, alpha != nullptr, file);
    // An owner that lists a type and writes nothing for it may still give the next one.
    if (outcome == ReadOutcome::kDone && file.file.received == 0)
      continue;
    if (outcome != ReadOutcome::kDone || file.block == nullptr) {
      FreeDecoded(file);
      return Fail("Clipboard error");
    }
    HGLOBAL block = file.block;
    if (alpha != nullptr)
      *alpha = file.alpha;
    ReadDecodedSize(block, alpha, width, height);
    return block;
  }
  return Fail(anyImage ? "Clipboard error" : "Clipboard empty");
}
