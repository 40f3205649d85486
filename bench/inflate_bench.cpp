// Times the program's streaming inflater alone beside libdeflate's whole-buffer
// libdeflate_zlib_decompress and zlib's inflate, on the same zlib streams: the image data of the
// PNG benchmark's pictures and of pictures the program's own encoder wrote (their IDAT chunks'
// data, in those chunks as pieces) and streams zlib
// writes at every level and strategy from photo-like, screenshot-like and text-like bytes. Ours
// inflates as the PNG decoder does, kPngBatchBytes at a time into its window; the peers inflate
// into one buffer of the whole output. Each figure is the median of several runs, the three taken
// in turn; every output is compared with the bytes that went in.
//
//   inflate_bench [RUNS] [NAME-PART]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "bench/png_pictures.h"
#include "codecs/encode_png.h"
#include "codecs/inflate_stream.h"
#include "codecs/png_row_batches.h"
#include "image/dib.h"
#include "tests/libpng/libpng_reference.h"

namespace {

// One benchmark input: the zlib stream, the bytes it must inflate to, and the same stream cut into
// pieces for our inflater. The pieces point into zlib rather than holding copies, so zlib must
// keep its buffer once SplitInto has run; a copied Stream would still point into the buffer of the
// one it was copied from.
struct Stream {
  std::string name;
  Bytes raw;
  Bytes zlib;
  std::vector<ByteSpan> pieces;
};

// Each byte is widened to 32 unsigned bits before its shift, so a first byte of 128 or more does
// not run into the sign bit of an int. The bytes 00 00 20 00 give 8192.
uint32_t BigEndian32(const uint8_t *p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A PNG file's image data: its IDAT chunks' data in one stream, and where each chunk's was.
Bytes ImageData(const Bytes &file, std::vector<size_t> &chunkBytes) {
  Bytes data;
  // The walk starts after the 8-byte PNG signature. A chunk takes 12 bytes besides its data: 4 of
  // length, 4 of type and 4 of CRC. A first chunk with 13 bytes of data thus puts the next one at
  // 8 + 12 + 13 = 33.
  for (size_t at = 8; at + 12 <= file.size();) {
    const size_t length = BigEndian32(file.data() + at);
    if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0) {
      data.insert(data.end(), file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
      // Noted in file order, the order in which the data is appended, so that SplitInto can find
      // the chunk borders again in the joined stream.
      chunkBytes.push_back(length);
    }
    at += 12 + length;
  }
  return data;
}

Bytes Deflate(const Bytes &raw, int level, int strategy) {
  z_stream z{};
  // 15 window bits ask for the 32 KB window and the zlib header and checksum; a negative count
  // would give raw deflate data, which the zlib decoders used here do not take.
  deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy);
  // deflateBound has to come after deflateInit2, since the bound depends on the settings. With
  // that much room a single Z_FINISH call writes the whole stream.
  Bytes out(deflateBound(&z, uLong(raw.size())) + 16);
  z.next_in = const_cast<Bytef *>(raw.data());
  z.avail_in = uInt(raw.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Lays the pieces back to back over stream.zlib without copying, so the stream must already be in
// its final place and the sizes must add up to no more than its length.
void SplitInto(Stream &stream, const std::vector<size_t> &pieceBytes) {
  size_t at = 0;
  for (size_t bytes : pieceBytes) {
    stream.pieces.push_back(ByteSpan{stream.zlib.data() + at, bytes});
    at += bytes;
  }
}

// The last piece takes what is left: 20000 bytes in pieces of 8192 give 8192, 8192 and 3616. A
// total of zero gives no pieces; a piece size of zero would never end the loop.
std::vector<size_t> EvenPieces(size_t total, size_t each) {
  std::vector<size_t> pieces;
  for (size_t at = 0; at < total; at += each)
    pieces.push_back(std::min(each, total - at));
  return pieces;
}

Stream PictureStream(const BenchPicture &picture, const Bytes &file) {
  Stream stream{picture.name, {}, {}, {}};
  std::vector<size_t> chunkBytes;
  stream.zlib = ImageData(file, chunkBytes);
  SplitInto(stream, chunkBytes);
  // The filtered rows are what the stream holds: zlib's inflate tells them.
  Bytes raw(size_t(picture.width) * size_t(picture.height) * 8 + size_t(picture.height));
  // uncompress reads this as the room available and overwrites it with the bytes made, hence the
  // resize after it. The room is for 8 bytes a pixel, the widest PNG form, and a filter byte per
  // row; 8-bit RGB at 1920 x 1080 fills only 1080 x 5761 = 6221880 of it.
  uLongf rawBytes = uLongf(raw.size());
  uncompress(raw.data(), &rawBytes, stream.zlib.data(), uLong(stream.zlib.size()));
  raw.resize(rawBytes);
  stream.raw = std::move(raw);
  return stream;
}

// The picture as the program's own encoder writes it, from a block's bottom-up blue-green-red
// rows.
Bytes GlimvarFile(const BenchPicture &picture) {
  const Bytes rgb = PicturePixels(picture);
  const size_t stride = size_t(DibStride(picture.width));
  // Starts out all zero, so padding at the end of a row, which the loop below never writes, has a
  // fixed value.
  Bytes rows(stride * size_t(picture.height));
  // Row y lands at height - 1 - y, so in a picture 1080 high the top row becomes row 1079; taking
  // colour 2 - c swaps red and blue and leaves green in place.
  for (int32_t y = 0; y < picture.height; ++y)
    for (int32_t x = 0; x < picture.width; ++x)
      for (int c = 0; c < 3; ++c)
        rows[size_t(picture.height - 1 - y) * stride + size_t(x) * 3 + size_t(c)] =
            rgb[(size_t(y) * size_t(picture.width) + size_t(x)) * 3 + size_t(2 - c)];
  return EncodePngFromDib(rows.data(), picture.width, picture.height);
}

Bytes Text(size_t size) {
  // A fixed seed, and a plain remainder instead of a library distribution, whose results may
  // differ between standard libraries, so the text is the same on each run.
  std::mt19937 random(5);
  const char *words[] = {"the ", "quick ",     "brown ", "fox ",    "jumps ", "over ",   "lazy ",
                         "dog ", "clipboard ", "image ", "resize ", "pixel ", "window ", "\n"};
  Bytes text;
  while (text.size() < size) {
    const char *word = words[random() % std::size(words)];
    text.insert(text.end(), word, word + std::strlen(word));
  }
  // The last word may run past the size asked for; the excess is cut off.
  text.resize(size);
  return text;
}

Stream ZlibStream(const std::string &name, const Bytes &raw, int level, int strategy) {
  Stream stream{name, raw, Deflate(raw, level, strategy), {}};
  // Split only once the compressed bytes sit in the stream, because the pieces point at them.
  SplitInto(stream, EvenPieces(stream.zlib.size(), 8192));
  return stream;
}

std::vector<Stream> Streams(const std::string &only) {
  const BenchPicture pictures[] = {
      {"png 1920x1080 screenshot RGB", 1920, 1080, PictureContent::kScreenshot, PictureForm::kRgb,
       1},
      {"png 1920x1080 screenshot RGB z6", 1920, 1080, PictureContent::kScreenshot,
       PictureForm::kRgb, 6},
      {"png 1920x1080 photo palette", 1920, 1080, PictureContent::kPhoto, PictureForm::kPalette, 1},
      {"png 1920x1080 photo RGB16 Paeth", 1920, 1080, PictureContent::kPhoto, PictureForm::kRgb16,
       1, PNG_FILTER_PAETH},
      {"png 3840x2160 screenshot RGB", 3840, 2160, PictureContent::kScreenshot, PictureForm::kRgb,
       1},
      {"png 3840x2160 photo RGB", 3840, 2160, PictureContent::kPhoto, PictureForm::kRgb, 1},
      {"png 3840x2160 photo RGBA", 3840, 2160, PictureContent::kPhoto, PictureForm::kRgba, 1},
      {"png 3840x2160 photo RGB Paeth", 3840, 2160, PictureContent::kPhoto, PictureForm::kRgb, 1,
       0x80},
  };
  // These go through GlimvarFile, which hands the encoder just rows and dimensions, so the zero
  // level here does not reach it.
  const BenchPicture ours[] = {
      {"glimvar 1920x1080 screenshot", 1920, 1080, PictureContent::kScreenshot, PictureForm::kRgb,
       0},
      {"glimvar 3840x2160 photo", 3840, 2160, PictureContent::kPhoto, PictureForm::kRgb, 0},
  };
  std::vector<Stream> streams;
  for (const BenchPicture &picture : pictures)
    if (picture.name.find(only) != std::string::npos)
      streams.push_back(PictureStream(picture, PictureFile(picture)));
  for (const BenchPicture &picture : ours)
    if (picture.name.find(only) != std::string::npos)
      streams.push_back(PictureStream(picture, GlimvarFile(picture)));
  const BenchPicture photo{"", 1920, 1080, PictureContent::kPhoto, PictureForm::kRgb, 1};
  const BenchPicture screenshot{"", 1920, 1080, PictureContent::kScreenshot, PictureForm::kRgb, 1};
  const Bytes photoBytes = PicturePixels(photo);
  const Bytes screenshotBytes = PicturePixels(screenshot);
  const Bytes textBytes = Text(4 << 20);
  // The entries refer to the byte buffers above instead of copying them; ZlibStream makes the
  // copy, and only for a setting whose name matches.
  const struct {
    const char *name;
    const Bytes &raw;
    int level;
    int strategy;
  } settings[] = {
      {"zlib photo level 0", photoBytes, 0, Z_DEFAULT_STRATEGY},
      {"zlib photo level 1", photoBytes, 1, Z_DEFAULT_STRATEGY},
      {"zlib photo level 6", photoBytes, 6, Z_DEFAULT_STRATEGY},
      {"zlib photo level 9", photoBytes, 9, Z_DEFAULT_STRATEGY},
      {"zlib photo filtered", photoBytes, 6, Z_FILTERED},
      {"zlib photo huffman only", photoBytes, 6, Z_HUFFMAN_ONLY},
      {"zlib photo RLE", photoBytes, 6, Z_RLE},
      {"zlib photo fixed", photoBytes, 6, Z_FIXED},
      {"zlib screenshot level 1", screenshotBytes, 1, Z_DEFAULT_STRATEGY},
      {"zlib screenshot level 6", screenshotBytes, 6, Z_DEFAULT_STRATEGY},
      {"zlib screenshot level 9", screenshotBytes, 9, Z_DEFAULT_STRATEGY},
      {"zlib screenshot RLE", screenshotBytes, 6, Z_RLE},
      {"zlib screenshot fixed", screenshotBytes, 6, Z_FIXED},
      {"zlib text level 1", textBytes, 1, Z_DEFAULT_STRATEGY},
      {"zlib text level 6", textBytes, 6, Z_DEFAULT_STRATEGY},
      {"zlib text level 9", textBytes, 9, Z_DEFAULT_STRATEGY},
  };
  for (const auto &setting : settings)
    if (std::string(setting.name).find(only) != std::string::npos)
      streams.push_back(ZlibStream(setting.name, setting.raw, setting.level, setting.strategy));
  return streams;
}

// The stream inflated as the PNG decoder inflates it: a batch at a time, each batch's bytes then
// consumed; `out`, when given, gets every byte.
bool InflateOurs(const Stream &stream, InflateStream &state, Bytes &window, Bytes *out) {
  // Built anew on each call, so repeated runs over one stream all begin at its first piece. The
  // state and the window come from the caller, which keeps their allocation out of the timing.
  MemoryPieces memory{stream.pieces.data(), stream.pieces.size(), 0, 0};
  if (!StartInflate(state, MemoryPiecesSource(memory), window.data(), window.size()))
    return false;
  while (!InflateEnded(state)) {
    if (!InflateAtLeast(state, kPngBatchBytes))
      return false;
    // Timed runs pass null and so measure inflating without this copy. The batch that reaches the
    // end of the stream is still copied, as the loop tests for the end only afterwards.
    if (out != nullptr)
      out->insert(out->end(), window.data() + state.start, window.data() + state.end);
    // Marks the batch as consumed; otherwise its bytes would still lie between start and end and
    // be appended again with the next one.
    state.start = state.end;
  }
  return true;
}

// Given a place for the length, libdeflate also reports success when the output is shorter than
// the buffer, so the length is compared as well.
bool InflateLibdeflate(const Stream &stream, libdeflate_decompressor *decompressor, Bytes &out) {
  size_t made = 0;
  return libdeflate_zlib_decompress(decompressor, stream.zlib.data(), stream.zlib.size(),
                                    out.data(), out.size(), &made) == LIBDEFLATE_SUCCESS &&
         made == stream.raw.size();
}

bool InflateZlib(const Stream &stream, Bytes &out) {
  // Room on the way in, bytes made on the way out. uncompress sets up and frees its own inflate
  // state on each call, so zlib's time includes that, while the libdeflate decompressor is reused.
  uLongf made = uLongf(out.size());
  return uncompress(out.data(), &made, stream.zlib.data(), uLong(stream.zlib.size())) == Z_OK &&
         made == stream.raw.size();
}

double Milliseconds(const std::function<bool()> &work, bool &ok) {
  const auto start = std::chrono::steady_clock::now();
  // The work stands first so that it runs even after an earlier failure; with the operands
  // swapped, a false ok would skip it and time nothing. Once false, ok stays false.
  ok = work() && ok;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Sorts its own copy, leaving the caller's order alone. Nine values give the fifth smallest; an
// even count gives the upper of the middle two, the third of four. The list must not be empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  // atoi gives 0 for text that is not a number; raising it to 1 ensures that Median has a value to
  // pick.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const std::string only = argc > 2 ? argv[2] : "";
  const std::vector<Stream> streams = Streams(only);
  auto state = std::make_unique<InflateStream>();
  // Holds one batch beside the history and the slack. InflateOurs asks for kPngBatchBytes at a
  // time, so the two must change together.
  Bytes window(kInflateHistoryBytes + kPngBatchBytes + kInflateSlackBytes);
  libdeflate_decompressor *decompressor = libdeflate_alloc_decompressor();
  std::printf("Inflating zlib streams, medians of %d runs (ms); ratio: glimvar / libdeflate\n",
              runs);
  std::printf("%-34s %8s %8s %10s %8s %8s %6s\n", "stream", "in MB", "out MB", "libdeflate", "zlib",
              "glimvar", "ratio");
  std::vector<double> ratios;
  for (const Stream &stream : streams) {
    Bytes ours;
    Bytes peer(stream.raw.size());
    // An untimed pass checks the bytes first, so neither the comparison nor the growth of ours
    // counts in the figures, and no time is printed for a stream that came out wrong.
    if (!InflateOurs(stream, *state, window, &ours) || ours != stream.raw ||
        !InflateLibdeflate(stream, decompressor, peer) || peer != stream.raw) {
      std::fprintf(stderr, "%s: not inflated to the bytes that went in\n", stream.name.c_str());
      return 1;
    }
    std::vector<double> times[3];
    bool ok = true;
    // Taking the three in turn within each run spreads a change in the machine's speed over all of
    // them instead of charging it to one.
    for (int run = 0; run < runs; ++run) {
      times[0].push_back(
          Milliseconds([&] { return InflateLibdeflate(stream, decompressor, peer); }, ok));
      times[1].push_back(Milliseconds([&] { return InflateZlib(stream, peer); }, ok));
      times[2].push_back(
          Milliseconds([&] { return InflateOurs(stream, *state, window, nullptr); }, ok));
    }
    if (!ok) {
      std::fprintf(stderr, "%s: a timed run failed\n", stream.name.c_str());
      return 1;
    }
    const double libdeflate = Median(times[0]);
    const double glimvar = Median(times[2]);
    // Below 1 ours is the faster: 12 ms against libdeflate's 10 gives 1.20.
    ratios.push_back(glimvar / libdeflate);
    std::printf("%-34s %8.2f %8.2f %10.2f %8.2f %8.2f %6.2f\n", stream.name.c_str(),
                stream.zlib.size() / 1e6, stream.raw.size() / 1e6, libdeflate, Median(times[1]),
                glimvar, glimvar / libdeflate);
  }
  // A name part that matches no stream leaves no ratios, and Median cannot take an empty list.
  if (!ratios.empty())
    std::printf("median ratio %.2f\n", Median(ratios));
  libdeflate_free_decompressor(decompressor);
  return 0;
}
