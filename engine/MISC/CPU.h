// CPU.h -- the processor's vector features, probed once. Every unit with a
// wide path asks here, so one probe decides for the whole engine.
#pragma once
#include <cstdint>

struct Cpu_Features {
  bool SSE41;
  bool AVX2;
  bool AVX512;      // F, BW and VL
  bool AVX512VBMI;  // byte permutes, on top of AVX512
};

// Probes the processor the first time it is called (Orbit_Init calls it at
// start-up) and returns the same record from then on.
const Cpu_Features& Cpu_Probe();

// 1 when the processor runs MMX code, 0 when not. Detect_MMX sets it at
// start-up; the filler selection reads it.
extern int32_t MMXState;
