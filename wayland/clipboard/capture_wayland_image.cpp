#include "wayland/clipboard/capture_wayland_image.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "codecs/background_decode.h"
#include "codecs/image_decoders.h"
#include "codecs/image_file_bounds.h"
#include "command/report_error.h"
#include "image/alpha/premultiply.h"

namespace {

// The whole read, every type tried included: an owner answers a paste at once, and even a 2 GB
// BMP passes a pipe in a few seconds. One that trickles or never closes its end costs no more.
constexpr int kWholeReadMs = 10000;
// No file larger than a block's own largest size holds an image a block can take.
constexpr size_t kMostFileBytes = INT32_MAX;
// Each read takes what the pipe holds, up to this, and hands it to the decoder as a piece.
constexpr size_t kReadBytes = size_t{1} << 20;
// The bytes of a file's header its bound looks at: a JPEG's frame header may follow many KB of
// metadata.
constexpr size_t kHeadBytes = 256 * 1024;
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

struct FreeBytes {
  void operator()(uint8_t *bytes) const { std::free(bytes); }
};

// One type's file as it is read: its first bytes, which bound it, and its decoder, whose blocks
// are kept once it has ended.
struct FileRead {
  FileBound bound;
  std::vector<uint8_t> head;
  size_t received = 0;
  size_t mostBytes = kMostFileBytes;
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

// Counts bytes just read; false once the file is past what its own header can need.
bool CountBytes(FileRead &file, const uint8_t *bytes, size_t count) {
  if (file.head.size() < kHeadBytes) {
    file.head.insert(file.head.end(), bytes,
                     bytes + std::min(count, kHeadBytes - file.head.size()));
    file.mostBytes = std::min(kMostFileBytes, file.bound(file.head.data(), file.head.size()));
  }
  file.received += count;
  return file.received <= file.mostBytes;
}

// Reads the pipe to its end, or until the deadline passes, each read a piece for the decoder, and
// reads on only while fewer than a few MB wait for it. A file past what its own header can need
// ends the read at once, so an owner that writes on and on costs little memory, and so does a
// decoder that refuses the file. One that has its whole image before the pipe ends has its blocks
// kept while the rest is read and dropped: the file is all the owner writes before it closes its
// end (the data-control protocols' receive, as wl_data_offer's), which it still has to do.
ReadOutcome ReadToEnd(int fd, int64_t deadlineMs, FileRead &file) {
  std::unique_ptr<uint8_t, FreeBytes> buffer(static_cast<uint8_t *>(std::malloc(kReadBytes)));
  if (buffer == nullptr)
    return ReadOutcome::kBroken;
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
    const ssize_t got = read(fd, buffer.get(), kReadBytes);
    if (got == 0)
      return ReadOutcome::kDone;
    if (got < 0 && errno != EINTR && errno != EAGAIN)
      return ReadOutcome::kBroken;
    if (got < 0)
      continue;
    const size_t bytes = static_cast<size_t>(got);
    if (!CountBytes(file, buffer.get(), bytes))
      return ReadOutcome::kTooLarge;
    // Refused only when the decoder has ended meanwhile (seen above) or memory ran out.
    if (!file.decoderEnded && !AddFilePieceCopy(file.decode.pieces, buffer.get(), bytes) &&
        !FilePiecesAbandoned(file.decode.pieces))
      return ReadOutcome::kBroken;
  }
}

// Asks the selection's owner for one type and decodes all it writes, as it comes.
ReadOutcome Receive(WaylandClipboard &clipboard, const ImageType &type, int64_t deadlineMs,
                    bool wantsAlpha, FileRead &file) {
  file.bound = type.bound;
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
    if (outcome == ReadOutcome::kDone && file.received == 0)
      continue;
    if (outcome != ReadOutcome::kDone || file.block == nullptr) {
      FreeDecoded(file);
      return Fail("Clipboard error");
    }
    HGLOBAL block = file.block;
    if (alpha != nullptr)
      *alpha = file.alpha;
    const BITMAPV4HEADER *header = static_cast<const BITMAPV4HEADER *>(GlobalLock(block));
    *width = header->bV4Width;
    *height = header->bV4Height;
    GlobalUnlock(block);
    if (alpha != nullptr)
      DropOpaqueAlpha(alpha, *width, *height);
    return block;
  }
  return Fail(anyImage ? "Clipboard error" : "Clipboard empty");
}
