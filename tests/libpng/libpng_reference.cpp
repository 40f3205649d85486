/*
 * Encodes rows into a PNG in memory, and decodes a PNG from memory into rows the caller supplies.
 * Each public function creates libpng's structs, sets the jump point and hands over to Write or
 * Read, which make the libpng calls in the order they need. libpng's I/O pointer leads the
 * callbacks to their data: the growing output vector, or a cursor over the input. An error libpng
 * raises inside either helper goes through Fail back to the public function, which destroys the
 * structs and returns an empty vector or false.
 */
#include "tests/libpng/libpng_reference.h"

#include <cstring>
#include <memory>

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t count) {
  Bytes *out = static_cast<Bytes *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

// Given a null flush callback, libpng would use its default one, which treats the I/O pointer as a
// FILE; here it is a vector.
void FlushNothing(png_structp) {}

struct Reading {
  const uint8_t *data;
  size_t size;
  size_t at;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
  Reading *reading = static_cast<Reading *>(png_get_io_ptr(png));
  // `at` never passes `size`, so the subtraction cannot wrap. With size 10, at 8 and count 4, 2 <
  // 4 ends the read; png_error does not return, so the copy is not reached.
  if (reading->size - reading->at < count)
    png_error(png, "cut short");
  std::memcpy(out, reading->data + reading->at, count);
  reading->at += count;
}

void Quiet(png_structp, png_const_charp) {}
// libpng requires that an error handler not return. The 1 makes setjmp return nonzero, which
// selects the caller's cleanup branch.
[[noreturn]] void Fail(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

// The steps after png_create_*_struct, apart from the setjmp: after a longjmp back to it, only
// what was set before it is read there (`png`, `info` and a pointer to memory on the heap), as C's
// setjmp asks of locals that are not volatile, and these frames, which the longjmp leaves, hold
// nothing that needs destroying.
void Write(png_structp png, png_infop info, const LibpngWriting &writing,
           const std::function<const uint8_t *(uint32_t)> &row, Bytes &out) {
  png_set_write_fn(png, &out, AppendBytes, FlushNothing);
  // libpng reports an index past the palette as a benign error; allowing those makes it a warning,
  // which Quiet drops, instead of a jump through Fail.
  if (writing.indicesPastPalette)
    png_set_benign_errors(png, 1);
  png_set_IHDR(png, info, writing.width, writing.height, writing.bitDepth, writing.colorType,
               writing.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (writing.filters != 0)
    png_set_filter(png, PNG_FILTER_TYPE_BASE, writing.filters);
  if (writing.level >= 0)
    png_set_compression_level(png, writing.level);
  if (writing.idatBytes != 0)
    png_set_compression_buffer_size(png, writing.idatBytes);
  if (!writing.palette.empty())
    png_set_PLTE(png, info, writing.palette.data(), static_cast<int>(writing.palette.size()));
  if (!writing.paletteAlphas.empty())
    png_set_tRNS(png, info, writing.paletteAlphas.data(),
                 static_cast<int>(writing.paletteAlphas.size()), nullptr);
  if (writing.transparentColour.has_value()) {
    png_color_16 colour = *writing.transparentColour;
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  png_write_info(png, info);
  if (writing.bgr)
    png_set_bgr(png);
  // Adam7 takes 7 passes, each given every row, and libpng picks out the pixels it needs. `row` is
  // thus called 7 times for each y and must give the same samples each time.
  const int passes = writing.interlaced ? png_set_interlace_handling(png) : 1;
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < writing.height; ++y)
      png_write_row(png, const_cast<png_bytep>(row(y)));
  png_write_end(png, info);
}

// What a read changes, on the heap.
struct ReadState {
  Reading input;
  std::vector<png_bytep> rows;
  Bytes rgba;
  std::vector<png_bytep> rgbaRows;
};

bool Read(png_structp png, png_infop info, ReadState &state, LibpngReading reading,
          const std::function<bool(uint32_t, uint32_t, std::vector<png_bytep> &)> &start) {
  Reading &input = state.input;
  std::vector<png_bytep> &rows = state.rows;
  png_set_read_fn(png, &input, ReadBytes);
  png_read_info(png, info);
  // Asked before png_read_update_info, which rewrites the info to describe the transformed rows.
  const bool transparency = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0 ||
                            png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (reading == LibpngReading::kAlpha && !transparency)
    return false;
  png_set_strip_16(png);
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  if (reading == LibpngReading::kBgr) {
    png_set_strip_alpha(png);
    png_set_bgr(png);
  }
  // The pass count can be ignored because png_read_image runs the passes itself.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const uint32_t width = png_get_image_width(png, info);
  const uint32_t height = png_get_image_height(png, info);
  const size_t pixelBytes = reading == LibpngReading::kBgr ? 3 : 4;
  // A 5-pixel kBgr row must be 15 bytes before `start` is called at all. png_read_image then
  // writes through `height` pointers, so a shorter list would be overrun.
  if (png_get_rowbytes(png, info) != size_t{width} * pixelBytes || !start(width, height, rows) ||
      rows.size() != height)
    return false;
  if (reading == LibpngReading::kBgr) {
    png_read_image(png, rows.data());
  } else {
    // Whole RGBA rows, then each pixel's alpha where the caller wants it.
    state.rgba.resize(size_t{width} * height * 4);
    for (uint32_t y = 0; y < height; ++y)
      state.rgbaRows.push_back(state.rgba.data() + size_t{y} * width * 4);
    png_read_image(png, state.rgbaRows.data());
    // Alpha is the fourth byte of a pixel, so x = 2 reads offset 11.
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        rows[y][x] = state.rgbaRows[y][4 * size_t{x} + 3];
  }
  // Reads on to the end of the file, so one cut short after its pixels still fails, though the
  // caller's rows are already filled.
  png_read_end(png, nullptr);
  return true;
}

} // namespace

Bytes WriteWithLibpng(const LibpngWriting &writing,
                      const std::function<const uint8_t *(uint32_t)> &row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
  png_infop info = png_create_info_struct(png);
  const std::unique_ptr<Bytes> out = std::make_unique<Bytes>();
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Bytes{};
  }
  Write(png, info, writing, row, *out);
  png_destroy_write_struct(&png, &info);
  return std::move(*out);
}

bool ReadWithLibpng(
    const uint8_t *data, size_t size, LibpngReading reading,
    const std::function<bool(uint32_t, uint32_t, std::vector<png_bytep> &)> &start) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
  png_infop info = png_create_info_struct(png);
  const std::unique_ptr<ReadState> state =
      std::make_unique<ReadState>(ReadState{Reading{data, size, 0}, {}, {}, {}});
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // A refusal returns normally with false and is cleaned up below; only libpng's errors take the
  // branch above.
  const bool read = Read(png, info, *state, reading, start);
  png_destroy_read_struct(&png, &info, nullptr);
  return read;
}
