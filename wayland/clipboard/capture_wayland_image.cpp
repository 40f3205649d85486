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
// Room is made in steps that double, from this, up to the largest file: memory grows with what
// the owner sends, never ahead of it by more than the bytes already there.
constexpr size_t kFirstRoomBytes = size_t{1} << 20;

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

enum class ReadOutcome { kDone, kTimedOut, kTooLarge, kBroken };

struct FreeBytes {
  void operator()(uint8_t *bytes) const { std::free(bytes); }
};

// A file's bytes on the C heap, grown by realloc, which moves a large block by remapping its
// pages rather than copying them.
struct FileBytes {
  std::unique_ptr<uint8_t, FreeBytes> data;
  size_t size = 0;
  size_t room = 0;
};

bool MakeRoom(FileBytes &file) {
  // One byte past the largest file tells a file that is too large.
  size_t room = std::min(kMostFileBytes + 1, std::max(kFirstRoomBytes, file.room * 2));
  void *grown = std::realloc(file.data.get(), room);
  if (grown == nullptr)
    return false;
  file.data.release();
  file.data.reset(static_cast<uint8_t *>(grown));
  file.room = room;
  return true;
}

// Reads the pipe to its end, or until the deadline passes; a file past what its own header can
// need ends the read at once, so an owner that writes on and on costs little memory.
ReadOutcome ReadToEnd(int fd, int64_t deadlineMs, FileBound bound, FileBytes &file) {
  for (;;) {
    if (file.size > kMostFileBytes || file.size > bound(file.data.get(), file.size))
      return ReadOutcome::kTooLarge;
    if (file.size == file.room && !MakeRoom(file))
      return ReadOutcome::kTooLarge;
    int64_t left = deadlineMs - WaylandNowMs();
    if (left <= 0)
      return ReadOutcome::kTimedOut;
    pollfd pipe = {fd, POLLIN, 0};
    int ready = poll(&pipe, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready < 0)
      return ReadOutcome::kBroken;
    if (ready == 0)
      return ReadOutcome::kTimedOut;
    ssize_t got = read(fd, file.data.get() + file.size, file.room - file.size);
    if (got == 0)
      return ReadOutcome::kDone;
    if (got < 0 && errno != EINTR && errno != EAGAIN)
      return ReadOutcome::kBroken;
    if (got > 0)
      file.size += static_cast<size_t>(got);
  }
}

// Asks the selection's owner for one type and reads all it writes.
ReadOutcome Receive(WaylandClipboard &clipboard, const ImageType &type, int64_t deadlineMs,
                    FileBytes &file) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0)
    return ReadOutcome::kBroken;
  // The request carries a copy of the write end: ours goes, so the owner's close ends the file.
  ReceiveOffer(clipboard.selection.proxy, type.name, ends[1]);
  close(ends[1]);
  ReadOutcome outcome = wl_display_flush(clipboard.display) < 0
                            ? ReadOutcome::kBroken
                            : ReadToEnd(ends[0], deadlineMs, type.bound, file);
  close(ends[0]);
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
    FileBytes file;
    ReadOutcome outcome = Receive(clipboard, type, deadline, file);
    if (outcome != ReadOutcome::kDone)
      return Fail("Clipboard error");
    // An owner that lists a type and writes nothing for it may still give the next one.
    if (file.size == 0)
      continue;
    MemoryFile memory;
    HGLOBAL block = type.decode(MemoryFileSource(memory, file.data.get(), file.size), alpha);
    // The file's bytes go before anything else is made.
    file = FileBytes();
    if (block == nullptr)
      return Fail("Clipboard error");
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
