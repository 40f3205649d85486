/*
 * Presents bytes in memory, or a reader's remainder, as a FileSource, and reads such sources
 * across piece boundaries. Reads, spans and skips share Fill, which moves the reader on when its
 * current piece is used up. A source keeps a pointer to its state struct, which must outlive it.
 */
#include "codecs/file_source.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool NextMemoryPiece(void *context, ByteSpan *piece) {
  MemoryPieces &memory = *static_cast<MemoryPieces *>(context);
  if (memory.next == memory.count)
    return false;
  *piece = memory.pieces[memory.next++];
  return true;
}

// Moves to a piece with bytes in it; false at the file's end.
bool Fill(SourceReader &reader) {
  // A loop rather than a test, so empty pieces are passed over. Once the source has ended, the
  // flag keeps it from being asked again.
  while (reader.at == reader.end) {
    ByteSpan piece;
    if (reader.ended || !reader.source.next(reader.source.context, &piece)) {
      reader.ended = true;
      return false;
    }
    reader.at = piece.data;
    reader.end = piece.data + piece.size;
  }
  return true;
}

uint64_t MemoryBytes(void *context) {
  return static_cast<MemoryPieces *>(context)->bytes;
}

bool NextReplayedPiece(void *context, ByteSpan *piece) {
  ReplayedSource &replay = *static_cast<ReplayedSource *>(context);
  if (!replay.firstGiven) {
    replay.firstGiven = true;
    *piece = replay.first;
    return true;
  }
  // SIZE_MAX takes all that is left of the reader's current piece, or its next one, without
  // copying, and the reader's consumed count goes on rising.
  return TakeSourceSpan(*replay.rest, SIZE_MAX, piece);
}

uint64_t UnknownBytes(void *) {
  return 0;
}

} // namespace

FileSource MemoryPiecesSource(MemoryPieces &memory) {
  memory.bytes = 0;
  for (size_t i = 0; i < memory.count; ++i)
    memory.bytes += memory.pieces[i].size;
  // Starting again from the first piece lets the same MemoryPieces be made into a source more than
  // once.
  memory.next = 0;
  return FileSource{NextMemoryPiece, MemoryBytes, &memory};
}

FileSource MemoryFileSource(MemoryFile &file, const uint8_t *data, size_t size) {
  file.whole = ByteSpan{data, size};
  // The pieces point into the file itself, so a MemoryFile must stay where it is while its source
  // is in use.
  file.pieces = MemoryPieces{&file.whole, 1, 0, 0};
  return MemoryPiecesSource(file.pieces);
}

SourceReader StartSourceReader(FileSource source) {
  return SourceReader{source, nullptr, nullptr, 0, false};
}

size_t ReadSourceBytes(SourceReader &reader, uint8_t *to, size_t count) {
  size_t copied = 0;
  while (copied < count && Fill(reader)) {
    const size_t bytes = std::min(count - copied, static_cast<size_t>(reader.end - reader.at));
    std::memcpy(to + copied, reader.at, bytes);
    reader.at += bytes;
    copied += bytes;
  }
  reader.consumed += copied;
  return copied;
}

bool TakeSourceSpan(SourceReader &reader, size_t most, ByteSpan *span) {
  if (most == 0 || !Fill(reader))
    return false;
  // A span never crosses pieces: asked for 10 bytes with 4 left in the piece, it gives 4, and the
  // next call goes on in the following piece.
  const size_t bytes = std::min(most, static_cast<size_t>(reader.end - reader.at));
  *span = ByteSpan{reader.at, bytes};
  reader.at += bytes;
  reader.consumed += bytes;
  return true;
}

bool SkipSourceBytes(SourceReader &reader, uint64_t count) {
  while (count > 0) {
    if (!Fill(reader))
      return false;
    const size_t bytes = static_cast<size_t>(
        std::min<uint64_t>(count, static_cast<uint64_t>(reader.end - reader.at)));
    reader.at += bytes;
    reader.consumed += bytes;
    count -= bytes;
  }
  return true;
}

FileSource ReplaySource(ReplayedSource &replay, ByteSpan first, SourceReader &rest) {
  replay = ReplayedSource{first, false, &rest};
  return FileSource{NextReplayedPiece, UnknownBytes, &replay};
}

bool GatherSource(FileSource source, GatheredFile &file, size_t mostBytes) {
  ByteSpan piece;
  while (source.next(source.context, &piece)) {
    // Since file.size never passes mostBytes, the subtraction cannot wrap, as adding the two sizes
    // could.
    if (piece.size > mostBytes - file.size)
      return false;
    if (piece.size > file.room - file.size) {
      // Room for a size known by now is made once; else in steps that double, from 1 MB.
      const uint64_t known = source.mostBytes(source.context);
      size_t room =
          std::max(file.room, known != 0 ? static_cast<size_t>(std::min<uint64_t>(known, mostBytes))
                                         : size_t{1} << 20);
      // With 1 MB of room, 1 MB gathered and a 3 MB piece, room goes to 2 and then 4 MB. It is
      // held at mostBytes, which is enough because the piece was checked against it above.
      while (room - file.size < piece.size)
        room = room <= mostBytes / 2 ? room * 2 : mostBytes;
      void *grown = std::realloc(file.data, room);
      // A failed realloc leaves the old block in place, still owned by the file, so the caller
      // frees it with FreeGatheredFile after a failure too.
      if (grown == nullptr)
        return false;
      file.data = static_cast<uint8_t *>(grown);
      file.room = room;
    }
    std::memcpy(file.data + file.size, piece.data, piece.size);
    file.size += piece.size;
  }
  return true;
}

void FreeGatheredFile(GatheredFile &file) {
  std::free(file.data);
  file = GatheredFile{};
}
