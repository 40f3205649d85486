// Resampling an image with transparency: its colour block and its alpha block (as
// image/alpha/premultiply.h describes them) into a result of the same two kinds.
//
// The model, per result pixel:
//   1. premultiply: each source colour channel c of alpha a becomes (c × a + 127) / 255, c × a /
//      255 rounded to the nearest;
//   2. resample: the premultiplied colour block and the alpha block each go through ResampleDib,
//      the very kernels (averaging or interpolation, truncating) of the opaque path; the alpha
//      block's three equal bytes stay equal;
//   3. unpremultiply: a result channel p of result alpha a becomes (p × 255 + a / 2) / a, p × 255 /
//      a rounded half up; where a is 0 the colour is 0, 0, 0.
// So a wholly transparent area comes out as colour 0, 0, 0 with alpha 0; an area whose every
// contributing source pixel is opaque comes out byte for byte as ResampleDib gives the colour
// alone (premultiplying by 255 and dividing by it change nothing); and the colour hidden under
// transparent pixels adds nothing to their neighbours, so soft edges keep their own colour with
// no dark or light fringe. Equal sizes copy both blocks exactly, as the colour model copies, the
// colour under transparent pixels included: the premultiplied round trip would only lose the low
// bits of faint pixels' colour.
#pragma once

#include <cstdint>

#include "image/resample_dib.h"
#include "platform/win32.h"

// The result's colour block, its alpha block in *resultAlpha. The source colour block is
// premultiplied in place (unless the sizes are equal) and so no longer holds straight colour on
// return; the source alpha block is not changed. Null in both after ResampleDib's "Clipboard
// error" report, with nothing left allocated.
HGLOBAL ResampleDibWithAlpha(HGLOBAL colour, HGLOBAL alpha, int32_t srcW, int32_t srcH,
                             int32_t dstW, int32_t dstH, HGLOBAL *resultAlpha);

// The same with the resampler's loops of a given level, which the processor must offer.
HGLOBAL ResampleDibWithAlphaAt(VectorLevel level, HGLOBAL colour, HGLOBAL alpha, int32_t srcW,
                               int32_t srcH, int32_t dstW, int32_t dstH, HGLOBAL *resultAlpha);
