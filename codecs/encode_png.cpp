#include "codecs/encode_png.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <libdeflate.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include "codecs/byte_order.h"
#include "codecs/deflate_segment.h"
#include "codecs/png_row_filter.h"
#include "image/dib.h"

static_assert(std::endian::native == std::endian::little, "pixels are turned round as words");

namespace {

// The zlib stream is cut into segments of whole rows of about this many bytes, each deflated on
// its own and sent as an IDAT chunk of its own: small enough that every thread's buffers stay in
// its cache and that a picture has segments for every thread, large enough that a segment's own
// codes cost little.
constexpr size_t kSegmentBytes = 128 * 1024;
// A thread more for every this many bytes of rows: starting one costs far less than deflating
// them.
constexpr size_t kBytesPerThread = 512 * 1024;

// Chunk length and type before a chunk's data, CRC after.
constexpr size_t kChunkHead = 8;
constexpr size_t kChunkTail = 4;
constexpr size_t kZlibHeader = 2;
constexpr size_t kAdler = 4;

struct Picture {
  const uint8_t *rows;  // bottom-up blue-green-red
  const uint8_t *alpha; // an alpha block's pixel area of the same shape, or null: RGB
  int32_t width;
  int32_t height;
  size_t stride;
  size_t pixelBytes; // 3 for RGB, 4 for RGBA
  size_t rowBytes;   // with the filter byte
};

// Picture row y (counted from the top) as red, green, blue and alpha, from the colour block's
// blue-green-red and the first byte of each of the alpha block's pixels.
void RowToRgba(const Picture &picture, int32_t y, uint8_t *rgba) {
  const size_t at = size_t(picture.height - 1 - y) * picture.stride;
  const uint8_t *bgr = picture.rows + at;
  const uint8_t *alpha = picture.alpha + at;
  for (int32_t x = 0; x < picture.width; ++x, bgr += 3, alpha += 3, rgba += 4) {
    rgba[0] = bgr[2];
    rgba[1] = bgr[1];
    rgba[2] = bgr[0];
    rgba[3] = alpha[0];
  }
}

// Picture row y (counted from the top) as red, green, blue (and alpha, when the picture has it):
// each pixel's four bytes from its first, reversed and shifted, the fourth one written over by the
// next pixel; the last one alone.
void RowToSamples(const Picture &picture, int32_t y, uint8_t *rgb) {
  if (picture.alpha != nullptr) {
    RowToRgba(picture, y, rgb);
    return;
  }
  const uint8_t *bgr = picture.rows + size_t(picture.height - 1 - y) * picture.stride;
  const size_t last = 3 * size_t(picture.width - 1);
  for (size_t i = 0; i < last; i += 3) {
    uint32_t pixel;
    std::memcpy(&pixel, bgr + i, 4);
    pixel = __builtin_bswap32(pixel) >> 8;
    std::memcpy(rgb + i, &pixel, 4);
  }
  rgb[last] = bgr[last + 2];
  rgb[last + 1] = bgr[last + 1];
  rgb[last + 2] = bgr[last];
}

// The Adler-32 of two byte runs one after the other, from each one's own and the second's length.
uint32_t CombineAdler(uint32_t first, uint32_t second, size_t secondLength) {
  constexpr uint64_t kBase = 65521;
  const uint64_t a1 = first & 0xFFFF;
  const uint64_t b1 = first >> 16;
  const uint64_t a2 = second & 0xFFFF;
  const uint64_t b2 = second >> 16;
  // The second run's sums started from 1 on their own, from a1 here.
  const uint64_t a = (a1 + a2 + kBase - 1) % kBase;
  const uint64_t b = (b1 + b2 + (secondLength % kBase) * ((a1 + kBase - 1) % kBase)) % kBase;
  return static_cast<uint32_t>(b << 16 | a);
}

struct SegmentChunk {
  size_t bytes;    // the whole chunk as far as it is written
  uint32_t adler;  // of the segment's filtered rows
  size_t filtered; // their number of bytes
  uint32_t crc;    // of the chunk's type and data so far
};

// A chunk made and waiting to be added to the file.
struct ChunkSlot {
  std::unique_ptr<uint8_t[]> bytes;
  SegmentChunk made;
  bool ready = false;
};

// What the threads share: the picture, which segment comes next, and the file, to which the
// segments' chunks are added in order by whichever thread finds the next one ready. Segments are
// made into a ring of twice as many slots as threads, so that a thread seldom waits for a slow
// one, and the encoder's memory beyond the file stays a few buffers per thread.
struct Encoding {
  Picture picture;
  int32_t rowsPerSegment;
  int32_t segments;
  std::vector<uint8_t> *file;
  std::vector<ChunkSlot> slots;
  std::mutex lock;
  std::condition_variable room; // for a thread waiting for a slot
  int32_t waiting = 0;
  int32_t taken = 0;
  int32_t added = 0;
  uint32_t adler = 1;
  size_t populated = 0; // bytes of the file's room whose pages are in
  size_t lookahead = 0; // how far past the file's end they are brought in
};

struct Scratch {
  std::unique_ptr<uint8_t[]> filtered;
  std::unique_ptr<uint32_t[]> tokens;
  std::unique_ptr<uint8_t[]> rgb; // two rows: this one and the one above
};

size_t SegmentBytes(const Encoding &encoding) {
  return size_t(encoding.rowsPerSegment) * encoding.picture.rowBytes;
}

size_t ChunkBytes(const Encoding &encoding) {
  return kChunkHead + kZlibHeader + DeflateSegmentBound(SegmentBytes(encoding)) + kAdler +
         kChunkTail;
}

bool AllocateScratch(const Encoding &encoding, Scratch &scratch) {
  const size_t segmentBytes = SegmentBytes(encoding);
  const size_t rgbBytes = encoding.picture.pixelBytes * size_t(encoding.picture.width);
  // Eight readable bytes past the rows, for the match search's word loads.
  scratch.filtered.reset(new (std::nothrow) uint8_t[segmentBytes + 8]);
  scratch.tokens.reset(new (std::nothrow) uint32_t[DeflateSegmentTokens(segmentBytes)]);
  scratch.rgb.reset(new (std::nothrow) uint8_t[2 * rgbBytes]);
  return scratch.filtered != nullptr && scratch.tokens != nullptr && scratch.rgb != nullptr;
}

// Filters and deflates one segment's rows into an IDAT chunk in `chunk`: the zlib header in front
// of the first segment; the Adler-32 after the last is added when it is known.
SegmentChunk MakeSegmentChunk(const Encoding &encoding, int32_t segment, Scratch &scratch,
                              uint8_t *chunk) {
  const Picture &picture = encoding.picture;
  const int32_t top = segment * encoding.rowsPerSegment;
  const int32_t end = std::min(picture.height, top + encoding.rowsPerSegment);
  const size_t rgbBytes = picture.pixelBytes * size_t(picture.width);
  uint8_t *row = scratch.rgb.get();
  uint8_t *above = row + rgbBytes;
  if (top > 0)
    RowToSamples(picture, top - 1, above);
  uint8_t *filtered = scratch.filtered.get();
  for (int32_t y = top; y < end; ++y) {
    RowToSamples(picture, y, row);
    const uint8_t *upper = y > 0 ? above : nullptr;
    filtered[0] = ChoosePngRowFilter(row, upper, rgbBytes, picture.pixelBytes);
    FilterPngRow(filtered[0], row, upper, rgbBytes, picture.pixelBytes, filtered + 1);
    filtered += picture.rowBytes;
    std::swap(row, above);
  }
  const size_t size = size_t(end - top) * picture.rowBytes;
  std::memset(filtered, 0, 8);

  std::memcpy(chunk + 4, "IDAT", 4);
  size_t at = kChunkHead;
  if (segment == 0) {
    // Deflate with a 32 KB window; the check bits make the pair a multiple of 31.
    chunk[at++] = 0x78;
    chunk[at++] = 0x01;
  }
  const bool last = segment == encoding.segments - 1;
  at += DeflateSegment(scratch.filtered.get(), size, picture.rowBytes, last, scratch.tokens.get(),
                       chunk + at);
  return {at, libdeflate_adler32(1, scratch.filtered.get(), size), size,
          libdeflate_crc32(0, chunk + 4, at - 4)};
}

// Closes a chunk whose type and data are in place and whose CRC of them is given, and adds it to
// the file.
void AddChunk(std::vector<uint8_t> &file, uint8_t *chunk, size_t bytes, uint32_t crc) {
  StoreBig32(chunk, static_cast<uint32_t>(bytes - kChunkHead));
  StoreBig32(chunk + bytes, crc);
  file.insert(file.end(), chunk, chunk + bytes + kChunkTail);
}

// Adds the chunks ready in order after the last one added; under the lock.
bool AddReadyChunks(Encoding &encoding) {
  const int32_t before = encoding.added;
  const int32_t ring = int32_t(encoding.slots.size());
  while (encoding.added < encoding.segments &&
         encoding.slots[size_t(encoding.added % ring)].ready) {
    ChunkSlot &slot = encoding.slots[size_t(encoding.added % ring)];
    encoding.adler = CombineAdler(encoding.adler, slot.made.adler, slot.made.filtered);
    if (encoding.added == encoding.segments - 1) {
      uint8_t *adler = slot.bytes.get() + slot.made.bytes;
      StoreBig32(adler, encoding.adler);
      slot.made.crc = libdeflate_crc32(slot.made.crc, adler, kAdler);
      slot.made.bytes += kAdler;
    }
    AddChunk(*encoding.file, slot.bytes.get(), slot.made.bytes, slot.made.crc);
    slot.ready = false;
    ++encoding.added;
  }
  return encoding.added != before;
}

// Brings in the pages of part of the file's room before the file reaches them, so that threads
// take the page faults side by side rather than one by one while adding chunks in order. Nothing
// is read or written there; without the call (kernels before 5.14) the faults come as before.
void BringInPages(const uint8_t *from, size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(from) & ~(page - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(from) + bytes;
  madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)from;
  (void)bytes;
#endif
}

void EncodeSegments(Encoding &encoding) {
  Scratch scratch;
  if (!AllocateScratch(encoding, scratch))
    return; // the other threads take the segments
  const int32_t ring = int32_t(encoding.slots.size());
  for (;;) {
    int32_t segment;
    const uint8_t *from = nullptr;
    size_t bytes = 0;
    {
      std::unique_lock<std::mutex> hold(encoding.lock);
      while (encoding.taken < encoding.segments && encoding.taken >= encoding.added + ring) {
        ++encoding.waiting;
        encoding.room.wait(hold);
        --encoding.waiting;
      }
      segment = encoding.taken++;
      const std::vector<uint8_t> &file = *encoding.file;
      const size_t wanted = std::min(file.size() + encoding.lookahead, file.capacity());
      if (segment < encoding.segments && encoding.populated < wanted) {
        from = file.data() + encoding.populated;
        bytes = wanted - encoding.populated;
        encoding.populated = wanted;
      }
    }
    if (segment >= encoding.segments)
      return;
    if (bytes != 0)
      BringInPages(from, bytes);
    ChunkSlot &slot = encoding.slots[size_t(segment % ring)];
    const SegmentChunk made = MakeSegmentChunk(encoding, segment, scratch, slot.bytes.get());
    std::lock_guard<std::mutex> hold(encoding.lock);
    slot.made = made;
    slot.ready = true;
    if (AddReadyChunks(encoding) && encoding.waiting > 0)
      encoding.room.notify_all();
  }
}

// The cores this process may run on: its affinity's (a container's or taskset's share), not
// the machine's.
size_t UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return size_t(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

int ThreadCount(const Encoding &encoding) {
  const size_t bytes = encoding.picture.rowBytes * size_t(encoding.picture.height);
  const size_t wanted = std::max<size_t>(1, bytes / kBytesPerThread);
  const size_t cores = UsableCores();
  return int(std::min({wanted, cores, size_t(encoding.segments)}));
}

void AddHeader(std::vector<uint8_t> &file, int32_t width, int32_t height, bool withAlpha) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  file.insert(file.end(), kSignature, kSignature + 8);
  uint8_t header[kChunkHead + 13 + kChunkTail];
  std::memcpy(header + 4, "IHDR", 4);
  uint8_t *data = header + kChunkHead;
  StoreBig32(data, static_cast<uint32_t>(width));
  StoreBig32(data + 4, static_cast<uint32_t>(height));
  data[8] = 8;                 // bits per sample
  data[9] = withAlpha ? 6 : 2; // RGBA or RGB
  data[10] = 0;                // deflate
  data[11] = 0;                // the five filter types
  data[12] = 0;                // not interlaced
  AddChunk(file, header, kChunkHead + 13, libdeflate_crc32(0, header + 4, 4 + 13));
}

} // namespace

std::vector<uint8_t> EncodePngFromDib(const uint8_t *rows, int32_t width, int32_t height,
                                      const uint8_t *alphaRows) {
  std::vector<uint8_t> file;
  Encoding encoding;
  const size_t pixelBytes = alphaRows != nullptr ? 4 : 3;
  encoding.picture = {rows,
                      alphaRows,
                      width,
                      height,
                      size_t(DibStride(width)),
                      pixelBytes,
                      1 + pixelBytes * size_t(width)};
  encoding.rowsPerSegment =
      int32_t(std::clamp<size_t>(kSegmentBytes / encoding.picture.rowBytes, 1, size_t(height)));
  encoding.segments = (height + encoding.rowsPerSegment - 1) / encoding.rowsPerSegment;
  encoding.file = &file;
  try {
    // Room for every chunk at its largest; only the pages written are ever touched.
    file.reserve(8 + kChunkHead + 13 + kChunkTail +
                 size_t(encoding.segments) * ChunkBytes(encoding) + kChunkHead + kChunkTail);
  } catch (const std::bad_alloc &) {
    return {};
  }
  AddHeader(file, width, height, alphaRows != nullptr);

  const int threads = ThreadCount(encoding);
  try {
    encoding.slots.resize(size_t(std::min(encoding.segments, 2 * threads)));
  } catch (const std::bad_alloc &) {
    return {};
  }
  for (ChunkSlot &slot : encoding.slots) {
    slot.bytes.reset(new (std::nothrow) uint8_t[ChunkBytes(encoding)]);
    if (slot.bytes == nullptr)
      return {};
  }
  encoding.populated = file.size();
  encoding.lookahead = encoding.slots.size() * ChunkBytes(encoding);
  std::vector<std::thread> helpers;
  for (int i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(EncodeSegments, std::ref(encoding));
    } catch (const std::system_error &) {
      break; // fewer threads do the same work
    } catch (const std::bad_alloc &) {
      break;
    }
  }
  EncodeSegments(encoding);
  for (std::thread &helper : helpers)
    helper.join();
  if (encoding.added != encoding.segments)
    return {};

  uint8_t end[kChunkHead + kChunkTail];
  std::memcpy(end + 4, "IEND", 4);
  AddChunk(file, end, kChunkHead, libdeflate_crc32(0, end + 4, 4));
  return file;
}
