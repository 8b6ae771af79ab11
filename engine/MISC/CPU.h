// CPU.h -- the processor's vector level, probed once. Every unit with a wide
// kernel asks here which one to run, so one probe and one limit decide for
// the whole engine.
#pragma once
#include <cstdint>

// Each level includes the ones below it. A build without x86 kernels
// (ORBIT_X86_KERNELS off) always runs at Cpu_Portable.
enum Cpu_Level : int32_t {
  Cpu_Portable = 0,  // plain C++
  Cpu_SSE2 = 1,
  Cpu_AVX2 = 2,
  Cpu_AVX512 = 3,  // F, BW and VL
};

struct Cpu_Features {
  Cpu_Level Level;
  // Byte permutes, needed beyond Cpu_AVX512 by one flip (32 to 24 bits).
  bool AVX512VBMI;
};

// Probes the processor the first time it is called (Orbit_Init calls it at
// start-up) and returns the same record from then on.
const Cpu_Features& Cpu_Probe();

// The level the kernels run at: the probed one, at most the limit.
Cpu_Level Cpu_Use();
// The one hook for tests and benchmarks: no kernel wider than `max` runs
// until the limit is lifted again with Cpu_AVX512. Returns the old limit.
Cpu_Level Cpu_LimitLevel(Cpu_Level max);
const char* Cpu_LevelName(Cpu_Level level);

// 1 when the processor runs MMX code, 0 when not. Detect_MMX sets it at
// start-up; the filler selection reads it.
extern int32_t MMXState;
