// Gouraud_sse2.cpp -- the Gouraud spans four pixels per SSE2 step. Each lane
// holds one pixel's accumulator per channel; the 16-bit wrap and the >> 8 are
// done on 32-bit lanes.
#include "engine/Fillers/Spans_sse2.h"

namespace {
ORBIT_SSE2 inline __m128i Ramp_Lane(const Ramp& g, int ch, __m128i k) {
  __m128i acc = _mm_add_epi32(_mm_set1_epi32(g.start[ch]), _mm_mullo_epi16(k, _mm_set1_epi32(g.step[ch] & 0xFFFF)));
  return _mm_and_si128(_mm_srli_epi32(acc, 8), _mm_set1_epi32(0xFF));
}

// Only the low 16 bits of start + k * step count: mullo_epi16 of k with the
// step's low word leaves exactly those bits of k * step in each lane's low word.
ORBIT_SSE2 inline __m128i Ramp_Pixels4(const Ramp& g, __m128i k) {
  __m128i b = Ramp_Lane(g, 2, k), gr = Ramp_Lane(g, 1, k), r = Ramp_Lane(g, 0, k);
  return _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(gr, 8)), _mm_slli_epi32(r, 16));
}
}  // namespace

ORBIT_SSE2 void Ramp_Pixels_SSE2(const Ramp& g, uint32_t k, int32_t n, uint32_t* out) {
  int32_t i = 0;
  __m128i kk = _mm_add_epi32(_mm_set1_epi32(int(k)), _mm_setr_epi32(0, 1, 2, 3));
  for (; i + 4 <= n; i += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Ramp_Pixels4(g, kk));
    kk = _mm_add_epi32(kk, _mm_set1_epi32(4));
  }
  if (i < n) Ramp_Pixels_Portable(g, k + uint32_t(i), n - i, out + i);
}

ORBIT_SSE2 void Ramp_Scale_SSE2(const Ramp& g, uint32_t k, int32_t n, uint32_t* px) {
  int32_t i = 0;
  __m128i kk = _mm_add_epi32(_mm_set1_epi32(int(k)), _mm_setr_epi32(0, 1, 2, 3));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    __m128i f = Ramp_Pixels4(g, kk);  // factors as pixels, byte 3 = 0
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
    __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(f, zero)), 7);
    __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(f, zero)), 7);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), _mm_packus_epi16(lo, hi));
    kk = _mm_add_epi32(kk, _mm_set1_epi32(4));
  }
  if (i < n) Ramp_Scale_Portable(g, k + uint32_t(i), n - i, px + i);
}

ORBIT_SSE2 void GouraudRow_SSE2(const SpanRow& r, const void* ctx) {
  Ramp_Row<1, Ramp_Make_SSE2, Ramp_Pixels_SSE2>(r, ctx);
}
ORBIT_SSE2 void TGouraudRow_SSE2(const SpanRow& r, const void* ctx) {
  Ramp_Row<0, Ramp_Make_SSE2, Ramp_Scale_SSE2>(r, ctx);
}
