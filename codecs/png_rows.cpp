#include "codecs/png_rows.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codecs/byte_order.h"
#include "codecs/png_format.h"

namespace {

int Channels(uint8_t colorType) {
  switch (colorType) {
  case kPngTruecolour:
    return 3;
  case kPngGreyscaleAlpha:
    return 2;
  case kPngTruecolourAlpha:
    return 4;
  default:
    return 1;
  }
}

uint8_t Paeth(uint8_t left, uint8_t above, uint8_t upperLeft) {
  const int toLeft = std::abs(above - upperLeft);
  const int toAbove = std::abs(left - upperLeft);
  const int toUpperLeft = std::abs(left + above - 2 * upperLeft);
  if (toLeft <= toAbove && toLeft <= toUpperLeft)
    return left;
  return toAbove <= toUpperLeft ? above : upperLeft;
}

#if defined(__SSE2__)
// Paeth a whole pixel at a time: its samples side by side as 16-bit lanes. Each pixel needs its
// left neighbour's result, so the pixels still go one by one, but with one branch-free chain a
// pixel instead of a branching one a sample: photos, whose choices no branch predictor guesses,
// decode in little more than half the time.
__m128i Choose(__m128i mask, __m128i ifSet, __m128i ifClear) {
  return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// What a pixel's Paeth choice needs of the row above, worked out before its left neighbour is
// known: the distance to the left neighbour, |above - upper left|, and above - upper left both
// ways.
struct PaethAbove {
  __m128i above;
  __m128i upperLeft;
  __m128i toLeft;
  __m128i aboveStep;
  __m128i aboveStepBack;
};

PaethAbove MakePaethAbove(__m128i above, __m128i upperLeft) {
  const __m128i aboveStep = _mm_sub_epi16(above, upperLeft);
  const __m128i aboveStepBack = _mm_sub_epi16(upperLeft, above);
  return PaethAbove{above, upperLeft, _mm_max_epi16(aboveStep, aboveStepBack), aboveStep,
                    aboveStepBack};
}

// The chain from the left neighbour to the prediction is kept short, since each pixel waits for
// the one before it: each distance is the larger of a difference and its negation, both taken
// from the left neighbour at once.
__m128i PaethLanes(__m128i left, const PaethAbove &row) {
  const __m128i leftStep = _mm_sub_epi16(left, row.upperLeft);
  const __m128i leftStepBack = _mm_sub_epi16(row.upperLeft, left);
  const __m128i toAbove = _mm_max_epi16(leftStep, leftStepBack);
  const __m128i toUpperLeft = _mm_max_epi16(_mm_add_epi16(leftStep, row.aboveStep),
                                            _mm_sub_epi16(row.aboveStepBack, leftStep));
  // The nearest wins; ties go to the left, then to the one above, as the scalar Paeth says.
  const __m128i aboveOrUpperLeft =
      Choose(_mm_cmpgt_epi16(toAbove, toUpperLeft), row.upperLeft, row.above);
  const __m128i leftLoses = _mm_cmpgt_epi16(row.toLeft, _mm_min_epi16(toAbove, toUpperLeft));
  return Choose(leftLoses, aboveOrUpperLeft, left);
}

// A pixel of 3 or 6 bytes is read as 4 or 8 when the row goes on that far: one load, not three.
template <int kStep> constexpr int kWideStep = kStep == 3 ? 4 : kStep == 6 ? 8 : kStep;

// Bytes to and from a register straight, never through memory written in pieces: a load of eight
// bytes that two smaller stores just wrote waits for both to reach the cache (store forwarding
// fails), and each pixel waits for that.
template <int kBytes> __m128i LoadBytes(const uint8_t *at) {
  if constexpr (kBytes == 8) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(at));
  } else if constexpr (kBytes == 6) {
    uint32_t low;
    uint16_t high;
    std::memcpy(&low, at, 4);
    std::memcpy(&high, at + 4, 2);
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(low)), _mm_cvtsi32_si128(high));
  } else {
    uint32_t value = 0;
    if constexpr (kBytes == 4) {
      std::memcpy(&value, at, 4);
    } else if constexpr (kBytes == 3) {
      uint16_t low;
      std::memcpy(&low, at, 2);
      value = low | uint32_t{at[2]} << 16;
    } else {
      uint16_t low;
      std::memcpy(&low, at, 2);
      value = low;
    }
    return _mm_cvtsi32_si128(static_cast<int>(value));
  }
}

template <int kBytes> void StoreBytes(uint8_t *at, __m128i bytes) {
  if constexpr (kBytes == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(at), bytes);
  } else {
    const uint32_t low = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
    if constexpr (kBytes >= 4)
      std::memcpy(at, &low, 4);
    else
      std::memcpy(at, &low, 2);
    if constexpr (kBytes == 6) {
      const uint16_t high = static_cast<uint16_t>(_mm_extract_epi16(bytes, 2));
      std::memcpy(at + 4, &high, 2);
    } else if constexpr (kBytes == 3) {
      at[2] = static_cast<uint8_t>(low >> 16);
    }
  }
}

template <int kStep> __m128i LoadPixel(const uint8_t *at, bool wide) {
  const __m128i bytes = wide ? LoadBytes<kWideStep<kStep>>(at) : LoadBytes<kStep>(at);
  return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
}

template <int kStep> void StorePixel(uint8_t *at, __m128i lanes, bool wide) {
  const __m128i bytes = _mm_packus_epi16(lanes, lanes);
  if (wide)
    StoreBytes<kWideStep<kStep>>(at, bytes);
  else
    StoreBytes<kStep>(at, bytes);
}

// Rows of whole pixels of 2 to 8 bytes. A pixel's bytes after its own that a wide store covers
// belong to the next pixel, whose filtered bytes were read before.
template <int kStep> void UnfilterPaeth(uint8_t *row, const uint8_t *previous, size_t bytes) {
  constexpr size_t kWide = kWideStep<kStep>;
  if (bytes < kStep)
    return;
  __m128i left = _mm_setzero_si128();
  __m128i upperLeft = left;
  __m128i filtered = LoadPixel<kStep>(row, kWide <= bytes);
  size_t i = 0;
  for (; i + kStep < bytes; i += kStep) {
    const __m128i above = LoadPixel<kStep>(previous + i, true);
    const __m128i next = LoadPixel<kStep>(row + i + kStep, i + kStep + kWide <= bytes);
    // Both lanes' high bytes are zero: a byte-wise add wraps each sample as the filter does.
    left = _mm_add_epi8(filtered, PaethLanes(left, MakePaethAbove(above, upperLeft)));
    StorePixel<kStep>(row + i, left, true);
    upperLeft = above;
    filtered = next;
  }
  const __m128i above = LoadPixel<kStep>(previous + i, false);
  left = _mm_add_epi8(filtered, PaethLanes(left, MakePaethAbove(above, upperLeft)));
  StorePixel<kStep>(row + i, left, false);
}
#endif

// One copy of the filter loops per pixel size, so that the left neighbour's distance is a
// constant. Sub, Up and Average run byte by byte: with pixels of 3 or 4 bytes the processor
// overlaps the samples' chains itself. `kVector` false keeps to the portable loops.
template <int kStep, bool kVector>
bool Unfilter(uint8_t filter, uint8_t *row, const uint8_t *previous, size_t bytes) {
  switch (filter) {
  case kPngFilterNone:
    return true;
  case kPngFilterSub:
    for (size_t i = kStep; i < bytes; ++i)
      row[i] = static_cast<uint8_t>(row[i] + row[i - kStep]);
    return true;
  case kPngFilterUp:
    for (size_t i = 0; i < bytes; ++i)
      row[i] = static_cast<uint8_t>(row[i] + previous[i]);
    return true;
  case kPngFilterAverage:
    for (size_t i = 0; i < kStep && i < bytes; ++i)
      row[i] = static_cast<uint8_t>(row[i] + (previous[i] >> 1));
    for (size_t i = kStep; i < bytes; ++i)
      row[i] = static_cast<uint8_t>(row[i] + ((row[i - kStep] + previous[i]) >> 1));
    return true;
  case kPngFilterPaeth:
#if defined(__SSE2__)
    // Samples of one byte each have no neighbours to share a pixel's lanes with.
    if constexpr (kVector && kStep > 1) {
      UnfilterPaeth<kStep>(row, previous, bytes);
      return true;
    }
#endif
    for (size_t i = 0; i < kStep && i < bytes; ++i)
      row[i] = static_cast<uint8_t>(row[i] + previous[i]);
    for (size_t i = kStep; i < bytes; ++i)
      row[i] =
          static_cast<uint8_t>(row[i] + Paeth(row[i - kStep], previous[i], previous[i - kStep]));
    return true;
  default:
    return false;
  }
}

// Direct colour: each pixel's red, green and blue samples at fixed byte offsets (the high byte of
// a 16-bit sample comes first).
template <int kPixelBytes, int kRed, int kGreen, int kBlue>
void DirectToBgr(const uint8_t *row, uint32_t width, uint8_t *bgr) {
  for (uint32_t x = 0; x < width; ++x, row += kPixelBytes, bgr += 3) {
    bgr[0] = row[kBlue];
    bgr[1] = row[kGreen];
    bgr[2] = row[kRed];
  }
}

// One sample of 1 to 8 bits a pixel, looked up in the colour table; samples are packed from the
// high bits of each byte.
template <int kBits>
void IndexedToBgr(const uint8_t *table, const uint8_t *row, uint32_t width, uint8_t *bgr) {
  constexpr int kPerByte = 8 / kBits;
  constexpr unsigned kMask = (1u << kBits) - 1;
  for (uint32_t x = 0; x < width; ++x, bgr += 3) {
    const unsigned shift = 8 - kBits - (x % kPerByte) * kBits;
    const uint8_t *colour = table + 3 * ((row[x / kPerByte] >> shift) & kMask);
    bgr[0] = colour[0];
    bgr[1] = colour[1];
    bgr[2] = colour[2];
  }
}

// An alpha channel's sample (its high byte at 16 bits) at a fixed offset in each pixel, written
// as the alpha block's three equal bytes.
template <int kPixelBytes, int kAlpha>
void AlphaChannelToBgr(const uint8_t *row, uint32_t width, uint8_t *bgr) {
  for (uint32_t x = 0; x < width; ++x, row += kPixelBytes, bgr += 3)
    std::memset(bgr, row[kAlpha], 3);
}

// Greyscale of 16 bits or truecolour: transparent where every sample equals the tRNS chunk's, at
// full depth, opaque elsewhere.
template <int kSamples, int kSampleBytes>
void KeyedAlphaToBgr(const uint16_t *key, const uint8_t *row, uint32_t width, uint8_t *bgr) {
  for (uint32_t x = 0; x < width; ++x, row += kSamples * kSampleBytes, bgr += 3) {
    bool matches = true;
    for (int s = 0; s < kSamples; ++s) {
      const uint8_t *sample = row + s * kSampleBytes;
      matches &= (kSampleBytes == 2 ? LoadBig16(sample) : sample[0]) == key[s];
    }
    std::memset(bgr, matches ? 0 : 0xFF, 3);
  }
}

// One sample of 1 to 8 bits a pixel, its alpha looked up.
template <int kBits>
void IndexedAlphaToBgr(const uint8_t *table, const uint8_t *row, uint32_t width, uint8_t *bgr) {
  constexpr int kPerByte = 8 / kBits;
  constexpr unsigned kMask = (1u << kBits) - 1;
  for (uint32_t x = 0; x < width; ++x, bgr += 3) {
    const unsigned shift = 8 - kBits - (x % kPerByte) * kBits;
    std::memset(bgr, table[(row[x / kPerByte] >> shift) & kMask], 3);
  }
}

} // namespace

uint64_t PngRowBytes(const PngHeader &header, uint32_t width) {
  const uint64_t bits = uint64_t{width} * Channels(header.colorType) * header.bitDepth;
  return (bits + 7) / 8;
}

int PngFilterStep(const PngHeader &header) {
  const int bits = Channels(header.colorType) * header.bitDepth;
  return bits < 8 ? 1 : bits / 8;
}

template <bool kVector>
bool UnfilterAnyStep(uint8_t filter, uint8_t *row, const uint8_t *previous, size_t rowBytes,
                     int step) {
  switch (step) {
  case 1:
    return Unfilter<1, kVector>(filter, row, previous, rowBytes);
  case 2:
    return Unfilter<2, kVector>(filter, row, previous, rowBytes);
  case 3:
    return Unfilter<3, kVector>(filter, row, previous, rowBytes);
  case 4:
    return Unfilter<4, kVector>(filter, row, previous, rowBytes);
  case 6:
    return Unfilter<6, kVector>(filter, row, previous, rowBytes);
  default:
    return Unfilter<8, kVector>(filter, row, previous, rowBytes);
  }
}

bool UnfilterPngRow(uint8_t filter, uint8_t *row, const uint8_t *previous, size_t rowBytes,
                    int step) {
  return UnfilterAnyStep<true>(filter, row, previous, rowBytes, step);
}

bool UnfilterPngRowPortably(uint8_t filter, uint8_t *row, const uint8_t *previous, size_t rowBytes,
                            int step) {
  return UnfilterAnyStep<false>(filter, row, previous, rowBytes, step);
}

void MakePngColourTable(const PngChunks &chunks, uint8_t tableBgr[256 * 3]) {
  const PngHeader &header = chunks.header;
  if (header.colorType == kPngIndexedColour) {
    std::memcpy(tableBgr, chunks.paletteBgr, 256 * 3);
    return;
  }
  std::memset(tableBgr, 0, 256 * 3);
  if (header.colorType != kPngGreyscale || header.bitDepth > 8)
    return;
  const unsigned levels = 1u << header.bitDepth;
  for (unsigned i = 0; i < levels; ++i) {
    const uint8_t gray = static_cast<uint8_t>(i * 255 / (levels - 1));
    std::memset(tableBgr + 3 * i, gray, 3);
  }
}

void PngRowToBgr(const PngHeader &header, const uint8_t *tableBgr, const uint8_t *row,
                 uint32_t width, uint8_t *bgr) {
  const bool wide = header.bitDepth == 16;
  switch (header.colorType) {
  case kPngTruecolour:
    return wide ? DirectToBgr<6, 0, 2, 4>(row, width, bgr)
                : DirectToBgr<3, 0, 1, 2>(row, width, bgr);
  case kPngTruecolourAlpha:
    return wide ? DirectToBgr<8, 0, 2, 4>(row, width, bgr)
                : DirectToBgr<4, 0, 1, 2>(row, width, bgr);
  case kPngGreyscaleAlpha:
    return wide ? DirectToBgr<4, 0, 0, 0>(row, width, bgr)
                : DirectToBgr<2, 0, 0, 0>(row, width, bgr);
  default:
    break;
  }
  switch (header.bitDepth) {
  case 16:
    return DirectToBgr<2, 0, 0, 0>(row, width, bgr);
  case 8:
    return IndexedToBgr<8>(tableBgr, row, width, bgr);
  case 4:
    return IndexedToBgr<4>(tableBgr, row, width, bgr);
  case 2:
    return IndexedToBgr<2>(tableBgr, row, width, bgr);
  default:
    return IndexedToBgr<1>(tableBgr, row, width, bgr);
  }
}

bool PngHasAlpha(const PngChunks &chunks) {
  const uint8_t type = chunks.header.colorType;
  return type == kPngGreyscaleAlpha || type == kPngTruecolourAlpha || chunks.transparency.present;
}

void MakePngAlphaTable(const PngChunks &chunks, uint8_t alpha[256]) {
  const PngHeader &header = chunks.header;
  if (header.colorType == kPngIndexedColour) {
    std::memcpy(alpha, chunks.transparency.paletteAlpha, 256);
    return;
  }
  std::memset(alpha, 0xFF, 256);
  if (header.colorType == kPngGreyscale && header.bitDepth <= 8 && chunks.transparency.present)
    alpha[chunks.transparency.transparentSample[0]] = 0;
}

void PngRowToAlpha(const PngChunks &chunks, const uint8_t *alphaTable, const uint8_t *row,
                   uint32_t width, uint8_t *alphaBgr) {
  const PngHeader &header = chunks.header;
  const uint16_t *key = chunks.transparency.transparentSample;
  const bool wide = header.bitDepth == 16;
  switch (header.colorType) {
  case kPngTruecolourAlpha:
    return wide ? AlphaChannelToBgr<8, 6>(row, width, alphaBgr)
                : AlphaChannelToBgr<4, 3>(row, width, alphaBgr);
  case kPngGreyscaleAlpha:
    return wide ? AlphaChannelToBgr<4, 2>(row, width, alphaBgr)
                : AlphaChannelToBgr<2, 1>(row, width, alphaBgr);
  case kPngTruecolour:
    return wide ? KeyedAlphaToBgr<3, 2>(key, row, width, alphaBgr)
                : KeyedAlphaToBgr<3, 1>(key, row, width, alphaBgr);
  default:
    break;
  }
  switch (header.bitDepth) {
  case 16:
    return KeyedAlphaToBgr<1, 2>(key, row, width, alphaBgr);
  case 8:
    return IndexedAlphaToBgr<8>(alphaTable, row, width, alphaBgr);
  case 4:
    return IndexedAlphaToBgr<4>(alphaTable, row, width, alphaBgr);
  case 2:
    return IndexedAlphaToBgr<2>(alphaTable, row, width, alphaBgr);
  default:
    return IndexedAlphaToBgr<1>(alphaTable, row, width, alphaBgr);
  }
}
