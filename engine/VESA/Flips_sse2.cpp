// Flips_sse2.cpp -- the flips' loops four pixels per SSE2 step (the plain
// ones and the choice among them are in Flips.cpp).
#include <cstring>

#include "engine/MISC/Targets.h"
#include "engine/VESA/Kernels.h"

namespace {
ORBIT_SSE2 inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
ORBIT_SSE2 inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Four 32-bit pixels -> four packed 16-bit words (fields as the shifts say).
template <int RShift, uint32_t RMask, int GShift, uint32_t GMask>
ORBIT_SSE2 inline __m128i Pack16(__m128i p) {
  const __m128i rm = _mm_set1_epi32(int(RMask)), gm = _mm_set1_epi32(int(GMask)), bm = _mm_set1_epi32(0x1F);
  __m128i r = _mm_and_si128(_mm_srli_epi32(p, RShift), rm);
  __m128i g = _mm_and_si128(_mm_srli_epi32(p, GShift), gm);
  __m128i b = _mm_and_si128(_mm_srli_epi32(p, 3), bm);
  __m128i w = _mm_or_si128(_mm_or_si128(r, g), b);
  // packs is signed: move the words into its range and back.
  const __m128i bias = _mm_set1_epi32(0x8000);
  return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(w, bias), _mm_sub_epi32(w, bias)), _mm_set1_epi16(short(0x8000)));
}

// Eight pixels per step.
template <int RShift, uint32_t RMask, int GShift, uint32_t GMask>
ORBIT_SSE2 size_t Conv32To16(const uint8_t* src, uint8_t* dst, size_t pixels) {
  size_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    __m128i a = Pack16<RShift, RMask, GShift, GMask>(Load(src + i * 4));
    __m128i b = Pack16<RShift, RMask, GShift, GMask>(Load(src + i * 4 + 16));
    Store(dst + i * 2, _mm_unpacklo_epi64(a, b));
  }
  return i;
}
}  // namespace

ORBIT_SSE2 void Conv32To15_SSE2(const uint8_t* src, uint8_t* dst, size_t pixels) {
  size_t i = Conv32To16<9, 0x7C00, 6, 0x03E0>(src, dst, pixels);
  Conv32To15_Portable(src + i * 4, dst + i * 2, pixels - i);
}

ORBIT_SSE2 void Conv32To16_SSE2(const uint8_t* src, uint8_t* dst, size_t pixels) {
  size_t i = Conv32To16<8, 0xF800, 5, 0x07E0>(src, dst, pixels);
  Conv32To16_Portable(src + i * 4, dst + i * 2, pixels - i);
}

// Sixteen pixels per step: the RRRGGGBB index of each in its 32-bit lane,
// narrowed twice (the values fit a byte, so neither pack saturates).
ORBIT_SSE2 void Fake32To8_SSE2(const uint8_t* src, uint8_t* dst, size_t n) {
  const __m128i mr = _mm_set1_epi32(0xE0), mg = _mm_set1_epi32(0x1C), mb = _mm_set1_epi32(0x03);
  auto index = [&](__m128i p) ORBIT_SSE2 {
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), mr), _mm_and_si128(_mm_srli_epi32(p, 11), mg)),
                        _mm_and_si128(_mm_srli_epi32(p, 6), mb));
  };
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i a = index(Load(src + i * 4)), b = index(Load(src + i * 4 + 16));
    __m128i c = index(Load(src + i * 4 + 32)), e = index(Load(src + i * 4 + 48));
    Store(dst + i, _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, e)));
  }
  Fake32To8_Portable(src + i * 4, dst + i, n - i);
}

ORBIT_SSE2 void DPixel16_SSE2(const uint8_t* s, uint8_t* d, int32_t xres) {
  int32_t x = 0;
  for (; x + 8 <= xres; x += 8) {
    __m128i p = Load(s + x * 2);
    Store(d + x * 4, _mm_unpacklo_epi16(p, p));
    Store(d + x * 4 + 16, _mm_unpackhi_epi16(p, p));
  }
  DPixel16_Portable(s + x * 2, d + x * 4, xres - x);
}

ORBIT_SSE2 void DPixel32_SSE2(const uint8_t* s, uint8_t* d, size_t row, int32_t xres) {
  int32_t x = 0;
  for (; x + 4 <= xres; x += 4) {
    __m128i p = Load(s + x * 4);
    __m128i lo = _mm_unpacklo_epi32(p, p), hi = _mm_unpackhi_epi32(p, p);
    Store(d + x * 8, lo);
    Store(d + x * 8 + 16, hi);
    Store(d + row + x * 8, lo);
    Store(d + row + x * 8 + 16, hi);
  }
  DPixel32_Portable(s + x * 4, d + x * 8, row, xres - x);
}

// When every cell is a whole number of four-pixel groups, each group's
// channels are summed down the band in one register (16 bits a channel) and
// the cell's groups added across: the page is read once, nothing else is
// stored. Other widths take the portable sums.
ORBIT_SSE2 void TextBand_SSE2(const VESA_Surface* S, int32_t y0, int32_t y1, int32_t cols, uint8_t* out) {
  const int32_t w = S->XRes;
  if (w % (cols * 4) != 0) return TextBand_Portable(S, y0, y1, cols, out);
  const uint8_t* nearest = NearestTextColour();
  const uint8_t* first = S->Data + size_t(y0) * size_t(S->BPSL);
  const size_t pitch = size_t(S->BPSL);
  const uint32_t inv = TextReciprocal(uint32_t(w / cols * (y1 - y0)));
  const int32_t groups = w / cols / 4;
  const __m128i zero = _mm_setzero_si128();
  // At least four pixels a cell: the reciprocal fits 16 bits, and the mean
  // of each channel is the high half of the product.
  const __m128i invv = _mm_set1_epi16(short(uint16_t(inv)));
  const __m128i place = _mm_setr_epi16(1, 16, 256, 0, 0, 0, 0, 0);
  for (int32_t c = 0; c < cols; ++c) {
    __m128i sum = zero;
    for (int32_t k = 0; k < groups; ++k) {
      const uint8_t* s = first + size_t(c * groups + k) * 16;
      for (int32_t y = y0; y < y1; ++y, s += pitch) {
        __m128i p = Load(s);
        sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_unpacklo_epi8(p, zero), _mm_unpackhi_epi8(p, zero)));
      }
    }
    sum = _mm_add_epi16(sum, _mm_unpackhi_epi64(sum, sum));  // four pixels' channels -> one pixel's
    __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(sum, invv), 4);
    __m128i idx = _mm_madd_epi16(q, place);  // blue + green * 16, red * 256
    idx = _mm_add_epi32(idx, _mm_srli_epi64(idx, 32));
    out[c] = nearest[uint32_t(_mm_cvtsi128_si32(idx))];
  }
}
