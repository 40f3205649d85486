// What every decoder promises whatever the file, checked after each fuzzed decoding: a block only
// on success, with a sane header and exactly its size; an alpha block only beside one, of the
// same size; nothing left behind once the caller frees what it was given.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codecs/decode_failure.h"
#include "image/dib.h"
#include "standin/memory_control.h"

inline void Require(bool condition, const char *what) {
  if (condition)
    return;
  std::fprintf(stderr, "violated: %s\n", what);
  std::abort();
}

inline void RequireWholeBlock(HGLOBAL block) {
  int32_t size[2];
  std::memcpy(size, static_cast<uint8_t *>(GlobalLock(block)) + 4, sizeof size);
  GlobalUnlock(block);
  Require(size[0] >= 1 && size[1] >= 1, "the block's width and height are at least 1");
  Require(GlobalSize(block) == static_cast<SIZE_T>(DibBlockBytes(size[0], size[1])),
          "the block is exactly as large as its header says");
}

// Checks the outcome of one decoding and frees what it made.
inline void CheckAndFree(HGLOBAL block, DecodeFailure failure, HGLOBAL alpha) {
  if (block == nullptr) {
    Require(failure != DecodeFailure::kNone, "a refusal gives its reason");
    Require(alpha == nullptr, "a refusal hands over no alpha");
  } else {
    Require(failure == DecodeFailure::kNone, "a decoded file gives no reason");
    RequireWholeBlock(block);
    if (alpha != nullptr) {
      RequireWholeBlock(alpha);
      Require(GlobalSize(alpha) == GlobalSize(block), "the alpha block matches the colour block");
      GlobalFree(alpha);
    }
    GlobalFree(block);
  }
  Require(StandinLiveBlockCount() == 0, "no block is left behind");
}
