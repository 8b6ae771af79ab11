// Blend.cpp -- whole-page blends: Modulate, the per-channel weighted sum of
// two 32-bit pages, and Cross_Fade, the intro's fade of one page into
// another. The plain loops are here; Blend_sse2.cpp, Blend_avx2.cpp and
// Blend_avx512.cpp do the same bytes 16, 32 and 64 at a time.
#include "engine/MISC/CPU.h"
#include "engine/VESA/Kernels.h"
#include "engine/VESA/VESA.h"

void Modulate_Portable(const uint8_t* s, uint8_t* t, size_t n, uint32_t ws, uint32_t wt) {
  for (size_t k = 0; k < n; ++k) {
    uint32_t a = (uint32_t(s[k]) * ((ws >> (8 * (k & 3))) & 0xFF)) >> 8;
    uint32_t b = (uint32_t(t[k]) * ((wt >> (8 * (k & 3))) & 0xFF)) >> 8;
    t[k] = uint8_t(a + b > 255 ? 255 : a + b);
  }
}

// a * (256 - k) + b * k fits 16 bits unsigned: at most 255 * 256, which the
// wide variants count on.
void CrossFade_Portable(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n, uint32_t k) {
  for (size_t i = 0; i < n; ++i) out[i] = uint8_t((uint32_t(a[i]) * (256 - k) + uint32_t(b[i]) * k) >> 8);
}

void Modulate(VESA_Surface* S, VESA_Surface* T, uint32_t ws, uint32_t wt) {
  if (S->BPP != 32 || T->BPP != 32) return;
  // The current page size, but never past either page.
  size_t n = size_t(PageSize);
  if (size_t(S->PageSize) < n) n = size_t(S->PageSize);
  if (size_t(T->PageSize) < n) n = size_t(T->PageSize);
  switch (Cpu_Use()) {
#if ORBIT_X86_KERNELS
    case Cpu_AVX512:
      return Modulate_AVX512(S->Data, T->Data, n, ws, wt);
    case Cpu_AVX2:
    case Cpu_SSE2:
      return Modulate_SSE2(S->Data, T->Data, n, ws, wt);
#endif
    default:
      return Modulate_Portable(S->Data, T->Data, n, ws, wt);
  }
}

void Cross_Fade(const uint8_t* a, const uint8_t* b, uint8_t* out, uint32_t k) {
  const size_t n = size_t(PageSize);
  switch (Cpu_Use()) {
#if ORBIT_X86_KERNELS
    case Cpu_AVX512:
    case Cpu_AVX2:
      return CrossFade_AVX2(a, b, out, n, k);
    case Cpu_SSE2:
      return CrossFade_SSE2(a, b, out, n, k);
#endif
    default:
      return CrossFade_Portable(a, b, out, n, k);
  }
}
