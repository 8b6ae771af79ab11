// cpu.cpp -- the processor: the MMX feature flag, the EMMS probe and the FPU
// control word (x87 word and SSE rounding kept in step).
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <xmmintrin.h>
#endif

#include <atomic>

#include "platform/pc.h"

namespace {
std::atomic<int> g_mmxOverride{-1};

bool CpuidMMX() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (d & bit_MMX) != 0;
#else
  return false;
#endif
}
}  // namespace

bool Cpu_HasMMX() {
  int o = g_mmxOverride.load();
  return o < 0 ? CpuidMMX() : o != 0;
}

void Cpu_SetMMXOverride(int v) { g_mmxOverride = v; }

void Cpu_ExecuteEMMS() {
  if (Cpu_HasMMX()) {
#if defined(__x86_64__) || defined(__i386__)
    if (g_mmxOverride.load() != 0) __asm__ volatile("emms");
#endif
    return;
  }
  // No MMX unit: the opcode is invalid, so the processor raises exception 6.
  Int_Raise(6);
}

uint16_t Fpu_GetControlWord() {
  uint16_t cw = 0x037F;
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("fnstcw %0" : "=m"(cw));
#endif
  return cw;
}

void Fpu_SetControlWord(uint16_t cw) {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("fldcw %0" : : "m"(cw));
  // x87 rounding control (bits 10-11) maps onto MXCSR bits 13-14 one to one:
  // 00 nearest, 01 down, 10 up, 11 toward zero.
  unsigned mx = _mm_getcsr();
  mx = (mx & ~0x6000u) | (unsigned((cw >> 10) & 3) << 13);
  _mm_setcsr(mx);
#endif
}
