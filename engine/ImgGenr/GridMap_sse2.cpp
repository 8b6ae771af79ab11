// GridMap_sse2.cpp -- the grid mapper's shaded cell row, two pixels per SSE2
// multiply.
#include "engine/ImgGenr/GridMap.h"
#include "engine/MISC/Targets.h"

ORBIT_SSE2 void Grid_Shade_SSE2(const uint32_t* t, const uint16_t (*f)[4], uint32_t* out) {
  const __m128i zero = _mm_setzero_si128();
  for (int k = 0; k < 8; k += 2) {
    __m128i px = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&t[k])), zero);
    __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f[k]));
    // (byte x weight) >> 7, clamped to 255 by the saturating pack.
    __m128i prod = _mm_srli_epi16(_mm_mullo_epi16(px, w), 7);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&out[k]), _mm_packus_epi16(prod, zero));
  }
}
