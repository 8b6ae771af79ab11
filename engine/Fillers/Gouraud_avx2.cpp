// Gouraud_avx2.cpp -- the Gouraud spans eight pixels per AVX2 step, the
// arithmetic of Gouraud_sse2.cpp on twice the lanes.
#include "engine/Fillers/Spans_sse2.h"

namespace {
ORBIT_AVX2 inline __m256i Ramp_Lane8(const Ramp& g, int ch, __m256i k) {
  // Only the low 16 bits of start + k × step reach the result: the step's high word is masked off,
  // so mullo_epi16 leaves k × step's low word in each lane's low word and 0 above. For example,
  // start 0x1280, step 0x0100, k 3 gives 0x1580, so the channel is 0x15.
  __m256i acc =
      _mm256_add_epi32(_mm256_set1_epi32(g.start[ch]), _mm256_mullo_epi16(k, _mm256_set1_epi32(g.step[ch] & 0xFFFF)));
  return _mm256_and_si256(_mm256_srli_epi32(acc, 8), _mm256_set1_epi32(0xFF));
}

ORBIT_AVX2 inline __m256i Ramp_Pixels8(const Ramp& g, __m256i k) {
  __m256i b = Ramp_Lane8(g, 2, k), gr = Ramp_Lane8(g, 1, k), r = Ramp_Lane8(g, 0, k);
  // Channel 2 goes to byte 0, channel 1 to byte 1 and channel 0 to byte 2; byte 3 stays 0.
  return _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(gr, 8)), _mm256_slli_epi32(r, 16));
}

ORBIT_AVX2 void Ramp_Pixels_AVX2(const Ramp& g, uint32_t k, int32_t n, uint32_t* out) {
  int32_t i = 0;
  // Lane j holds pixel index k + j.
  __m256i kk = _mm256_add_epi32(_mm256_set1_epi32(int(k)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  for (; i + 8 <= n; i += 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Ramp_Pixels8(g, kk));
    kk = _mm256_add_epi32(kk, _mm256_set1_epi32(8));
  }
  // The SSE2 routine continues the ramp at k + i, so for n = 13 it draws the last 5 pixels.
  if (i < n) Ramp_Pixels_SSE2(g, k + uint32_t(i), n - i, out + i);
}

ORBIT_AVX2 void Ramp_Scale_AVX2(const Ramp& g, uint32_t k, int32_t n, uint32_t* px) {
  int32_t i = 0;
  __m256i kk = _mm256_add_epi32(_mm256_set1_epi32(int(k)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i zero = _mm256_setzero_si256();
  for (; i + 8 <= n; i += 8) {
    __m256i f = Ramp_Pixels8(g, kk);
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i));
    // Each page byte times its factor, shifted right by 7, scales the page by light / 128. The
    // product is at most 65025, so it fits in 16 bits. packus clamps results over 255: 200 × 192
    // >> 7 = 300 becomes 255. Byte 3 of the factors is 0, so byte 3 of the page becomes 0.
    __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(f, zero)), 7);
    __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(f, zero)), 7);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + i), _mm256_packus_epi16(lo, hi));
    kk = _mm256_add_epi32(kk, _mm256_set1_epi32(8));
  }
  if (i < n) Ramp_Scale_SSE2(g, k + uint32_t(i), n - i, px + i);
}
}  // namespace

// The ramp's starts and steps are made as at SSE2: three lanes are all a row has.
void GouraudRow_AVX2(const SpanRow& r, const void* ctx) { Ramp_Row<1, Ramp_Make_SSE2, Ramp_Pixels_AVX2>(r, ctx); }
// Extra 0 draws pixels L .. R - 1, one fewer than the Gouraud row above.
void TGouraudRow_AVX2(const SpanRow& r, const void* ctx) { Ramp_Row<0, Ramp_Make_SSE2, Ramp_Scale_AVX2>(r, ctx); }
