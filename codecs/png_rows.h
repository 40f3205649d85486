// The row layer of a PNG image: undoing a row's filter, and turning a row of any colour type and
// bit depth into blue-green-red pixels and into their alpha.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/png_chunks.h"

// Bytes of one row of `width` pixels, without the filter byte in front of it.
uint64_t PngRowBytes(const PngHeader &header, uint32_t width);

// Bytes between a byte and the one the filters take as its left neighbour: one whole pixel,
// at least one byte.
int PngFilterStep(const PngHeader &header);

// Undoes a row's filter in place; `previous` is the row above, already unfiltered (zeros above a
// picture's or a pass's first row). False for a filter type that does not exist.
bool UnfilterPngRow(uint8_t filter, uint8_t *row, const uint8_t *previous, size_t rowBytes,
                    int step);

// The same by the portable loops alone, which processors without SSE2 run (UnfilterPngRow runs
// Paeth's vector loop there is one): the tests check them as they check the vector ones.
bool UnfilterPngRowPortably(uint8_t filter, uint8_t *row, const uint8_t *previous, size_t rowBytes,
                            int step);

// The colour each one-sample value stands for, as blue, green, red: the palette of a palette
// image, the gray levels of a gray image of at most 8 bits (1, 2 and 4 bits scaled to 0..255 as
// 0x55 and 0x11 multiples do). Unused by other kinds.
void MakePngColourTable(const PngChunks &chunks, uint8_t tableBgr[256 * 3]);

// `width` pixels of an unfiltered row as blue, green, red bytes. Alpha is left out (each pixel
// keeps its colour) and 16-bit samples keep their high byte.
void PngRowToBgr(const PngHeader &header, const uint8_t *tableBgr, const uint8_t *row,
                 uint32_t width, uint8_t *bgr);

// Whether the picture has transparency: an alpha channel or a tRNS chunk.
bool PngHasAlpha(const PngChunks &chunks);

// The alpha each one-sample value stands for: a palette's tRNS alphas (entries past them opaque),
// or for greyscale of at most 8 bits 0 at the tRNS value and 255 elsewhere.
void MakePngAlphaTable(const PngChunks &chunks, uint8_t alpha[256]);

// `width` pixels of an unfiltered row as their alpha (0 transparent, 255 opaque), each written
// three times as an alpha block's blue, green and red. A 16-bit alpha keeps its high byte; a tRNS
// colour is compared with the samples at full depth.
void PngRowToAlpha(const PngChunks &chunks, const uint8_t *alphaTable, const uint8_t *row,
                   uint32_t width, uint8_t *alphaBgr);
