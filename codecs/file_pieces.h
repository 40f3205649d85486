// A file's pieces handed from the thread that receives them from a clipboard owner to the thread
// that decodes them, so that decoding goes on while the rest arrives and each piece is freed once
// it is decoded. The receiver waits while a few MB are queued: a decoder slower than the owner
// never makes it hold the file.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "codecs/file_source.h"

// What the receiver lets wait for the decoder before it asks the owner for more.
constexpr size_t kMostQueuedPieceBytes = size_t{4} << 20;

// A piece's bytes and how they are given back (free, XFree, ...).
struct FilePiece {
  uint8_t *data;
  size_t size;
  void (*release)(void *data);
};

struct FilePieces {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<FilePiece> queued;
  size_t queuedBytes = 0;
  FilePiece reading{};    // the piece the decoder has, given back at its next take
  bool ended = false;     // no more pieces will come
  bool abandoned = false; // the decoder wants no more
  uint64_t mostBytes = 0; // the most the file can have, once known, else 0
};

// Hands a piece over, or gives it back at once when the decoder wants no more; false then.
bool AddFilePiece(FilePieces &pieces, FilePiece piece);

// The most bytes the file can have (a declared size), told before its first piece.
void SetFilePiecesMostBytes(FilePieces &pieces, uint64_t mostBytes);

// Hands over a copy of `size` bytes; false when the decoder wants no more or memory runs out.
bool AddFilePieceCopy(FilePieces &pieces, const uint8_t *data, size_t size);

// Waits at most `timeoutMs` until fewer than kMostQueuedPieceBytes wait for the decoder, or it
// wants no more; whether it has room (or wants no more).
bool WaitForFilePieceRoom(FilePieces &pieces, int timeoutMs);

// No more pieces will come: the file is whole, or the receiving stopped.
void EndFilePieces(FilePieces &pieces);

// Whether the decoder wants no more.
bool FilePiecesAbandoned(FilePieces &pieces);

// The decoder's side: the pieces as a source, each waited for.
FileSource FilePiecesSource(FilePieces &pieces);

// The decoder's side, done: every piece queued or still coming is given back, and the receiver's
// next AddFilePiece is refused.
void AbandonFilePieces(FilePieces &pieces);
