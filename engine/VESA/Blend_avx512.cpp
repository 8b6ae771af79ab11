// Blend_avx512.cpp -- Modulate sixty-four bytes per AVX-512 step, the same
// products and saturating add as Modulate_Portable.
#include "engine/MISC/Targets.h"
#include "engine/VESA/Kernels.h"

ORBIT_AVX512_QUIET_BEGIN
ORBIT_AVX512 void Modulate_AVX512(const uint8_t* s, uint8_t* t, size_t n, uint32_t ws, uint32_t wt) {
  const __m512i zero = _mm512_setzero_si512();
  // Each lane's low eight bytes widen to w0..w3 twice; both unpack halves start on a multiple of
  // four, so one vector serves lo and hi and byte k meets weight k & 3.
  const __m512i wsv = _mm512_unpacklo_epi8(_mm512_set1_epi32(int(ws)), zero);
  const __m512i wtv = _mm512_unpacklo_epi8(_mm512_set1_epi32(int(wt)), zero);
  size_t k = 0;
  for (; k + 64 <= n; k += 64) {
    __m512i a = _mm512_loadu_si512(s + k), b = _mm512_loadu_si512(t + k);
    __m512i alo = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(a, zero), wsv), 8);
    __m512i ahi = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(a, zero), wsv), 8);
    __m512i blo = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(b, zero), wtv), 8);
    __m512i bhi = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(b, zero), wtv), 8);
    // Each scaled byte is at most 254, so the packs keep it; the saturating add clamps like the
    // portable code: 100 + 156 gives 255.
    _mm512_storeu_si512(t + k, _mm512_adds_epu8(_mm512_packus_epi16(alo, ahi), _mm512_packus_epi16(blo, bhi)));
  }
  // Fewer than 64 bytes remain; the SSE2 loop takes them.
  Modulate_SSE2(s + k, t + k, n - k, ws, wt);
}
ORBIT_AVX512_QUIET_END
