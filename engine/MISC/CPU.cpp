// CPU.cpp -- the one processor probe.
#include "engine/MISC/CPU.h"

int32_t MMXState = 0;

const Cpu_Features& Cpu_Probe() {
  static const Cpu_Features f = [] {
    Cpu_Features c{};
    __builtin_cpu_init();
    c.SSE41 = __builtin_cpu_supports("sse4.1");
    c.AVX2 = __builtin_cpu_supports("avx2");
    c.AVX512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl");
    c.AVX512VBMI = c.AVX512 && __builtin_cpu_supports("avx512vbmi");
    return c;
  }();
  return f;
}
