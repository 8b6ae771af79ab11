// ratio.h -- benchmarks report their cost as a ratio against a plain memcpy
// of the 320 x 240 x 32 page, timed interleaved in the same run.
#pragma once
#include <benchmark/benchmark.h>

#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <cstring>
#include <vector>

constexpr size_t kPage = 320 * 240 * 4;

template <typename F>
void RatioToMemcpy(benchmark::State& st, F&& fn, int memcpys = 1) {
  static std::vector<uint8_t> a(kPage, 1), b(kPage, 2);
  using clock = std::chrono::steady_clock;
  double tr = 0, tm = 0;
  for (auto _ : st) {
    auto t0 = clock::now();
    fn();
    benchmark::ClobberMemory();
    auto t1 = clock::now();
    for (int i = 0; i < memcpys; ++i) {
      std::memcpy(b.data(), a.data(), kPage);
      benchmark::DoNotOptimize(b.data());
      benchmark::ClobberMemory();
    }
    auto t2 = clock::now();
    tr += std::chrono::duration<double>(t1 - t0).count();
    tm += std::chrono::duration<double>(t2 - t1).count();
  }
  st.counters["x_memcpy"] = tr / tm;
  st.counters["us"] = tr / double(st.iterations()) * 1e6;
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

// The data set generated beside the benchmark programs (build/data).
inline std::string BenchDataDir() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "data";
  exe[n] = 0;
  std::string dir(exe);
  dir = dir.substr(0, dir.rfind('/'));  // .../bench
  return dir.substr(0, dir.rfind('/')) + "/data";
}
