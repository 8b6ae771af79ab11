// CPU.cpp -- the one processor probe and the limit tests put on it.
#include "engine/MISC/CPU.h"

#include <atomic>

int32_t MMXState = 0;

namespace {
std::atomic<Cpu_Level> g_limit{Cpu_AVX512};
}  // namespace

const Cpu_Features& Cpu_Probe() {
  static const Cpu_Features f = [] {
    Cpu_Features c{Cpu_Portable, false};
#if ORBIT_X86_KERNELS
    __builtin_cpu_init();
    // x86-64 always has SSE2; the wider levels also need the operating system
    // to save their registers, which __builtin_cpu_supports takes into account.
    c.Level = Cpu_SSE2;
    if (__builtin_cpu_supports("avx2")) {
      c.Level = Cpu_AVX2;
      if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
          __builtin_cpu_supports("avx512vl")) {
        c.Level = Cpu_AVX512;
        c.AVX512VBMI = __builtin_cpu_supports("avx512vbmi");
      }
    }
#endif
    return c;
  }();
  return f;
}

Cpu_Level Cpu_Use() {
  const Cpu_Level probed = Cpu_Probe().Level, limit = g_limit.load(std::memory_order_relaxed);
  return probed < limit ? probed : limit;
}

Cpu_Level Cpu_LimitLevel(Cpu_Level max) { return g_limit.exchange(max); }

const char* Cpu_LevelName(Cpu_Level level) {
  switch (level) {
    case Cpu_Portable: return "portable";
    case Cpu_SSE2: return "SSE2";
    case Cpu_AVX2: return "AVX2";
    case Cpu_AVX512: return "AVX-512";
  }
  return "?";
}
