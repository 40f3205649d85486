/*
 * Builds the expected bytes in plain integer arithmetic, spreading each alpha over three equal
 * channels so that ReferenceResample can take it like colour.
 */
#include "reference_alpha_resample.h"

#include <algorithm>
#include <cstddef>

#include "reference_resample.h"

uint8_t ReferencePremultiply(int c, int a) {
  // floor(c × a / 255 + 1/2)
  return static_cast<uint8_t>((2 * c * a + 255) / 510);
}

// The cap has to come before the cast: p = 101 with a = 100 gives 258, which a byte would wrap to
// 2.
uint8_t ReferenceUnpremultiply(int p, int a) {
  // floor(p × 255 / a + 1/2)
  return static_cast<uint8_t>(std::min(255, (510 * p + a) / (2 * a)));
}

ColourAndAlpha ReferenceResampleWithAlpha(const ColourAndAlpha &source, int32_t srcW, int32_t srcH,
                                          int32_t dstW, int32_t dstH) {
  // Going through the steps would change colours even here: 200 at alpha 100 premultiplies to 78
  // and comes back as 199.
  if (srcW == dstW && srcH == dstH)
    return source;
  const size_t pixels = static_cast<size_t>(srcW) * static_cast<size_t>(srcH);
  std::vector<uint8_t> premultiplied(3 * pixels), alphaBytes(3 * pixels);
  for (size_t i = 0; i < pixels; ++i)
    for (size_t k = 0; k < 3; ++k) {
      premultiplied[3 * i + k] =
          ReferencePremultiply(source.colour.at(3 * i + k), source.alpha.at(i));
      alphaBytes[3 * i + k] = source.alpha[i];
    }
  const std::vector<uint8_t> colour = ReferenceResample(premultiplied, srcW, srcH, dstW, dstH);
  const std::vector<uint8_t> alpha = ReferenceResample(alphaBytes, srcW, srcH, dstW, dstH);
  ColourAndAlpha target;
  const size_t targetPixels = static_cast<size_t>(dstW) * static_cast<size_t>(dstH);
  for (size_t i = 0; i < targetPixels; ++i) {
    const int a = alpha[3 * i];
    target.alpha.push_back(static_cast<uint8_t>(a));
    // Alpha 0 must skip the division, whose divisor 2 × a would be 0.
    for (size_t k = 0; k < 3; ++k)
      target.colour.push_back(a == 0 ? 0 : ReferenceUnpremultiply(colour[3 * i + k], a));
  }
  return target;
}
