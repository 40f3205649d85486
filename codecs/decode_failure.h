#pragma once

// Why a decoder refused a file: the small set of reasons every decoder gives, so that a test can
// tell a broken checksum from a size refusal. The capture reports every one as "Clipboard error".
enum class DecodeFailure {
  kNone,          // decoded
  kNotThisFormat, // the file does not start as this format does
  kTruncated,     // the file ends before the data it declares
  kCorrupt,       // a checksum, a compressed stream or a structure is broken
  kUnsupported,   // a layout this decoder does not read
  kTooLarge,      // the declared picture cannot be held, or its bytes could not hold it
  kNoMemory,      // the image block could not be allocated
};

// The reason's name, for test failures and diagnostics.
const char *DecodeFailureName(DecodeFailure failure);
