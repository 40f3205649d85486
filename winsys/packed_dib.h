#pragma once

#include "platform/win32.h"

// Whether `size` bytes hold a whole packed DIB (CF_DIB, CF_DIBV5): a header of the size it
// declares, its masks and colour table, and every pixel byte the header describes (for a
// compressed image, biSizeImage bytes, which must be given), with neither width nor height 0.
// Only reads; the system converts such a block without checking its size, so anything shorter
// would be read from past its end.
bool PackedDibIsComplete(const void *data, SIZE_T size);
