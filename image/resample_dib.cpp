#include "image/resample_dib.h"

#include "command/report_error.h"
#include "image/average_blocks.h"
#include "image/dib.h"
#include "image/interpolate_bilinear.h"

HGLOBAL ResampleDib(HGLOBAL source, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH) {
  HGLOBAL result = AllocateDib(dstW, dstH);
  if (result == nullptr) {
    ReportError("Clipboard error");
    return nullptr;
  }

  // Result first, source second; the source is let go first.
  const TargetRows target{DibPixels(GlobalLock(result)), dstW, dstH, DibStride(dstW)};
  const SourceRows from{DibPixels(GlobalLock(source)), srcW, srcH, DibStride(srcW)};
  if (dstW > srcW || dstH > srcH)
    InterpolateBilinear(from, target);
  else
    AverageBlocks(from, target);
  GlobalUnlock(source);
  GlobalUnlock(result);
  return result;
}
