/*
 * Runs a queue of owned buffers between a receiving and a decoding thread, under one lock and one
 * condition variable. Added pieces are pulled out through the FileSource callbacks. Each piece is
 * released once: at the take after its own, on refusal, or on abandoning.
 */
#include "codecs/file_pieces.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// Clearing the piece afterwards makes a second call do nothing.
void Release(FilePiece &piece) {
  if (piece.data != nullptr && piece.release != nullptr)
    piece.release(piece.data);
  piece = FilePiece{};
}

void ReleaseAll(FilePieces &pieces) {
  for (FilePiece &piece : pieces.queued)
    Release(piece);
  pieces.queued.clear();
  pieces.queuedBytes = 0;
  Release(pieces.reading);
}

bool NextFilePiece(void *context, ByteSpan *span) {
  FilePieces &pieces = *static_cast<FilePieces *>(context);
  std::unique_lock<std::mutex> hold(pieces.lock);
  // The span given out last dies here, before the wait, so a decoded piece is not held while the
  // next one is awaited.
  Release(pieces.reading);
  // Pieces queued before the end are still handed out; false comes only once the queue is empty
  // too.
  pieces.changed.wait(hold, [&] { return !pieces.queued.empty() || pieces.ended; });
  if (pieces.queued.empty())
    return false;
  pieces.reading = pieces.queued.front();
  pieces.queued.pop_front();
  // The piece being read no longer counts as queued, so taking it can make room for the receiver.
  pieces.queuedBytes -= pieces.reading.size;
  hold.unlock();
  pieces.changed.notify_all();
  *span = ByteSpan{pieces.reading.data, pieces.reading.size};
  return true;
}

uint64_t PiecesMostBytes(void *context) {
  FilePieces &pieces = *static_cast<FilePieces *>(context);
  std::lock_guard<std::mutex> hold(pieces.lock);
  return pieces.mostBytes;
}

void FreeBytes(void *data) {
  std::free(data);
}

} // namespace

bool AddFilePiece(FilePieces &pieces, FilePiece piece) {
  bool taken = false;
  {
    std::lock_guard<std::mutex> hold(pieces.lock);
    if (!pieces.abandoned && !pieces.ended) {
      pieces.queued.push_back(piece);
      pieces.queuedBytes += piece.size;
      taken = true;
    }
  }
  // A refused piece is released here, so the caller must not touch it after either result.
  if (!taken) {
    Release(piece);
    return false;
  }
  pieces.changed.notify_all();
  return true;
}

void SetFilePiecesMostBytes(FilePieces &pieces, uint64_t mostBytes) {
  std::lock_guard<std::mutex> hold(pieces.lock);
  pieces.mostBytes = mostBytes;
}

bool AddFilePieceCopy(FilePieces &pieces, const uint8_t *data, size_t size) {
  if (size == 0)
    return !FilePiecesAbandoned(pieces);
  uint8_t *copy = static_cast<uint8_t *>(std::malloc(size));
  if (copy == nullptr)
    return false;
  std::memcpy(copy, data, size);
  return AddFilePiece(pieces, FilePiece{copy, size, FreeBytes});
}

bool WaitForFilePieceRoom(FilePieces &pieces, int timeoutMs) {
  std::unique_lock<std::mutex> hold(pieces.lock);
  // The limit is checked before adding, not by it: with 4194303 bytes queued this returns true,
  // and the next piece may go past 4 MB.
  return pieces.changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
    return pieces.abandoned || pieces.queuedBytes < kMostQueuedPieceBytes;
  });
}

void EndFilePieces(FilePieces &pieces) {
  {
    std::lock_guard<std::mutex> hold(pieces.lock);
    pieces.ended = true;
  }
  pieces.changed.notify_all();
}

bool FilePiecesAbandoned(FilePieces &pieces) {
  std::lock_guard<std::mutex> hold(pieces.lock);
  return pieces.abandoned;
}

FileSource FilePiecesSource(FilePieces &pieces) {
  return FileSource{NextFilePiece, PiecesMostBytes, &pieces};
}

void AbandonFilePieces(FilePieces &pieces) {
  {
    std::lock_guard<std::mutex> hold(pieces.lock);
    pieces.abandoned = true;
    ReleaseAll(pieces);
  }
  pieces.changed.notify_all();
}
