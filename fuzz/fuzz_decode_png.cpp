// Feeds arbitrary bytes to the PNG decoder as a clipboard file and aborts on any outcome outside
// what the decoder promises: a whole block or nothing, and nothing left behind.
#include <cstddef>
#include <cstdint>

#include "codecs/decode_png.h"
#include "fuzz/decoded_block_checks.h"
#include "standin/reset_control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  StandinResetAll();
  // The blocks are only checked, never read: filling their undefined bytes would be time lost.
  StandinFillUndefinedBytes(false);
  HGLOBAL block = DecodePngToDib(data, size);
  if (block != nullptr) {
    RequireWholeBlock(block);
    GlobalFree(block);
  }
  Require(StandinLiveBlockCount() == 0, "no block is left behind");
  return 0;
}
