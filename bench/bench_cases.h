// The resizes both resampler benchmarks time, the native one beside OpenCV and the 32-bit Windows
// one under Wine, so that their figures line up case by case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class CaseKind { Growth, Shrink, Mixed };

struct BenchCase {
  int32_t srcW, srcH, dstW, dstH;
  const char *why; // the ratio or the reason the case is in the list
};

inline constexpr BenchCase kBenchCases[] = {
    // The first five: the sizes the program was first measured on.
    {8000, 6000, 4000, 3000, "shrink 2"},
    {8000, 6000, 3000, 2250, "shrink 8/3"},
    {4000, 3000, 4000, 3000, "equal size"},
    {1000, 750, 4000, 3000, "growth 4"},
    {3000, 2000, 4000, 2667, "growth 4/3"},
    // Growth by ratios of every kind, and one pixel short of a whole ratio.
    {2500, 1875, 2600, 1950, "growth 1.04"},
    {2000, 1500, 2800, 2100, "growth 1.4"},
    {1500, 1000, 3000, 2000, "growth 2"},
    {1000, 750, 3000, 2250, "growth 3"},
    {1000, 750, 3999, 2999, "growth 4 less 1 px"},
    {700, 500, 3499, 2499, "growth 5 less 1 px"},
    {560, 400, 3500, 2500, "growth 6.25"},
    {400, 300, 3600, 2700, "growth 9"},
    // Shrinks of one 6000 × 4000 source (the 4/5 one from 5000 × 3750), so the time per source
    // pixel compares across ratios.
    {6000, 4000, 4000, 2667, "shrink 3/2"},
    {5000, 3750, 4000, 3000, "shrink 5/4"},
    {6000, 4000, 3000, 2000, "shrink 2"},
    {6000, 4000, 1500, 1000, "shrink 4"},
    {6000, 4000, 750, 500, "shrink 8"},
    {6000, 4000, 600, 400, "shrink 10"},
    {6000, 4000, 5999, 3999, "shrink by 1 px"},
    {6000, 4000, 2001, 1333, "shrink 3 uneven"},
    // One axis shrinks while the other grows.
    {4000, 120, 1000, 3000, "mixed"},
    {120, 4000, 3000, 1000, "mixed"},
    {3000, 2000, 1500, 3000, "mixed"},
    // Sizes that users' commands give.
    {1234, 777, 4000, 2519, "growth 3.24"},
    {1500, 1000, 2100, 1400, "growth 1.4"},
    {333, 222, 3001, 2000, "growth 9.01"},
    {1920, 1080, 1280, 720, "shrink 3/2"},
};

inline CaseKind KindOf(const BenchCase &c) {
  if (c.dstW <= c.srcW && c.dstH <= c.srcH)
    return CaseKind::Shrink;
  if (c.dstW >= c.srcW && c.dstH >= c.srcH)
    return CaseKind::Growth;
  return CaseKind::Mixed;
}

inline std::string CaseName(const BenchCase &c) {
  return std::to_string(c.srcW) + "x" + std::to_string(c.srcH) + "->" + std::to_string(c.dstW) +
         "x" + std::to_string(c.dstH);
}

// The pixels a case's time is divided by: the source's when shrinking, the target's otherwise.
inline double PixelsOf(const BenchCase &c) {
  return KindOf(c) == CaseKind::Shrink ? double(c.srcW) * c.srcH : double(c.dstW) * c.dstH;
}

// Pseudo-random pixel bytes (the content steers no path), the same in both benchmarks.
inline void FillPseudoRandom(uint8_t *bytes, size_t count) {
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (size_t i = 0; i < count; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes[i] = static_cast<uint8_t>(state >> 24);
  }
}
