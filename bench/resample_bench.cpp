// Times ResampleDib on five source → target sizes, beside cv::resize on the same pixels (single
// thread, INTER_AREA when shrinking, INTER_LINEAR when growing) and a memcpy of the source pixel
// bytes, then prints the ratios. ResampleDib's time includes making its result block.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "image/dib.h"
#include "image/resample_dib.h"
#include "standin/memory_control.h"

#ifdef GLIMVAR_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

struct Case {
  int32_t srcW, srcH, dstW, dstH;
};

const Case kCases[] = {{8000, 6000, 4000, 3000},
                       {8000, 6000, 3000, 2250},
                       {4000, 3000, 4000, 3000},
                       {1000, 750, 4000, 3000},
                       {3000, 2000, 4000, 2667}};

std::string CaseName(const Case &c) {
  return std::to_string(c.srcW) + "x" + std::to_string(c.srcH) + "->" + std::to_string(c.dstW) +
         "x" + std::to_string(c.dstH);
}

// A source block of pseudo-random pixels (the content does not steer any path).
HGLOBAL MakeSource(const Case &c) {
  HGLOBAL block = AllocateDib(c.srcW, c.srcH);
  uint8_t *pixels = DibPixels(GlobalLock(block));
  uint64_t state = 0x9E3779B97F4A7C15u;
  const size_t bytes = static_cast<size_t>(DibStride(c.srcW)) * c.srcH;
  for (size_t i = 0; i < bytes; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    pixels[i] = static_cast<uint8_t>(state >> 24);
  }
  GlobalUnlock(block);
  return block;
}

void RegisterCase(const Case &c) {
  const std::string name = CaseName(c);
  benchmark::RegisterBenchmark(("ResampleDib/" + name).c_str(),
                               [c](benchmark::State &state) {
                                 HGLOBAL source = MakeSource(c);
                                 for (auto _ : state) {
                                   HGLOBAL result =
                                       ResampleDib(source, c.srcW, c.srcH, c.dstW, c.dstH);
                                   benchmark::DoNotOptimize(result);
                                   GlobalFree(result);
                                 }
                                 GlobalFree(source);
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();

  benchmark::RegisterBenchmark(("memcpy/" + name).c_str(),
                               [c](benchmark::State &state) {
                                 HGLOBAL source = MakeSource(c);
                                 const size_t bytes =
                                     static_cast<size_t>(DibStride(c.srcW)) * c.srcH;
                                 std::vector<uint8_t> copy(bytes, 1);
                                 const uint8_t *pixels = DibPixels(GlobalLock(source));
                                 for (auto _ : state) {
                                   std::memcpy(copy.data(), pixels, bytes);
                                   benchmark::DoNotOptimize(copy.data());
                                   benchmark::ClobberMemory();
                                 }
                                 GlobalUnlock(source);
                                 GlobalFree(source);
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();

#ifdef GLIMVAR_BENCH_OPENCV
  benchmark::RegisterBenchmark(("OpenCV/" + name).c_str(),
                               [c](benchmark::State &state) {
                                 HGLOBAL source = MakeSource(c);
                                 const cv::Mat from(c.srcH, c.srcW, CV_8UC3,
                                                    DibPixels(GlobalLock(source)),
                                                    static_cast<size_t>(DibStride(c.srcW)));
                                 const bool shrinking = c.dstW <= c.srcW && c.dstH <= c.srcH;
                                 cv::Mat to;
                                 for (auto _ : state) {
                                   cv::resize(from, to, cv::Size(c.dstW, c.dstH), 0, 0,
                                              shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
                                   benchmark::DoNotOptimize(to.data);
                                 }
                                 GlobalUnlock(source);
                                 GlobalFree(source);
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
#endif
}

// Keeps each benchmark's time (the median when repetitions are asked for) so the ratios can be
// printed after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> milliseconds;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.error_occurred)
        continue;
      const std::string &name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        milliseconds[name] = run.GetAdjustedRealTime();
      else if (run.run_type == Run::RT_Iteration && milliseconds.count(name) == 0)
        milliseconds[name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void PrintRatios(const RatioReporter &reporter) {
  auto time = [&](const std::string &name) {
    const auto found = reporter.milliseconds.find(name);
    return found == reporter.milliseconds.end() ? 0.0 : found->second;
  };
  std::printf("\n%-24s %10s %10s %10s %12s %12s\n", "case", "Resample", "OpenCV", "memcpy",
              "vs OpenCV", "vs memcpy");
  for (const Case &c : kCases) {
    const std::string name = CaseName(c);
    const double ours = time("ResampleDib/" + name), theirs = time("OpenCV/" + name),
                 floor = time("memcpy/" + name);
    if (ours == 0.0)
      continue;
    std::printf("%-24s %8.2fms %8.2fms %8.2fms %12.2f %12.2f\n", name.c_str(), ours, theirs, floor,
                theirs > 0 ? ours / theirs : 0.0, floor > 0 ? ours / floor : 0.0);
  }
}

} // namespace

int main(int argc, char **argv) {
  // Keep freed result blocks in the heap so that every iteration does not pay the kernel for
  // fresh pages, as a warm process would not.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
  // The stand-in's 0xCD fill of undefined bytes is a test aid, not part of the program's work.
  StandinFillUndefinedBytes(false);
#ifdef GLIMVAR_BENCH_OPENCV
  cv::setNumThreads(1);
#endif
  for (const Case &c : kCases)
    RegisterCase(c);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
