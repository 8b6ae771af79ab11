// Targets.h -- the instruction sets a wide kernel is compiled for, one macro
// per level of CPU.h. Only the kernels' own files (the *_sse2, *_avx2 and
// *_avx512 siblings of a unit's portable code) include this; they are left
// out of a build without x86 kernels, so nothing else may need it.
#pragma once

#if !(defined(__x86_64__) || defined(__i386__))
#error "x86 kernels on a processor that is not x86: configure with -DORBIT_X86_KERNELS=OFF"
#endif

#include <immintrin.h>

// Each function is marked rather than each file compiled with wider flags:
// inline functions from shared headers then stay compiled for the baseline,
// and the linker cannot keep an AVX copy of one for the portable callers.
#define ORBIT_SSE2 __attribute__((target("sse2")))
#define ORBIT_AVX2 __attribute__((target("avx2")))
#define ORBIT_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))
// Cpu_AVX512 plus the byte permutes (Cpu_Features::AVX512VBMI).
#define ORBIT_AVX512_VBMI __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi")))

// GCC 12's AVX-512 intrinsic headers start many operations from a register
// they deliberately leave undefined (_mm512_undefined_epi32 as the merge
// source of an unmasked operation); once inlined, the middle end reports
// those as (maybe) used uninitialized. The lanes are never read, so the
// warnings say nothing about the kernels: an AVX-512 file brackets its
// kernels with these two.
#define ORBIT_AVX512_QUIET_BEGIN                                  \
  _Pragma("GCC diagnostic push")                                  \
  _Pragma("GCC diagnostic ignored \"-Wuninitialized\"")           \
  _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define ORBIT_AVX512_QUIET_END _Pragma("GCC diagnostic pop")
