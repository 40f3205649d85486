// The most bytes a file can take for the picture its own header declares, for a reply whose
// owner declared no size (xclip, for one, sends INCR without one): its pixels at the widest
// layout the format has, and 64 MB for what else a file may carry (chunks, segments, palettes).
// Until the header has come the 64 MB alone bound it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kFileSlackBytes = size_t{64} << 20;

// One of the bounds below: the most bytes a file can take, from its first `count` bytes.
using FileBound = size_t (*)(const uint8_t *head, size_t count);

// What a file of each type may hold given its first `count` bytes; kFileSlackBytes while the
// header is not whole (or not the format's).
size_t MostPngBytes(const uint8_t *head, size_t count);
size_t MostBmpBytes(const uint8_t *head, size_t count);
size_t MostJpegBytes(const uint8_t *head, size_t count);

// A file as its bytes come from an owner that declared no size, bounded by what its own header
// lets it hold: its first bytes (a JPEG's frame header may follow many KB of metadata) and the
// count so far.
constexpr size_t kFileHeadBytes = 256 * 1024;

struct BoundedFile {
  FileBound bound;  // null: `limit` alone
  size_t limit;     // the most any file may hold
  size_t mostBytes; // the most this one may hold, from its header so far
  std::vector<uint8_t> head;
  size_t received;
};

BoundedFile StartBoundedFile(FileBound bound, size_t limit);

// Counts `count` more bytes; false once the file holds more than it may.
bool CountFileBytes(BoundedFile &file, const uint8_t *bytes, size_t count);
