// What one decoding gave, as the decoders' tests read it: the colour block, the alpha block and
// the reason, each first set to something else so the decoder is seen to write all three.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/decode_failure.h"
#include "platform/win32.h"

struct Decoded {
  HGLOBAL colour = nullptr;
  HGLOBAL alpha = nullptr;
  DecodeFailure failure = DecodeFailure::kNone;
};

using FullDecoder = HGLOBAL (*)(const uint8_t *, size_t, DecodeFailure *, HGLOBAL *);

inline Decoded DecodeWith(FullDecoder decode, const std::vector<uint8_t> &file) {
  Decoded decoded;
  decoded.alpha = reinterpret_cast<HGLOBAL>(uintptr_t{1});
  decoded.failure = DecodeFailure::kUnsupported;
  decoded.colour = decode(file.data(), file.size(), &decoded.failure, &decoded.alpha);
  return decoded;
}

// A 32-bit field of a block's header, at its byte offset (4: width, 8: height).
inline int32_t BlockHeaderField(HGLOBAL block, size_t at) {
  int32_t value = 0;
  std::memcpy(&value, static_cast<uint8_t *>(GlobalLock(block)) + at, 4);
  GlobalUnlock(block);
  return value;
}
