// Times ResampleDib on the cases of bench_cases.h beside cv::resize on the same pixels (one
// thread, INTER_AREA when shrinking, INTER_LINEAR otherwise, a fresh output Mat each call), then
// prints per case both times, their ratio and the time per pixel (per source pixel when
// shrinking, per target pixel otherwise). ResampleDib's time includes making its result block.
// With --win32_times=FILE, the figures of the 32-bit Windows build (lines "<case> <ms>", as
// resample_bench_win32.exe prints them) are set beside the native ones.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_cases.h"
#include "image/dib.h"
#include "image/resample_dib.h"
#include "standin/memory_control.h"

#ifdef GLIMVAR_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

HGLOBAL MakeSource(const BenchCase &c) {
  HGLOBAL block = AllocateDib(c.srcW, c.srcH);
  FillPseudoRandom(DibPixels(GlobalLock(block)), static_cast<size_t>(DibStride(c.srcW)) * c.srcH);
  GlobalUnlock(block);
  return block;
}

void RegisterCase(const BenchCase &c) {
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

#ifdef GLIMVAR_BENCH_OPENCV
  benchmark::RegisterBenchmark(
      ("OpenCV/" + name).c_str(),
      [c](benchmark::State &state) {
        HGLOBAL source = MakeSource(c);
        const cv::Mat from(c.srcH, c.srcW, CV_8UC3, DibPixels(GlobalLock(source)),
                           static_cast<size_t>(DibStride(c.srcW)));
        const int method = KindOf(c) == CaseKind::Shrink ? cv::INTER_AREA : cv::INTER_LINEAR;
        for (auto _ : state) {
          cv::Mat to;
          cv::resize(from, to, cv::Size(c.dstW, c.dstH), 0, 0, method);
          benchmark::DoNotOptimize(to.data);
        }
        GlobalUnlock(source);
        GlobalFree(source);
      })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
#endif
}

// Keeps each benchmark's time (the median when repetitions are asked for) so the comparison can
// be printed after the usual table.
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

std::map<std::string, double> ReadWin32Times(const std::string &path) {
  std::map<std::string, double> times;
  std::ifstream file(path);
  std::string name;
  double ms;
  while (file >> name >> ms)
    times[name] = ms;
  return times;
}

// Per kind of resize: how far the time per pixel varies across the cases (the slowest over the
// fastest) and the largest ratio to OpenCV, for each build measured.
void PrintSpreads(const RatioReporter &reporter, const std::map<std::string, double> &win32) {
  struct Spread {
    double fastest = 0, slowest = 0, worstRatio = 0, winFastest = 0, winSlowest = 0;
  };
  const char *kNames[] = {"growth", "shrink", "mixed"};
  Spread spreads[3];
  auto widen = [](double &low, double &high, double value) {
    if (value <= 0)
      return;
    low = low == 0 ? value : std::min(low, value);
    high = std::max(high, value);
  };
  for (const BenchCase &c : kBenchCases) {
    const std::string name = CaseName(c);
    Spread &spread = spreads[static_cast<int>(KindOf(c))];
    const auto ours = reporter.milliseconds.find("ResampleDib/" + name);
    const auto theirs = reporter.milliseconds.find("OpenCV/" + name);
    const auto windows = win32.find(name);
    if (ours != reporter.milliseconds.end()) {
      widen(spread.fastest, spread.slowest, 1e6 * ours->second / PixelsOf(c));
      if (theirs != reporter.milliseconds.end() && theirs->second > 0)
        spread.worstRatio = std::max(spread.worstRatio, ours->second / theirs->second);
    }
    if (windows != win32.end())
      widen(spread.winFastest, spread.winSlowest, 1e6 * windows->second / PixelsOf(c));
  }
  std::printf(
      "\nper kind: ns/px fastest to slowest (slowest / fastest), largest ratio to OpenCV\n");
  for (int kind = 0; kind < 3; ++kind) {
    const Spread &s = spreads[kind];
    if (s.slowest == 0 && s.winSlowest == 0)
      continue;
    std::printf(
        "%-7s native %6.3f to %6.3f (%4.2f), worst ratio %4.2f | win32 %6.3f to %6.3f (%4.2f)\n",
        kNames[kind], s.fastest, s.slowest, s.fastest > 0 ? s.slowest / s.fastest : 0.0,
        s.worstRatio, s.winFastest, s.winSlowest,
        s.winFastest > 0 ? s.winSlowest / s.winFastest : 0.0);
  }
}

void PrintComparison(const RatioReporter &reporter, const std::map<std::string, double> &win32) {
  auto find = [](const std::map<std::string, double> &times, const std::string &name) {
    const auto found = times.find(name);
    return found == times.end() ? 0.0 : found->second;
  };
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("\nper pixel: of the source when shrinking, of the target otherwise; win32: the "
              "32-bit Windows build under Wine, its ratio to the native OpenCV\n");
  std::printf("%-22s %-19s %9s %9s %6s %8s %8s | %9s %8s %6s\n", "case", "", "Resample", "OpenCV",
              "ratio", "ns/px", "cv ns/px", "win32", "ns/px", "ratio");
  for (const BenchCase &c : kBenchCases) {
    const std::string name = CaseName(c);
    const double ours = find(reporter.milliseconds, "ResampleDib/" + name);
    const double theirs = find(reporter.milliseconds, "OpenCV/" + name);
    const double windows = find(win32, name);
    if (ours == 0.0 && windows == 0.0)
      continue;
    const double perPixel = 1e6 / PixelsOf(c);
    std::printf("%-22s %-19s %7.2fms %7.2fms %6.2f %8.3f %8.3f | %7.2fms %8.3f %6.2f\n",
                name.c_str(), c.why, ours, theirs, ratio(ours, theirs), ours * perPixel,
                theirs * perPixel, windows, windows * perPixel, ratio(windows, theirs));
  }
  PrintSpreads(reporter, win32);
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
  std::map<std::string, double> win32;
  std::vector<char *> args;
  for (int a = 0; a < argc; ++a) {
    const char *flag = "--win32_times=";
    if (std::strncmp(argv[a], flag, std::strlen(flag)) == 0)
      win32 = ReadWin32Times(argv[a] + std::strlen(flag));
    else
      args.push_back(argv[a]);
  }
  int count = static_cast<int>(args.size());
  for (const BenchCase &c : kBenchCases)
    RegisterCase(c);
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintComparison(reporter, win32);
  benchmark::Shutdown();
  return 0;
}
