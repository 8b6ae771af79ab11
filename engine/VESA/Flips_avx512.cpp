// Flips_avx512.cpp -- the flips' loops sixteen pixels per AVX-512 step (the
// plain ones and the choice among them are in Flips.cpp).
#include <cstring>

#include "engine/MISC/Targets.h"
#include "engine/VESA/Kernels.h"

ORBIT_AVX512_QUIET_BEGIN

// Four pixels of 4 bytes to 12 bytes of blue, green, red, sixteen at a time.
ORBIT_AVX512_VBMI void Conv32To24_AVX512VBMI(const uint8_t* src, uint8_t* dst, size_t groups) {
  alignas(64) static const uint8_t pick[64] = {0,  1,  2,  4,  5,  6,  8,  9,  10, 12, 13, 14, 16, 17, 18, 20,
                                               21, 22, 24, 25, 26, 28, 29, 30, 32, 33, 34, 36, 37, 38, 40, 41,
                                               42, 44, 45, 46, 48, 49, 50, 52, 53, 54, 56, 57, 58, 60, 61, 62};
  const __m512i idx = _mm512_load_si512(pick);
  size_t g = 0;
  for (; g + 4 <= groups; g += 4) {
    __m512i p = _mm512_loadu_si512(src + g * 16);
    _mm512_mask_storeu_epi8(dst + g * 12, 0x0000FFFFFFFFFFFFull, _mm512_permutexvar_epi8(idx, p));
  }
  Conv32To24_Portable(src + g * 16, dst + g * 12, groups - g);
}

// RRRGGGBB indices, sixteen pixels per step.
ORBIT_AVX512 void Fake32To8_AVX512(const uint8_t* src, uint8_t* dst, size_t n) {
  const __m512i mr = _mm512_set1_epi32(0xE0), mg = _mm512_set1_epi32(0x1C), mb = _mm512_set1_epi32(0x03);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m512i p = _mm512_loadu_si512(src + i * 4);
    __m512i v = _mm512_or_si512(_mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(p, 16), mr),
                                                _mm512_and_si512(_mm512_srli_epi32(p, 11), mg)),
                                _mm512_and_si512(_mm512_srli_epi32(p, 6), mb));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm512_cvtepi32_epi8(v));
  }
  Fake32To8_Portable(src + i * 4, dst + i, n - i);
}

// Character 219 with the attribute of each pixel, sixteen cells per step. The top bits of blue,
// green and red are shifted straight into attribute bits 0-2 of the high byte; the brightness sum
// comes from two multiply-adds of the bytes with weights 1, 1, 1, 0.
ORBIT_AVX512 void Text32_AVX512(const uint8_t* src, uint8_t* dst, size_t cells) {
  const __m512i tops = _mm512_set1_epi32(0x808080), attr = _mm512_set1_epi32(0x700), glyph = _mm512_set1_epi32(219);
  const __m512i weights = _mm512_set1_epi32(0x00010101), ones = _mm512_set1_epi16(1);
  const __m512i bright = _mm512_set1_epi32(255), intensity = _mm512_set1_epi32(0x800);
  size_t i = 0;
  for (; i + 16 <= cells; i += 16) {
    __m512i p = _mm512_loadu_si512(src + i * 4);
    __m512i x = _mm512_and_si512(p, tops);
    // blue bit 7 -> 8, green bit 15 -> 9, red bit 23 -> 10; everything else lands outside 8-10
    __m512i any = _mm512_ternarylogic_epi32(_mm512_slli_epi32(x, 1), _mm512_srli_epi32(x, 6),
                                            _mm512_srli_epi32(x, 13), 0xFE);
    __m512i word = _mm512_ternarylogic_epi32(any, attr, glyph, 0xEA);  // (any & attr) | glyph
    __m512i sum = _mm512_madd_epi16(_mm512_maddubs_epi16(p, weights), ones);
    word = _mm512_mask_or_epi32(word, _mm512_cmpge_epi32_mask(sum, bright), word, intensity);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 2), _mm512_cvtepi32_epi16(word));
  }
  Text32_Portable(src + i * 4, dst + i * 2, cells - i);
}

// Each pixel twice across into this row and the next, sixteen at a time.
ORBIT_AVX512 void DPixel32_AVX512(const uint8_t* s, uint8_t* d, size_t row, int32_t xres) {
  const __m512i lo = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
  const __m512i hi = _mm512_setr_epi32(8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
  int32_t x = 0;
  for (; x + 16 <= xres; x += 16) {
    __m512i p = _mm512_loadu_si512(s + x * 4);
    __m512i a = _mm512_permutexvar_epi32(lo, p), b = _mm512_permutexvar_epi32(hi, p);
    _mm512_storeu_si512(d + x * 8, a);
    _mm512_storeu_si512(d + x * 8 + 64, b);
    _mm512_storeu_si512(d + row + x * 8, a);
    _mm512_storeu_si512(d + row + x * 8 + 64, b);
  }
  DPixel32_SSE2(s + x * 4, d + x * 8, row, xres - x);
}

namespace {
// Sixteen pixels at a time: 32-bit lanes shifted and masked into place, then
// narrowed to 16 bits.
template <int RShift, uint32_t RMask, int GShift, uint32_t GMask>
ORBIT_AVX512 size_t Conv32To16(const uint8_t* src, uint8_t* dst, size_t pixels) {
  const __m512i rm = _mm512_set1_epi32(int(RMask)), gm = _mm512_set1_epi32(int(GMask)), bm = _mm512_set1_epi32(0x1F);
  size_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    __m512i p = _mm512_loadu_si512(src + i * 4);
    __m512i w = _mm512_or_si512(_mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(p, RShift), rm),
                                                _mm512_and_si512(_mm512_srli_epi32(p, GShift), gm)),
                                _mm512_and_si512(_mm512_srli_epi32(p, 3), bm));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 2), _mm512_cvtepi32_epi16(w));
  }
  return i;
}
}  // namespace

ORBIT_AVX512 void Conv32To15_AVX512(const uint8_t* src, uint8_t* dst, size_t pixels) {
  size_t i = Conv32To16<9, 0x7C00, 6, 0x03E0>(src, dst, pixels);
  Conv32To15_Portable(src + i * 4, dst + i * 2, pixels - i);
}

ORBIT_AVX512 void Conv32To16_AVX512(const uint8_t* src, uint8_t* dst, size_t pixels) {
  size_t i = Conv32To16<8, 0xF800, 5, 0x07E0>(src, dst, pixels);
  Conv32To16_Portable(src + i * 4, dst + i * 2, pixels - i);
}

ORBIT_AVX512_QUIET_END
