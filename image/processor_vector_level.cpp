#include "image/resample_dib.h"

#include <cpuid.h>

namespace {

// CPUID leaf 1, ECX: SSSE3 (bit 9), OSXSAVE (bit 27: the system enabled XGETBV), AVX (bit 28).
constexpr unsigned kSsse3Bit = 1u << 9;
constexpr unsigned kOsxsaveBit = 1u << 27;
constexpr unsigned kAvxBit = 1u << 28;
// CPUID leaf 7, subleaf 0, EBX: AVX2 (bit 5).
constexpr unsigned kAvx2Bit = 1u << 5;
// XCR0: the system saves the XMM (bit 1) and YMM (bit 2) registers on a task switch.
constexpr unsigned kXmmYmmState = (1u << 1) | (1u << 2);

// XCR0, the register that says which register state the system saves; read only when OSXSAVE
// says the instruction is enabled.
unsigned SavedRegisterState() {
  unsigned low = 0;
  unsigned high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return low;
}

VectorLevel AskProcessor() {
  const unsigned highestLeaf = __get_cpuid_max(0, nullptr);
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (highestLeaf < 1)
    return VectorLevel::kSse2;
  __cpuid(1, eax, ebx, ecx, edx);
  if ((ecx & kSsse3Bit) == 0)
    return VectorLevel::kSse2;
  // AVX2 needs the processor's instructions and the system's saving of the YMM registers.
  if (highestLeaf < 7 || (ecx & kOsxsaveBit) == 0 || (ecx & kAvxBit) == 0 ||
      (SavedRegisterState() & kXmmYmmState) != kXmmYmmState)
    return VectorLevel::kSsse3;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx & kAvx2Bit) != 0 ? VectorLevel::kAvx2 : VectorLevel::kSsse3;
}

} // namespace

VectorLevel ProcessorVectorLevel() {
  static const VectorLevel level = AskProcessor();
  return level;
}
