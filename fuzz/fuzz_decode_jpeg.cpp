// Feeds arbitrary bytes to the JPEG decoder as a clipboard file and aborts on any outcome outside
// what the decoder promises (decoded_block_checks.h); a JPEG never hands over alpha.
#include <cstddef>
#include <cstdint>

#include "codecs/decode_jpeg.h"
#include "fuzz/decoded_block_checks.h"
#include "standin/reset_control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  StandinResetAll();
  // The blocks are only checked, never read: filling their undefined bytes would be time lost.
  StandinFillUndefinedBytes(false);
  DecodeFailure failure = DecodeFailure::kNone;
  HGLOBAL alpha = reinterpret_cast<HGLOBAL>(uintptr_t{1});
  HGLOBAL block = DecodeJpegToDib(data, size, &failure, &alpha);
  Require(alpha == nullptr, "a JPEG hands over no alpha");
  CheckAndFree(block, failure, nullptr);
  return 0;
}
