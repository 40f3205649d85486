// A file's bytes in order, a piece at a time. A file in memory is one piece or a few; a clipboard
// owner's reply comes as the pieces it sends, so that decoding starts with the first of them and
// the whole file need never be held.
#pragma once

#include <cstddef>
#include <cstdint>

// A byte range in memory.
struct ByteSpan {
  const uint8_t *data;
  size_t size;
};

struct FileSource {
  // The next piece, which stays valid until the next call; false once the file has ended, and
  // on every call after that. A file cut short simply ends early: a decoder tells that from what
  // it still needed. Pieces may be empty.
  bool (*next)(void *context, ByteSpan *piece);
  // The most bytes the file can have, when that is known by now (a file in memory, a reply of a
  // declared size), else 0: a small file cannot hold a large picture, which a decoder can then
  // refuse before allocating it.
  uint64_t (*mostBytes)(void *context);
  void *context;
};

// Bytes already in memory, in one or more pieces.
struct MemoryPieces {
  const ByteSpan *pieces;
  size_t count;
  size_t next;
  uint64_t bytes;
};

FileSource MemoryPiecesSource(MemoryPieces &memory);

// A whole file in memory as a source of one piece.
struct MemoryFile {
  ByteSpan whole;
  MemoryPieces pieces;
};

FileSource MemoryFileSource(MemoryFile &file, const uint8_t *data, size_t size);

// Reads a source across its pieces, a few bytes or a span at a time.
struct SourceReader {
  FileSource source;
  const uint8_t *at;
  const uint8_t *end;
  uint64_t consumed; // bytes read or passed over so far
  bool ended;
};

SourceReader StartSourceReader(FileSource source);

// Copies the next `count` bytes; how many there were: fewer only at the file's end.
size_t ReadSourceBytes(SourceReader &reader, uint8_t *to, size_t count);

// The next bytes in place, at most `most` of them (at least one), valid until the reader's next
// call; false at the file's end.
bool TakeSourceSpan(SourceReader &reader, size_t most, ByteSpan *span);

// Passes over the next `count` bytes; false when the file ends first.
bool SkipSourceBytes(SourceReader &reader, uint64_t count);

// Bytes already read, then the rest of a reader's source from where it stands: a file's part that
// starts inside bytes a decoder has read (and kept) is read again in order this way.
struct ReplayedSource {
  ByteSpan first;
  bool firstGiven;
  SourceReader *rest;
};

// Its size is not known (mostBytes() is 0). `rest` is read on by the new source.
FileSource ReplaySource(ReplayedSource &replay, ByteSpan first, SourceReader &rest);

// A file gathered whole, on the C heap: grown by realloc, which moves a large block by remapping
// its pages rather than copying them, so gathering never holds the file twice.
struct GatheredFile {
  uint8_t *data = nullptr;
  size_t size = 0;
  size_t room = 0;
};

// Every byte of the source in one buffer, for the decoders that read a file whole; false when it
// holds more than `mostBytes` or memory runs out.
bool GatherSource(FileSource source, GatheredFile &file, size_t mostBytes);

void FreeGatheredFile(GatheredFile &file);
