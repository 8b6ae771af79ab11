// levels.h -- running a test's kernels at each processor level the machine
// has, through the engine's one limit (Cpu_LimitLevel).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/MISC/CPU.h"

// Every level this machine and build run, portable first.
inline std::vector<Cpu_Level> LevelsHere() {
  std::vector<Cpu_Level> levels;
  for (int l = Cpu_Portable; l <= Cpu_Probe().Level; ++l) levels.push_back(Cpu_Level(l));
  return levels;
}

// The level limited for one scope.
struct LevelLimit {
  explicit LevelLimit(Cpu_Level max) { Cpu_LimitLevel(max); }
  ~LevelLimit() { Cpu_LimitLevel(Cpu_AVX512); }
  LevelLimit(const LevelLimit&) = delete;
  LevelLimit& operator=(const LevelLimit&) = delete;
};

// run() draws something from the same start and returns its bytes; at every
// level above portable they must be the portable ones. Returns the portable
// bytes.
template <class Run>
std::vector<uint8_t> ExpectSameBytesAtEveryLevel(Run&& run) {
  std::vector<uint8_t> portable;
  {
    LevelLimit limit(Cpu_Portable);
    portable = run();
  }
  for (Cpu_Level level : LevelsHere()) {
    if (level == Cpu_Portable) continue;
    LevelLimit limit(level);
    const std::vector<uint8_t> wide = run();
    auto diff = std::mismatch(wide.begin(), wide.end(), portable.begin(), portable.end());
    EXPECT_TRUE(wide.size() == portable.size() && diff.first == wide.end())
        << Cpu_LevelName(level) << ": first difference at byte " << (diff.first - wide.begin()) << " of "
        << wide.size();
  }
  return portable;
}
