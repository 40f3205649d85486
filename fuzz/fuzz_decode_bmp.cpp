// Feeds arbitrary bytes to the BMP decoder as a clipboard file, asking for alpha, and aborts on
// any outcome outside what the decoder promises (decoded_block_checks.h).
#include <cstddef>
#include <cstdint>

#include "codecs/decode_bmp.h"
#include "fuzz/decoded_block_checks.h"
#include "standin/reset_control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  StandinResetAll();
  // The blocks are only checked, never read: filling their undefined bytes would be time lost.
  StandinFillUndefinedBytes(false);
  DecodeFailure failure = DecodeFailure::kNone;
  HGLOBAL alpha = nullptr;
  HGLOBAL block = DecodeBmpToDib(data, size, &failure, &alpha);
  CheckAndFree(block, failure, alpha);
  return 0;
}
