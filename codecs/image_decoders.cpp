#include "codecs/image_decoders.h"

#include "codecs/decode_bmp.h"
#include "codecs/decode_jpeg.h"
#include "codecs/decode_png.h"

HGLOBAL DecodePngFile(const uint8_t *data, size_t size, HGLOBAL *alpha) {
  return DecodePngToDib(data, size, nullptr, alpha);
}

HGLOBAL DecodeBmpFile(const uint8_t *data, size_t size, HGLOBAL *alpha) {
  return DecodeBmpToDib(data, size, nullptr, alpha);
}

HGLOBAL DecodeJpegFile(const uint8_t *data, size_t size, HGLOBAL *alpha) {
  return DecodeJpegToDib(data, size, nullptr, alpha);
}
