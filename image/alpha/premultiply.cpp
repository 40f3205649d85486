/*
 * Converts pixel rows between straight and premultiplied colour in place, and frees an alpha block
 * that carries no transparency. Both conversions step through colour and alpha together, three
 * bytes a pixel, and write only to colour. Premultiplying divides by the constant 255; the way
 * back divides by a varying alpha, hence the table of reciprocals built at compile time.
 */
#include "image/alpha/premultiply.h"

#include <array>
#include <cstddef>

#include "image/dib.h"

namespace {

// The division by a pixel's alpha as a multiplication: n / a == (n × kReciprocal[a]) >> 32 for
// every n below 2^16 and a from 1 to 255. With ceil(2^32 / a) the quotient exceeds n / a by less
// than n / 2^32 < 2^-16, while n / a stays at least 1 / a > 2^-16 below the next whole number.
constexpr std::array<uint64_t, 256> MakeReciprocals() {
  std::array<uint64_t, 256> reciprocals{};
  // Starts at 1, as 0 has no reciprocal; entry 1 is 2^32, which needs more than 32 bits.
  for (uint64_t a = 1; a < 256; ++a)
    reciprocals[a] = ((uint64_t{1} << 32) + a - 1) / a;
  return reciprocals;
}
constexpr std::array<uint64_t, 256> kReciprocal = MakeReciprocals();

uint8_t Premultiplied(unsigned c, unsigned a) {
  return static_cast<uint8_t>((c * a + 127) / 255);
}

uint8_t Unpremultiplied(unsigned p, unsigned a) {
  // At most 255 × 255 + 127 = 65152, within the table's 2^16 bound. For p = 100 and a = 200, n is
  // 25600 and the quotient 128 (127.5 rounded up).
  const uint64_t n = p * 255 + a / 2;
  const uint64_t c = (n * kReciprocal[a]) >> 32;
  // A p above a can exceed a byte: p = 3 with a = 2 gives 383, stored as 255.
  return static_cast<uint8_t>(c > 255 ? 255 : c);
}

} // namespace

void PremultiplyRows(uint8_t *colour, const uint8_t *alpha, int32_t width, int32_t height) {
  const size_t stride = static_cast<size_t>(DibStride(width));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t *c = colour + static_cast<size_t>(y) * stride;
    const uint8_t *a = alpha + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x, c += 3, a += 3) {
      const unsigned opacity = a[0];
      // Only a shortcut: (c × 255 + 127) / 255 is c again.
      if (opacity == 255)
        continue;
      c[0] = Premultiplied(c[0], opacity);
      c[1] = Premultiplied(c[1], opacity);
      c[2] = Premultiplied(c[2], opacity);
    }
  }
}

void UnpremultiplyRows(uint8_t *colour, const uint8_t *alpha, int32_t width, int32_t height) {
  const size_t stride = static_cast<size_t>(DibStride(width));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t *c = colour + static_cast<size_t>(y) * stride;
    const uint8_t *a = alpha + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x, c += 3, a += 3) {
      const unsigned opacity = a[0];
      if (opacity == 255)
        continue;
      if (opacity == 0) {
        c[0] = c[1] = c[2] = 0;
        continue;
      }
      c[0] = Unpremultiplied(c[0], opacity);
      c[1] = Unpremultiplied(c[1], opacity);
      c[2] = Unpremultiplied(c[2], opacity);
    }
  }
}

bool AlphaRowsOpaque(const uint8_t *alpha, int32_t width, int32_t height) {
  const size_t stride = static_cast<size_t>(DibStride(width));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t *a = alpha + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x)
      if (a[3 * static_cast<size_t>(x)] != 255)
        return false;
  }
  return true;
}

void DropOpaqueAlpha(HGLOBAL *alpha, int32_t width, int32_t height) {
  if (*alpha == nullptr)
    return;
  const bool opaque = AlphaRowsOpaque(DibPixels(GlobalLock(*alpha)), width, height);
  // Unlocked before the free below, since GlobalFree expects a block that is not locked.
  GlobalUnlock(*alpha);
  if (opaque) {
    GlobalFree(*alpha);
    *alpha = nullptr;
  }
}
