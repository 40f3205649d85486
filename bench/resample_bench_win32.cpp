// Times ResampleDib as the 32-bit Windows program runs it, on the cases of bench_cases.h, with
// QueryPerformanceCounter. Prints one line per case, "<case> <median ms>", for tools/bench to set
// beside the native figures. An argument, when given, keeps only the cases whose name contains it.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_cases.h"
#include "image/dib.h"
#include "image/resample_dib.h"

namespace {

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency) {
  return 1000.0 * double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

// The median of at least 5 runs and of as many as fit in about half a second, after one run
// that warms the caches and the heap.
double MedianMilliseconds(const BenchCase &c, HGLOBAL source, LARGE_INTEGER frequency) {
  GlobalFree(ResampleDib(source, c.srcW, c.srcH, c.dstW, c.dstH));
  std::vector<double> runs;
  double total = 0;
  while (runs.size() < 5 || (total < 500 && runs.size() < 100)) {
    LARGE_INTEGER from, to;
    QueryPerformanceCounter(&from);
    HGLOBAL result = ResampleDib(source, c.srcW, c.srcH, c.dstW, c.dstH);
    QueryPerformanceCounter(&to);
    GlobalFree(result);
    runs.push_back(Milliseconds(from, to, frequency));
    total += runs.back();
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  const char *only = argc > 1 ? argv[1] : "";
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  for (const BenchCase &c : kBenchCases) {
    const std::string name = CaseName(c);
    if (name.find(only) == std::string::npos)
      continue;
    HGLOBAL source = AllocateDib(c.srcW, c.srcH);
    if (source == nullptr) {
      std::printf("%s no-memory\n", name.c_str());
      continue;
    }
    FillPseudoRandom(DibPixels(GlobalLock(source)),
                     static_cast<size_t>(DibStride(c.srcW)) * c.srcH);
    GlobalUnlock(source);
    std::printf("%s %.3f\n", name.c_str(), MedianMilliseconds(c, source, frequency));
    std::fflush(stdout);
    GlobalFree(source);
  }
  return 0;
}
