#pragma once

#include <optional>
#include <string>

#include "rgb_pixels.h"

// Decodes a PNG, JPEG or BMP file image by its content; nothing for anything else or a damaged
// file. Transparency is dropped: the colour under a transparent pixel is kept as it is.
std::optional<RgbPixels> DecodeImage(const Bytes &file);

// The MIME types DecodeImage reads, best first: the lossless ones before JPEG.
bool IsDecodableType(const std::string &mimeType);
