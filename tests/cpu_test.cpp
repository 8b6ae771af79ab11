// The processor level: the one limit tests and benchmarks put on it, and a
// build without x86 kernels that runs plain C++ whatever the processor.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/MISC/CPU.h"
#include "tests/levels.h"

TEST(Cpu, TheLimitCapsTheProbedLevelUntilLifted) {
  const Cpu_Level probed = Cpu_Probe().Level;
  for (Cpu_Level limit : {Cpu_Portable, Cpu_SSE2, Cpu_AVX2, Cpu_AVX512}) {
    LevelLimit scoped(limit);
    EXPECT_EQ(Cpu_Use(), std::min(limit, probed)) << Cpu_LevelName(limit);
  }
  EXPECT_EQ(Cpu_Use(), probed);
  EXPECT_EQ(Cpu_LimitLevel(Cpu_SSE2), Cpu_AVX512);  // the old limit comes back
  EXPECT_EQ(Cpu_LimitLevel(Cpu_AVX512), Cpu_SSE2);
}

TEST(Cpu, NoX86KernelsMeansPortable) {
  if (ORBIT_X86_KERNELS) {
    EXPECT_GE(Cpu_Probe().Level, Cpu_SSE2);  // every x86-64 processor has SSE2
    EXPECT_TRUE(!Cpu_Probe().AVX512VBMI || Cpu_Probe().Level == Cpu_AVX512);
  } else {
    EXPECT_EQ(Cpu_Probe().Level, Cpu_Portable);
    EXPECT_FALSE(Cpu_Probe().AVX512VBMI);
  }
}
