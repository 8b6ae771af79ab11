// ratio.h -- benchmarks report their cost as a ratio against a plain memcpy
// of the 320 x 240 x 32 page, timed interleaved in the same run. Both sides
// are measured in CPU time of this thread, so a busy machine (other builds
// on the same cores) slows neither side nor the ratio; the counters count
// the routine alone, never the baseline copies.
#pragma once
#include <benchmark/benchmark.h>

#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

constexpr size_t kPage = 320 * 240 * 4;

// CPU time of the calling thread, in seconds. Reading it costs a system call
// (about a microsecond here), so it is read per batch of calls, not per call.
inline double ThreadCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// What one reading of ThreadCpuSeconds itself costs, to take off step times
// read one by one (splits of a frame).
inline double CpuClockCost() {
  static const double cost = [] {
    double t0 = ThreadCpuSeconds(), t = t0;
    for (int i = 0; i < 200; ++i) t = ThreadCpuSeconds();
    return (t - t0) / 200;
  }();
  return cost;
}

// Runs fn in batches long enough (about 2 ms) that reading the CPU clock is
// lost in the noise; after each batch as many page copies (memcpys per call).
// Counters: x_memcpy = CPU time of fn / CPU time of memcpys copies of the
// page; us = CPU microseconds per call of fn; calls_per_s = 1 / CPU time of
// one call. The benchmark's own time columns cover a batch with its copies.
template <typename F>
void RatioToMemcpy(benchmark::State& st, F&& fn, int memcpys = 1) {
  static std::vector<uint8_t> a(kPage, 1), b(kPage, 2);
  auto copies = [&](int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
      std::memcpy(b.data(), a.data(), kPage);
      benchmark::DoNotOptimize(b.data());
      benchmark::ClobberMemory();
    }
  };
  // Size the batch from one warm call.
  fn();
  copies(memcpys);
  double w0 = ThreadCpuSeconds();
  fn();
  benchmark::ClobberMemory();
  double one = ThreadCpuSeconds() - w0;
  int64_t batch = one > 0 ? int64_t(2e-3 / one) : 1000;
  if (batch < 1) batch = 1;
  if (batch > 100000) batch = 100000;
  double tr = 0, tm = 0;
  int64_t calls = 0;
  for (auto _ : st) {
    double t0 = ThreadCpuSeconds();
    for (int64_t i = 0; i < batch; ++i) {
      fn();
      benchmark::ClobberMemory();
    }
    double t1 = ThreadCpuSeconds();
    copies(batch * memcpys);
    double t2 = ThreadCpuSeconds();
    tr += t1 - t0;
    tm += t2 - t1;
    calls += batch;
  }
  st.counters["x_memcpy"] = tm > 0 ? tr / tm : 0;
  st.counters["us"] = calls ? tr / double(calls) * 1e6 : 0;
  st.counters["calls_per_s"] = tr > 0 ? double(calls) / tr : 0;
  st.counters["batch"] = double(batch);
}

#include "engine/VESA/VESA.h"
#include "platform/machine.h"

// A headless machine with the video unit up and a 320 x 240 x 32 main
// surface, once per benchmark program.
inline void BenchVideo() {
  static bool once = [] {
    MachineConfig cfg;
    cfg.headless = true;
    Machine_Init(cfg);
    Initialize_VESA();
    Set_Screen(320, 240, 32, 0, 0);
    VBE_Detect();
    return true;
  }();
  (void)once;
}

// The folder of this benchmark program's build (the parent of bench/).
inline std::string BenchBuildDir() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return ".";
  exe[n] = 0;
  std::string dir(exe);
  dir = dir.substr(0, dir.rfind('/'));  // .../bench
  return dir.substr(0, dir.rfind('/'));
}

// The data set generated beside the benchmark programs (build/data).
inline std::string BenchDataDir() { return BenchBuildDir() + "/data"; }
