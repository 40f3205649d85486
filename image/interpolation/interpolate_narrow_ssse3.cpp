#include "image/interpolation/interpolate_narrow_ssse3.h"

#include <cstddef>
#include <cstring>

#include "image/interpolation/interpolation_lanes_ssse3.h"

namespace {

// Sources of at most 5 columns: a whole row, 15 bytes or fewer, is one reach, copied into a
// register once per row, and every group takes its lanes from it.
GLIMVAR_SSSE3 inline __m128i WholeRow(const uint8_t *row, int32_t sourceWidth) {
  __m128i reach = _mm_setzero_si128();
  std::memcpy(&reach, row, 3 * static_cast<size_t>(sourceWidth));
  return reach;
}

template <int R>
GLIMVAR_SSSE3 inline __m128i BlendRegister(__m128i row, __m128i offsets, __m128i weights) {
  const __m128i control =
      _mm_add_epi8(_mm_shuffle_epi8(offsets, PixelPattern<R>()), ChannelPattern<R>());
  return _mm_maddubs_epi16(_mm_shuffle_epi8(row, control),
                           _mm_shuffle_epi8(weights, WeightPattern<R>()));
}

// Eight columns' blends in every source row of the band, the positions in the last source
// column clamped to 99 hundredths past the one before.
GLIMVAR_SSSE3 inline void BlendEight(const __m128i rows[], int32_t count, const EightColumns &at,
                                     __m128i lastLower, BandBlends &blends) {
  const __m128i clamped = _mm_cmpgt_epi16(at.column, lastLower);
  const __m128i column = _mm_min_epi16(at.column, lastLower);
  const __m128i fraction = _mm_max_epi16(at.fraction, _mm_and_si128(clamped, _mm_set1_epi16(99)));
  const __m128i threeTimes = _mm_add_epi16(column, _mm_add_epi16(column, column));
  const __m128i offsets = _mm_packus_epi16(threeTimes, threeTimes);
  const __m128i ax = _mm_packus_epi16(fraction, fraction);
  const __m128i weights = _mm_unpacklo_epi8(_mm_sub_epi8(_mm_set1_epi8(100), ax), ax);
  for (int32_t s = 0; s < count; ++s) {
    blends.row[s][0] = BlendRegister<0>(rows[s], offsets, weights);
    blends.row[s][1] = BlendRegister<1>(rows[s], offsets, weights);
    blends.row[s][2] = BlendRegister<2>(rows[s], offsets, weights);
  }
}

// The source rows of a band, each copied into a register once.
struct WholeRows {
  __m128i row[kBandSourceRows];
};

// Each band's source rows are copied into registers once, and each group's blends serve every
// row of the band.
GLIMVAR_SSSE3 void InterpolateNarrowBands(const SourceRows &source, const TargetRows &target) {
  const int32_t sourceWidth = source.width;
  const __m128i lastLower = _mm_set1_epi16(static_cast<int16_t>(source.width - 2));
  InterpolateBands(source, target, target.width / 8,
                   [sourceWidth, lastLower](const RowBand &band) GLIMVAR_SSSE3 {
                     WholeRows whole;
                     for (int32_t s = 0; s < band.sourceCount; ++s)
                       whole.row[s] = WholeRow(band.source[s], sourceWidth);
                     return [whole, &band, lastLower](const EightColumns &at, BandBlends &blends)
                                GLIMVAR_SSSE3 {
                                  BlendEight(whole.row, band.sourceCount, at, lastLower, blends);
                                };
                   });
}

} // namespace

void InterpolateNarrowSsse3(const SourceRows &source, const TargetRows &target) {
  InterpolateNarrowBands(source, target);
}
