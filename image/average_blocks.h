#pragma once

#include "image/pixel_rows.h"

// Fills every pixel byte of the target with the truncated mean of its block of source pixels.
// Only for a target no wider and no taller than the source; padding bytes are not written.
void AverageBlocks(const SourceRows &source, const TargetRows &target);
