// Blend_avx2.cpp -- the cross-fade thirty-two bytes per AVX2 step, the same
// products as CrossFade_Portable.
#include "engine/MISC/Targets.h"
#include "engine/VESA/Kernels.h"

// Unpack and pack both work within each 128-bit lane, so they undo each other and every byte
// returns to its own place.
ORBIT_AVX2 void CrossFade_AVX2(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n, uint32_t k) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ka = _mm256_set1_epi16(short(256 - k)), kb = _mm256_set1_epi16(short(k));
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    // Each sum is at most 255 * 256, so the logical shift reads it as unsigned and the pack never
    // saturates; a=200, b=100, k=64 gives (38400 + 6400) >> 8 = 175.
    const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(x, zero), ka),
                                        _mm256_mullo_epi16(_mm256_unpacklo_epi8(y, zero), kb));
    const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(x, zero), ka),
                                        _mm256_mullo_epi16(_mm256_unpackhi_epi8(y, zero), kb));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8)));
  }
  // The last 0 to 31 bytes go to the SSE2 loop, which hands its own tail on.
  CrossFade_SSE2(a + i, b + i, out + i, n - i, k);
}
