// What the screen shows, and what it must show while the preview is up.
#pragma once

#include "tests/wine/rgb_image.h"

// The whole screen through the screen device context, as 24-bit rows.
RgbImage CaptureScreen();

// Where the preview puts an image of this size on a screen of that size: centred, each halving
// truncated on its own, and never left of or above the screen's corner.
void PreviewOrigin(int32_t screenWidth, int32_t screenHeight, int32_t width, int32_t height,
                   int32_t *x, int32_t *y);

// Black, with the image drawn at PreviewOrigin and cut off at the screen's right and bottom edges,
// in the screen's colours (see ThroughScreenFormat).
RgbImage ComposePreviewScreen(const RgbImage &image, int32_t screenWidth, int32_t screenHeight);

// The image as a bitmap in the screen's colour format holds it: drawn into one and read back as
// 24-bit rows. The same image on a screen of 24 or 32 bits per pixel; fewer bits lose some.
RgbImage ThroughScreenFormat(const RgbImage &image);
