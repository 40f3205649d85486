#pragma once

#include <cstdint>

#include "image/interpolation/interpolation_steps.h"

// When the column positions advance by exactly 25, 50 or 75 hundredths per target column (the
// width grows 4, 2 or 4/3 times), every group of four target columns starts on a whole source
// column and repeats the same fractions and column offsets, so the weights are constants.
// Returns how many such groups a row holds that stay clear of the last source columns (0 when
// the step is none of these), so the group loads stay inside the rows' pixel bytes.
int32_t QuarterStepGroups(int32_t sourceWidth, int32_t targetWidth);

// Fills the first 4 · groups target pixels of a row.
void InterpolateQuarterStepsSse2(const RowBlend &row, int32_t sourceWidth, int32_t targetWidth,
                                 int32_t groups, uint8_t *out);
