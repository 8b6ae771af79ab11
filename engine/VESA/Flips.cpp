// Flips.cpp -- the flip routines: each copies the page to the screen once per
// frame and converts it on the way. They are the only code that touches video
// memory; target rows are written back to back (a mode's pitch is its width
// times its pixel size). Straight copies move whole words, the conversions
// work on four pixels per SSE2 step.
#include <immintrin.h>

#include <cstring>

#include "engine/DPMI/DPMI.h"
#include "engine/VESA/VESA.h"
#include "engine/MISC/CPU.h"
#include "platform/pc.h"

namespace {
inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Four 32-bit pixels -> four packed 16-bit words (fields as the shifts say).
template <int RShift, uint32_t RMask, int GShift, uint32_t GMask>
inline __m128i Pack16(__m128i p) {
  const __m128i rm = _mm_set1_epi32(int(RMask)), gm = _mm_set1_epi32(int(GMask)), bm = _mm_set1_epi32(0x1F);
  __m128i r = _mm_and_si128(_mm_srli_epi32(p, RShift), rm);
  __m128i g = _mm_and_si128(_mm_srli_epi32(p, GShift), gm);
  __m128i b = _mm_and_si128(_mm_srli_epi32(p, 3), bm);
  __m128i w = _mm_or_si128(_mm_or_si128(r, g), b);
  // packs is signed: move the words into its range and back.
  const __m128i bias = _mm_set1_epi32(0x8000);
  return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(w, bias), _mm_sub_epi32(w, bias)), _mm_set1_epi16(short(0x8000)));
}

// 15 bits: red >> 3 to 10-14, green >> 3 to 5-9, blue >> 3 to 0-4.
inline __m128i To15(__m128i p) { return Pack16<9, 0x7C00, 6, 0x03E0>(p); }
// 16 bits: red >> 3 to 11-15, green >> 2 to 5-10, blue >> 3 to 0-4.
inline __m128i To16(__m128i p) { return Pack16<8, 0xF800, 5, 0x07E0>(p); }

#define ORBIT_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

bool Have512() {
  return Cpu_Probe().AVX512VBMI && !VESA_PortableOnly;
}

// GCC 12's AVX-512 intrinsic headers start many operations from a register
// they deliberately leave undefined (_mm512_undefined_epi32 as the merge source
// of an unmasked operation); once inlined here, the middle end reports those
// as (maybe) used uninitialized. The lanes are never read, so the warnings say
// nothing about this code: silence them for these functions only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Four pixels of 4 bytes to 12 bytes of blue, green, red, sixteen at a time.
ORBIT_AVX512 void Conv32To24_512(const uint8_t* src, uint8_t* dst, size_t groups) {
  alignas(64) static const uint8_t pick[64] = {0,  1,  2,  4,  5,  6,  8,  9,  10, 12, 13, 14, 16, 17, 18, 20,
                                               21, 22, 24, 25, 26, 28, 29, 30, 32, 33, 34, 36, 37, 38, 40, 41,
                                               42, 44, 45, 46, 48, 49, 50, 52, 53, 54, 56, 57, 58, 60, 61, 62};
  const __m512i idx = _mm512_load_si512(pick);
  size_t g = 0;
  for (; g + 4 <= groups; g += 4) {
    __m512i p = _mm512_loadu_si512(src + g * 16);
    _mm512_mask_storeu_epi8(dst + g * 12, 0x0000FFFFFFFFFFFFull, _mm512_permutexvar_epi8(idx, p));
  }
  for (; g < groups; ++g) {
    for (int k = 0; k < 4; ++k) std::memcpy(dst + g * 12 + size_t(k) * 3, src + g * 16 + size_t(k) * 4, 3);
  }
}

// RRRGGGBB indices, sixteen pixels per step.
ORBIT_AVX512 void Fake32To8_512(const uint8_t* src, uint8_t* dst, size_t n) {
  const __m512i mr = _mm512_set1_epi32(0xE0), mg = _mm512_set1_epi32(0x1C), mb = _mm512_set1_epi32(0x03);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m512i p = _mm512_loadu_si512(src + i * 4);
    __m512i v = _mm512_or_si512(_mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(p, 16), mr),
                                                _mm512_and_si512(_mm512_srli_epi32(p, 11), mg)),
                                _mm512_and_si512(_mm512_srli_epi32(p, 6), mb));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm512_cvtepi32_epi8(v));
  }
  for (; i < n; ++i) {
    const uint8_t* p = src + i * 4;
    dst[i] = uint8_t(((p[2] >> 5) << 5) + ((p[1] >> 5) << 2) + (p[0] >> 6));
  }
}

// Character 219 with the attribute of each pixel, sixteen cells per step. The top bits of blue,
// green and red are shifted straight into attribute bits 0-2 of the high byte; the brightness sum
// comes from two multiply-adds of the bytes with weights 1, 1, 1, 0.
ORBIT_AVX512 void Text32_512(const uint8_t* src, uint8_t* dst, size_t cells) {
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
  for (; i < cells; ++i) {
    uint32_t b = src[i * 4], g = src[i * 4 + 1], r = src[i * 4 + 2];
    dst[i * 2] = 219;
    dst[i * 2 + 1] = uint8_t((r + g + b >= 255 ? 8 : 0) + (r >= 128 ? 4 : 0) + (g >= 128 ? 2 : 0) + (b >= 128 ? 1 : 0));
  }
}

// Each pixel twice across into this row and the next, sixteen at a time; says
// how far across it got.
ORBIT_AVX512 int32_t DPixel32Row_512(const uint8_t* s, uint8_t* d, size_t row, int32_t xres) {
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
  return x;
}

// Sixteen pixels at a time: 32-bit lanes shifted and masked into place, then
// narrowed to 16 bits.
template <int RShift, uint32_t RMask, int GShift, uint32_t GMask>
ORBIT_AVX512 void Conv32To16_512(const uint8_t* src, uint8_t* dst, size_t pixels) {
  const __m512i rm = _mm512_set1_epi32(int(RMask)), gm = _mm512_set1_epi32(int(GMask)), bm = _mm512_set1_epi32(0x1F);
  size_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    __m512i p = _mm512_loadu_si512(src + i * 4);
    __m512i w = _mm512_or_si512(_mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(p, RShift), rm),
                                                _mm512_and_si512(_mm512_srli_epi32(p, GShift), gm)),
                                _mm512_and_si512(_mm512_srli_epi32(p, 3), bm));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 2), _mm512_cvtepi32_epi16(w));
  }
  for (; i < pixels; ++i) {
    uint32_t p;
    std::memcpy(&p, src + i * 4, 4);
    uint16_t w = uint16_t(((p >> RShift) & RMask) | ((p >> GShift) & GMask) | ((p >> 3) & 0x1F));
    std::memcpy(dst + i * 2, &w, 2);
  }
}
#pragma GCC diagnostic pop  // the AVX-512 intrinsic headers' undefined registers

template <__m128i (*Conv)(__m128i)>
void Conv32To16(const uint8_t* src, uint8_t* dst, size_t pairs) {
  size_t i = 0;
  for (; i + 4 <= pairs; i += 4) {  // eight pixels per step
    __m128i a = Conv(Load(src + i * 8));
    __m128i b = Conv(Load(src + i * 8 + 16));
    Store(dst + i * 4, _mm_unpacklo_epi64(a, b));
  }
  for (; i < pairs; ++i) {
    __m128i v = Conv(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i * 8)));
    uint32_t w = uint32_t(_mm_cvtsi128_si32(v));
    std::memcpy(dst + i * 4, &w, 4);
  }
}
}  // namespace

bool VESA_PortableOnly = false;

void Flip_Linear(VESA_Surface* S) {
  std::memcpy(S->Target, S->Data, size_t(S->PageSize / 4) * 4);
  Display_FrameDone();
}

void Flip_YMLinear(VESA_Surface* S) {
  int32_t rows = S->YRes < VMode.YRes ? S->YRes : VMode.YRes;
  std::memcpy(VGAPtr, S->Data, size_t(rows) * size_t(S->BPSL));
  Display_FrameDone();
}

void Flip_Banks(VESA_Surface* S) {
  uint8_t bank = 0;  // kept in 8 bits
  const uint8_t* src = S->Data;
  int32_t left = S->PageSize;
  DPMI_Regs r{};
  auto select = [&] {
    r.AX = 0x4F05;
    r.BX = 0;
    r.DX = bank;
    DPMI_int86(0x10, &r, &r);
  };
  while (left >= 65536) {
    select();
    std::memcpy(VGAPtr, src, 65536);
    src += 65536;
    left -= 65536;
    bank = uint8_t(bank + Granola);
  }
  select();
  std::memcpy(VGAPtr, src, size_t(left));
  Display_FrameDone();
}

void Flip_DPixel_8(VESA_Surface* S) {
  uint8_t* dst = VGAPtr;
  size_t w2 = size_t(S->XRes) * 2;
  for (int32_t y = 0; y < S->YRes; ++y) {
    const uint8_t* s = S->Data + size_t(y) * size_t(S->BPSL);
    uint8_t* d = dst + size_t(S->YOffs[y]) * 4;
    for (int32_t x = 0; x < S->XRes; ++x) d[2 * x] = d[2 * x + 1] = s[x];
    std::memcpy(d + w2, d, w2);
  }
  Display_FrameDone();
}

void Flip_DPixel_16(VESA_Surface* S) {
  uint8_t* dst = VGAPtr;
  size_t row = size_t(S->XRes) * 4;  // bytes of one doubled target row
  for (int32_t y = 0; y < S->YRes; ++y) {
    const uint8_t* s = S->Data + size_t(y) * size_t(S->BPSL);
    uint8_t* d = dst + (size_t(S->YOffs[y]) * 4) * 2;
    int32_t x = 0;
    for (; x + 8 <= S->XRes; x += 8) {
      __m128i p = Load(s + x * 2);
      Store(d + x * 4, _mm_unpacklo_epi16(p, p));
      Store(d + x * 4 + 16, _mm_unpackhi_epi16(p, p));
    }
    for (; x < S->XRes; ++x) {
      std::memcpy(d + x * 4, s + x * 2, 2);
      std::memcpy(d + x * 4 + 2, s + x * 2, 2);
    }
    std::memcpy(d + row, d, row);
  }
  Display_FrameDone();
}

void Flip_DPixel_32(VESA_Surface* S) {
  const bool wide = Have512();
  uint8_t* dst = VGAPtr;
  size_t row = size_t(S->XRes) * 8;
  for (int32_t y = 0; y < S->YRes; ++y) {
    const uint8_t* s = S->Data + size_t(y) * size_t(S->BPSL);
    uint8_t* d = dst + (size_t(S->YOffs[y]) * 4) * 4;
    int32_t x = wide ? DPixel32Row_512(s, d, row, S->XRes) : 0;
    for (; x + 4 <= S->XRes; x += 4) {
      __m128i p = Load(s + x * 4);
      __m128i lo = _mm_unpacklo_epi32(p, p), hi = _mm_unpackhi_epi32(p, p);
      Store(d + x * 8, lo);
      Store(d + x * 8 + 16, hi);
      Store(d + row + x * 8, lo);
      Store(d + row + x * 8 + 16, hi);
    }
    for (; x < S->XRes; ++x) {
      for (int k = 0; k < 2; ++k) {
        std::memcpy(d + x * 8 + k * 4, s + x * 4, 4);
        std::memcpy(d + row + x * 8 + k * 4, s + x * 4, 4);
      }
    }
  }
  Display_FrameDone();
}

void Flip_Conv32_15(VESA_Surface* S) {
  if (Have512()) {
    Conv32To16_512<9, 0x7C00, 6, 0x03E0>(S->Data, S->Target, size_t(S->PageSize) / 8 * 2);
  } else {
    Conv32To16<To15>(S->Data, S->Target, size_t(S->PageSize) / 8);
  }
  Display_FrameDone();
}

void Flip_Conv32_16(VESA_Surface* S) {
  if (Have512()) {
    Conv32To16_512<8, 0xF800, 5, 0x07E0>(S->Data, S->Target, size_t(S->PageSize) / 8 * 2);
  } else {
    Conv32To16<To16>(S->Data, S->Target, size_t(S->PageSize) / 8);
  }
  Display_FrameDone();
}

void Flip_Conv32_24(VESA_Surface* S) {
  if (Have512()) {
    Conv32To24_512(S->Data, S->Target, size_t(S->PageSize) / 16);
    Display_FrameDone();
    return;
  }
  const uint8_t* s = S->Data;
  uint8_t* d = S->Target;
  size_t groups = size_t(S->PageSize) / 16;
  for (size_t g = 0; g < groups; ++g, s += 16, d += 12) {
    // Four pixels BGRx -> twelve bytes BGR: three 32-bit stores.
    uint32_t p0, p1, p2, p3;
    std::memcpy(&p0, s, 4);
    std::memcpy(&p1, s + 4, 4);
    std::memcpy(&p2, s + 8, 4);
    std::memcpy(&p3, s + 12, 4);
    uint32_t w0 = (p0 & 0xFFFFFF) | (p1 << 24);
    uint32_t w1 = ((p1 >> 8) & 0xFFFF) | (p2 << 16);
    uint32_t w2 = ((p2 >> 16) & 0xFF) | (p3 << 8);
    std::memcpy(d, &w0, 4);
    std::memcpy(d + 4, &w1, 4);
    std::memcpy(d + 8, &w2, 4);
  }
  Display_FrameDone();
}

void Flip_Fake32_8(VESA_Surface* S) {
  if (Have512()) {
    Fake32To8_512(S->Data, VGAPtr, size_t(S->XRes) * size_t(S->YRes));
    Display_FrameDone();
    return;
  }
  const uint8_t* s = S->Data;
  uint8_t* d = VGAPtr;
  size_t n = size_t(S->XRes) * size_t(S->YRes), i = 0;
  const __m128i mr = _mm_set1_epi32(0xE0), mg = _mm_set1_epi32(0x1C), mb = _mm_set1_epi32(0x03);
  auto index = [&](__m128i p) {
    // RRRGGGBB: (red >> 5) << 5 | (green >> 5) << 2 | blue >> 6
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), mr), _mm_and_si128(_mm_srli_epi32(p, 11), mg)),
                        _mm_and_si128(_mm_srli_epi32(p, 6), mb));
  };
  for (; i + 16 <= n; i += 16) {
    __m128i a = index(Load(s + i * 4)), b = index(Load(s + i * 4 + 16));
    __m128i c = index(Load(s + i * 4 + 32)), e = index(Load(s + i * 4 + 48));
    Store(d + i, _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, e)));
  }
  for (; i < n; ++i) {
    const uint8_t* p = s + i * 4;
    d[i] = uint8_t(((p[2] >> 5) << 5) + ((p[1] >> 5) << 2) + (p[0] >> 6));
  }
  Display_FrameDone();
}

void Flip_Fake16_8(VESA_Surface* S) {
  const uint8_t* s = S->Data;
  uint8_t* d = VGAPtr;
  size_t n = size_t(S->XRes) * size_t(S->YRes);
  for (size_t i = 0; i < n; ++i) {
    uint16_t w = uint16_t(s[i * 2] | s[i * 2 + 1] << 8);
    uint32_t r5 = w >> 11, g6 = (w >> 5) & 63, b5 = w & 31;
    d[i] = uint8_t(((r5 >> 2) << 5) + ((g6 >> 3) << 2) + (b5 >> 3));
  }
  Display_FrameDone();
}

void Flip_Emu8_32(VESA_Surface* S) {
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) {
    const uint8_t* p = S->Palette + i * 3;
    lut[i] = uint32_t(p[2] * 4) | uint32_t(p[1] * 4) << 8 | uint32_t(p[0] * 4) << 16;
  }
  const uint8_t* s = S->Data;
  uint8_t* d = VGAPtr;
  size_t n = size_t(S->XRes) * size_t(S->YRes);
  for (size_t i = 0; i < n; ++i) {
    uint32_t old;
    std::memcpy(&old, d + i * 4, 4);
    uint32_t v = (old & 0xFF000000u) | lut[s[i]];  // the fourth byte stays
    std::memcpy(d + i * 4, &v, 4);
  }
  Display_FrameDone();
}

void Flip_Text32(VESA_Surface* S) {
  if (Have512()) {
    Text32_512(S->Data, VGAPtr, size_t(S->PageSize) / 4);
    Display_FrameDone();
    return;
  }
  const uint8_t* s = S->Data;
  uint8_t* d = VGAPtr;
  size_t cells = size_t(S->PageSize) / 4;
  for (size_t i = 0; i < cells; ++i) {
    uint32_t b = s[i * 4], g = s[i * 4 + 1], r = s[i * 4 + 2];
    uint8_t at = uint8_t((r + g + b >= 255 ? 8 : 0) + (r >= 128 ? 4 : 0) + (g >= 128 ? 2 : 0) + (b >= 128 ? 1 : 0));
    d[i * 2] = 219;
    d[i * 2 + 1] = at;
  }
  Display_FrameDone();
}

namespace {
// The 16 text colours as the adapter shows them (0x00RRGGBB).
constexpr uint32_t kTextColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                       0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The nearest text colour of every colour at 4 bits per channel (index
// red << 8 | green << 4 | blue): one look-up per half cell instead of sixteen
// distances, from a table small enough to stay in the first-level cache while
// the page streams past (the text colours' levels are 85 apart; steps of 16
// do not blur them).
const uint8_t* NearestTextColour() {
  static uint8_t table[4096];
  static const bool built = [] {
    for (int i = 0; i < 4096; ++i) {
      int r = ((i >> 8) & 15) * 16 + 8, g = ((i >> 4) & 15) * 16 + 8, b = (i & 15) * 16 + 8;
      int best = 0, bestD = 1 << 30;
      for (int c = 0; c < 16; ++c) {
        int dr = r - int(kTextColours[c] >> 16), dg = g - int((kTextColours[c] >> 8) & 0xFF),
            db = b - int(kTextColours[c] & 0xFF);
        int d = dr * dr + dg * dg + db * db;
        if (d < bestD) bestD = d, best = c;
      }
      table[i] = uint8_t(best);
    }
    return true;
  }();
  (void)built;
  return table;
}

constexpr int kMaxHalfCellsAcross = 256;

// The means of a half cell's channel sums over n pixels go through the
// rounded-up reciprocal inv = Reciprocal(n): exact for a cell of one colour
// as long as n * 255 stays below 2^16 (the flip makes sure).
inline uint32_t Reciprocal(uint32_t n) { return (65536 + n - 1) / n; }
// The look-up index of a half cell from its channel sums (blue, green, red).
inline uint32_t MeanIndex(uint32_t b, uint32_t g, uint32_t r, uint32_t inv) {
  // >> 16 for the mean, >> 4 for 4 bits
  return ((r * inv) >> 20) << 8 | ((g * inv) >> 20) << 4 | ((b * inv) >> 20);
}

// The text colour of every half cell of one band of page rows [y0, y1).
// When every cell is a whole number of four-pixel groups, each group's
// channels are summed down the band in one register (16 bits a channel) and
// the cell's groups added across: the page is read once, nothing else is
// stored. Other widths sum column by column.
void TextBand(const VESA_Surface* S, int32_t y0, int32_t y1, int32_t cols, uint8_t* out) {
  const int32_t w = S->XRes;
  const uint8_t* nearest = NearestTextColour();
  const uint8_t* first = S->Data + size_t(y0) * size_t(S->BPSL);
  const size_t pitch = size_t(S->BPSL);
  const uint32_t inv = Reciprocal(uint32_t(w / cols * (y1 - y0)));
  if (w % (cols * 4) == 0) {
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
    return;
  }
  for (int32_t c = 0; c < cols; ++c) {
    int32_t x0 = int32_t(int64_t(c) * w / cols), x1 = int32_t(int64_t(c + 1) * w / cols);
    uint32_t b = 0, g = 0, r = 0;
    for (int32_t y = y0; y < y1; ++y) {
      const uint8_t* s = first + size_t(y - y0) * pitch;
      for (int32_t x = x0; x < x1; ++x) {
        b += s[x * 4];
        g += s[x * 4 + 1];
        r += s[x * 4 + 2];
      }
    }
    out[c] = nearest[MeanIndex(b, g, r, Reciprocal(uint32_t((x1 - x0) * (y1 - y0))))];
  }
}
}  // namespace

// A text mode smaller than the page: every character cell shows two vertically
// stacked samples of the page, the mean colour of the top half as the
// foreground of the upper-half block (DFh) and that of the bottom half as the
// background. Text colours 8-15 as backgrounds need blinking switched off
// (INT 10h 1003h), which a mode set turns back on: it is asked every frame.
void Flip_TextHalf32(VESA_Surface* S) {
  const int32_t cols = VMode.XRes, rows = VMode.YRes;
  const int32_t bandRows = rows > 0 ? (S->YRes + 2 * rows - 1) / (2 * rows) : 0;
  const int32_t cellCols = cols > 0 ? (S->XRes + cols - 1) / cols : 0;
  if (cols <= 0 || rows <= 0 || cols > kMaxHalfCellsAcross || S->XRes < cols ||
      S->YRes < 2 * rows || bandRows * cellCols * 255 >= 65536) {
    Display_FrameDone();
    return;
  }
  DPMI_Regs r{};
  r.AX = 0x1003;
  r.BX = 0;
  DPMI_int86(0x10, &r, &r);
  uint8_t top[kMaxHalfCellsAcross], bottom[kMaxHalfCellsAcross];
  const int32_t halves = 2 * rows;
  for (int32_t row = 0; row < rows; ++row) {
    int32_t h = 2 * row;
    TextBand(S, int32_t(int64_t(h) * S->YRes / halves), int32_t(int64_t(h + 1) * S->YRes / halves), cols, top);
    TextBand(S, int32_t(int64_t(h + 1) * S->YRes / halves), int32_t(int64_t(h + 2) * S->YRes / halves), cols,
             bottom);
    uint8_t* d = VGAPtr + size_t(row) * size_t(cols) * 2;
    for (int32_t c = 0; c < cols; ++c) {
      d[c * 2] = 0xDF;
      d[c * 2 + 1] = uint8_t(top[c] | bottom[c] << 4);
    }
  }
  Display_FrameDone();
}

// Combinations the engine has no conversion for: the frame is drawn, nothing
// reaches the screen.
void Flip_Text15(VESA_Surface*) { Display_FrameDone(); }
void Flip_Text16(VESA_Surface*) { Display_FrameDone(); }
void Flip_Text24(VESA_Surface*) { Display_FrameDone(); }
void Flip_Emu8_15(VESA_Surface*) { Display_FrameDone(); }
void Flip_Emu8_16(VESA_Surface*) { Display_FrameDone(); }
void Flip_Emu8_24(VESA_Surface*) { Display_FrameDone(); }
void Flip_Conv16_15(VESA_Surface*) { Display_FrameDone(); }
void Flip_Conv16_24(VESA_Surface*) { Display_FrameDone(); }
void Flip_Conv16_32(VESA_Surface*) { Display_FrameDone(); }
void Flip_Impossible(VESA_Surface*) { Display_FrameDone(); }
void Flip_BitBlt(VESA_Surface*) { Display_FrameDone(); }
