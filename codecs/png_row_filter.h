// The encoder's side of PNG's row filters for 8-bit RGB and RGBA rows: which filter to take for a
// row, and the row so filtered. `pixelBytes` (3 or 4) is the distance to a sample's left neighbour.
#pragma once

#include <cstddef>
#include <cstdint>

// The filter (1 Sub, 2 Up, 3 Average, 4 Paeth) whose bytes come nearest zero as signed numbers,
// the smallest sum of magnitudes, which is what deflates smallest; the first such in that order
// when several are. `rgb` and `above` are rows of `bytes` samples; `above` is null for the top row,
// which takes Sub.
uint8_t ChoosePngRowFilter(const uint8_t *rgb, const uint8_t *above, size_t bytes,
                           size_t pixelBytes);

// The row's samples less the filter's prediction, into `out`; `above` as above.
void FilterPngRow(uint8_t filter, const uint8_t *rgb, const uint8_t *above, size_t bytes,
                  size_t pixelBytes, uint8_t *out);
