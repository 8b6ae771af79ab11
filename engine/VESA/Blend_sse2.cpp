// Blend_sse2.cpp -- the page blends sixteen bytes per SSE2 step: 16-bit
// products of the unpacked bytes, shifted, packed back.
#include "engine/MISC/Targets.h"
#include "engine/VESA/Kernels.h"

// The products and the saturating byte add of Modulate_Portable.
ORBIT_SSE2 void Modulate_SSE2(const uint8_t* s, uint8_t* t, size_t n, uint32_t ws, uint32_t wt) {
  const __m128i zero = _mm_setzero_si128();
  // set1 repeats the four weight bytes across the register; widened, the low eight give w0, w1,
  // w2, w3 twice. Lo and hi halves both begin at a multiple of four bytes, so the same vector
  // pairs byte k with weight k & 3.
  const __m128i wsv = _mm_unpacklo_epi8(_mm_set1_epi32(int(ws)), zero);
  const __m128i wtv = _mm_unpacklo_epi8(_mm_set1_epi32(int(wt)), zero);
  size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + k));
    __m128i alo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), wsv), 8);
    __m128i ahi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), wsv), 8);
    __m128i blo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wtv), 8);
    __m128i bhi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wtv), 8);
    // Products are at most 255 * 255, so after the shift each fits a byte and the packs keep it;
    // the saturating add replaces the portable clamp: s=200, ws=128 gives 100, t=200, wt=200 gives
    // 156, and 256 becomes 255.
    __m128i r = _mm_adds_epu8(_mm_packus_epi16(alo, ahi), _mm_packus_epi16(blo, bhi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + k), r);
  }
  // The last 0 to 15 bytes.
  Modulate_Portable(s + k, t + k, n - k, ws, wt);
}

ORBIT_SSE2 void CrossFade_SSE2(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n, uint32_t k) {
  const __m128i zero = _mm_setzero_si128();
  // 256 still fits a short: k=0 gives a*256 >> 8 = a, and k=256 gives b.
  const __m128i ka = _mm_set1_epi16(short(256 - k)), kb = _mm_set1_epi16(short(k));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // Each 16-bit sum is at most 255 * 256, so it needs the logical shift, not an arithmetic one.
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), ka), _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), kb));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), ka), _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), kb));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
  }
  // The last 0 to 15 bytes.
  CrossFade_Portable(a + i, b + i, out + i, n - i, k);
}
