/*
 * Turns a failure reason into a string literal, which lives for the whole program and is never
 * freed.
 */
#include "codecs/decode_failure.h"

const char *DecodeFailureName(DecodeFailure failure) {
  switch (failure) {
  case DecodeFailure::kNone:
    return "none";
  case DecodeFailure::kNotThisFormat:
    return "not this format";
  case DecodeFailure::kTruncated:
    return "truncated";
  case DecodeFailure::kCorrupt:
    return "corrupt";
  case DecodeFailure::kUnsupported:
    return "unsupported";
  case DecodeFailure::kTooLarge:
    return "too large";
  case DecodeFailure::kNoMemory:
    return "no memory";
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn
  // when a new reason is not handled.
  return "unknown";
}
