// Consecutive target rows taken together: the horizontal blends of each source row they read are
// made once per group of target columns and serve every target row of the band that reads it.
// When the height grows a lot, many target rows blend the same two source rows; when it grows a
// little, the upper source row of one target row is the lower one of the next. A band holds at
// most kBandRows target rows and kBandSourceRows source rows: more source rows measured slower,
// as the rows read and written at once outgrow what the processor streams well. Each target row
// is still written once, from left to right, and the bands follow one another upwards.
#pragma once

#include <cstdint>

#include "image/build_rules.h"
#include "image/interpolation/interpolation_steps.h"
#include "image/pixels/pixel_rows.h"

inline constexpr int32_t kBandRows = 16;
// kBandSourceRows differs by program: see build_rules.h.

struct RowBand {
  int32_t first;       // the band's first target row
  int32_t count;       // 1 to kBandRows target rows
  int32_t sourceCount; // the source rows read, lowest first
  const uint8_t *source[kBandSourceRows];
  int32_t sourceIndex[kBandSourceRows];
  // Each target row's two source rows, as places in `source`, and its ay in hundredths.
  int32_t lower[kBandRows];
  int32_t upper[kBandRows];
  int32_t fraction[kBandRows];
};

// The rows not yet given out, with the sample of the next one.
struct RowBandWalk {
  int64_t numerator;
  int64_t sourceSpan;
  int32_t row;
  Sample next;
};

inline RowBandWalk StartRowBands(const SourceRows &source, const TargetRows &target) {
  return RowBandWalk{0, 100 * static_cast<int64_t>(source.height), 0,
                     SampleAt(0, target.height, source.height)};
}

// The place of source row `index` among the band's last two source rows, or −1. The target rows'
// samples never move down, so a source row read before is always one of those two.
inline int32_t PlaceOf(const RowBand &band, int32_t index) {
  for (int32_t s = band.sourceCount - 1; s >= 0 && s >= band.sourceCount - 2; --s)
    if (band.sourceIndex[s] == index)
      return s;
  return -1;
}

inline int32_t Place(RowBand &band, const SourceRows &source, int32_t index) {
  const int32_t found = PlaceOf(band, index);
  if (found >= 0)
    return found;
  band.sourceIndex[band.sourceCount] = index;
  band.source[band.sourceCount] = SourceRow(source, index);
  return band.sourceCount++;
}

// The next band, or false when every row has been given out. A source one row high gives
// samples whose two rows are the same one.
GLIMVAR_SHARED_HELPER bool NextBand(RowBandWalk &walk, const SourceRows &source,
                                    const TargetRows &target, RowBand &band) {
  if (walk.row >= target.height)
    return false;
  band.first = walk.row;
  band.count = 0;
  band.sourceCount = 0;
  while (walk.row < target.height && band.count < kBandRows) {
    const Sample y = walk.next;
    const int32_t fresh =
        (PlaceOf(band, y.lower) < 0) + (y.upper != y.lower && PlaceOf(band, y.upper) < 0);
    if (band.sourceCount + fresh > kBandSourceRows)
      break;
    band.lower[band.count] = Place(band, source, y.lower);
    band.upper[band.count] = Place(band, source, y.upper);
    band.fraction[band.count++] = y.fraction;
    ++walk.row;
    walk.numerator += walk.sourceSpan;
    if (walk.row < target.height)
      walk.next = SampleAt(walk.numerator, target.height, source.height);
  }
  return true;
}

// Row b of the band as the scalar loop takes it.
inline RowBlend BandRow(const RowBand &band, int32_t b) {
  return RowBlend{band.source[band.lower[b]], band.source[band.upper[b]], 100 - band.fraction[b],
                  band.fraction[b]};
}
