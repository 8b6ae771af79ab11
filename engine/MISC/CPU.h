// CPU.h -- the processor's vector features, probed once. Every unit with a
// wide path asks here, so one probe decides for the whole engine.
#pragma once

struct Cpu_Features {
  bool SSE41;
  bool AVX2;
  bool AVX512;      // F, BW and VL
  bool AVX512VBMI;  // byte permutes, on top of AVX512
};

// Probes the processor the first time it is called (Orbit_Init calls it at
// start-up) and returns the same record from then on.
const Cpu_Features& Cpu_Probe();
