/*
 * Resizes colour and alpha as two images kept in step: colour is weighted by alpha first, both go
 * through the same resampler at the same level, and the resized alpha then divides the weighting
 * out of the resized colour. Blocks are locked here only while their pixels are converted.
 */
#include "image/alpha/resample_with_alpha.h"

#include "image/alpha/premultiply.h"
#include "image/dib.h"

HGLOBAL ResampleDibWithAlpha(HGLOBAL colour, HGLOBAL alpha, int32_t srcW, int32_t srcH,
                             int32_t dstW, int32_t dstH, HGLOBAL *resultAlpha) {
  return ResampleDibWithAlphaAt(ProcessorVectorLevel(), colour, alpha, srcW, srcH, dstW, dstH,
                                resultAlpha);
}

HGLOBAL ResampleDibWithAlphaAt(VectorLevel level, HGLOBAL colour, HGLOBAL alpha, int32_t srcW,
                               int32_t srcH, int32_t dstW, int32_t dstH, HGLOBAL *resultAlpha) {
  *resultAlpha = nullptr;
  const bool copy = srcW == dstW && srcH == dstH;
  if (!copy) {
    PremultiplyRows(DibPixels(GlobalLock(colour)), DibPixels(GlobalLock(alpha)), srcW, srcH);
    GlobalUnlock(alpha);
    GlobalUnlock(colour);
  }
  HGLOBAL resultColour = ResampleDibAt(level, colour, srcW, srcH, dstW, dstH);
  if (resultColour == nullptr)
    return nullptr;
  HGLOBAL resultOpacity = ResampleDibAt(level, alpha, srcW, srcH, dstW, dstH);
  if (resultOpacity == nullptr) {
    // The caller gets both blocks or neither, so the finished colour is released here.
    GlobalFree(resultColour);
    return nullptr;
  }
  if (!copy) {
    // Divides by the resized alpha, so it has to wait for both resamplings.
    UnpremultiplyRows(DibPixels(GlobalLock(resultColour)), DibPixels(GlobalLock(resultOpacity)),
                      dstW, dstH);
    GlobalUnlock(resultOpacity);
    GlobalUnlock(resultColour);
  }
  *resultAlpha = resultOpacity;
  return resultColour;
}
