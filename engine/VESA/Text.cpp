// Text.cpp -- the proportional bitmap font (".AFT"), text drawn into the
// page, the text-screen cursor and character services, the palette, and
// Modulate, the per-channel blend of two 32-bit pages.
#include <immintrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/DPMI/DPMI.h"
#include "engine/VESA/VESA.h"
#include "engine/MISC/CPU.h"
#include "platform/dos.h"
#include "platform/pc.h"

Font* Active_Font = nullptr;
int32_t Basic_FOffs = 0;

namespace {
[[noreturn]] void FontDamaged(const char* name) {
  std::printf("AFT Font File %s is truncated or malformed.\n", name);
  dos_exit(-1);
}
}  // namespace

Font* LoadAFT(const char* name) {
  FILE* f = dos_fopen(name, "rb");
  if (!f) {
    std::printf("AFT Font File %s open failure.\n", name);
    dos_exit(-1);
  }
  uint8_t hdr[3];
  if (std::fread(hdr, 1, 3, f) != 3) {
    dos_fclose(f);
    FontDamaged(name);
  }
  uint8_t W = hdr[0], H = hdr[1], b = hdr[2];
  if (W == 0 || H == 0 || (b != 1 && b != 2 && b != 4 && b != 8)) {
    dos_fclose(f);
    FontDamaged(name);
  }
  Font* fnt = static_cast<Font*>(std::calloc(1, sizeof(Font)));
  fnt->Width = W;
  fnt->Height = H;
  fnt->Bits = b;
  fnt->CellSize = uint16_t(W * H);
  size_t pixels = size_t(W) * H * 128;
  fnt->Glyphs = static_cast<uint8_t*>(std::malloc(pixels));
  fnt->Widths = static_cast<uint8_t*>(std::malloc(128));
  // Pixels are packed 8 / b to a byte, the first pixel in the lowest bits.
  int per = 8 / b;
  uint8_t mask = uint8_t((1u << b) - 1);
  size_t stored = 0;
  while (stored < pixels) {
    int c = std::fgetc(f);
    if (c == EOF) {
      dos_fclose(f);
      FontDamaged(name);
    }
    for (int p = 0; p < per && stored < pixels; ++p) fnt->Glyphs[stored++] = uint8_t((c >> (p * b)) & mask);
  }
  if (std::fread(fnt->Widths, 1, 128, f) != 128) {
    dos_fclose(f);
    FontDamaged(name);
  }
  fnt->Widths[32] = uint8_t(fnt->Widths[32] - 1);
  dos_fclose(f);
  return fnt;
}

int32_t OutTextXY(uint8_t* page, int32_t x, int32_t y, const char* text, uint8_t colour) {
  const Font* fnt = Active_Font;
  int32_t n = (BPP + 1) / 8;
  if (!fnt || y >= YRes - fnt->Height) return y;
  for (const uint8_t* t = reinterpret_cast<const uint8_t*>(text); *t; ++t) {
    uint8_t ch = *t & 0x7F;
    int32_t w = fnt->Widths[ch];
    if (*t == 13 || *t == 10 || x + w + 2 >= XRes) {
      y += fnt->Height + 2;
      x = Basic_FOffs;
      if (y >= YRes - fnt->Height) return y;
    }
    // The glyph cell is Width pixels wide: a wider advance draws no more.
    int32_t drawn = w < fnt->Width ? w : fnt->Width;
    const uint8_t* g = fnt->Glyphs + size_t(ch) * fnt->CellSize;
    for (int r = 0; r < fnt->Height; ++r) {
      for (int i = 0; i < drawn; ++i) {
        if (g[r * fnt->Width + i] != 1) continue;
        int32_t px = x + i;
        if (px < 0 || px >= XRes || y + r < 0) continue;
        std::memset(page + size_t(YOffs[y + r] + px) * size_t(n), colour, size_t(n));
      }
    }
    x += w + 2;
  }
  return y;
}

void GotoXY(uint8_t col, uint8_t row) {
  DPMI_Regs r{};
  r.AX = 0x0200;
  r.BX = 0;
  r.DX = uint16_t(row << 8 | col);
  DPMI_int86(0x10, &r, &r);
}

void Put_Char(uint8_t ch) {
  std::fflush(stdout);
  DPMI_Regs r{};
  r.AX = 0x0200;
  r.DX = ch;
  DPMI_int86(0x21, &r, &r);
}

void Set_Palette(const uint8_t* pal) {
  if (!VESA_Pal) return;
  if (Palette_Reserved && pal != VESA_Pal) return;  // the 3-3-2 palette stays
  if (VMode.Flags & VMode_Text) return;
  outp(0x3C8, 0);
  for (int i = 0; i < 768; ++i) outp(0x3C9, pal[i]);
}

namespace {
// GCC 12's AVX-512 intrinsic headers start many operations from a register
// they deliberately leave undefined (_mm512_undefined_epi32 as the merge source
// of an unmasked operation); once inlined here, the middle end reports those
// as (maybe) used uninitialized. The lanes are never read, so the warnings say
// nothing about this code: silence them for these functions only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Sixteen pixels per step: the same products and saturating add.
__attribute__((target("avx512f,avx512bw"))) size_t Modulate512(const uint8_t* s, uint8_t* t, size_t n, uint32_t ws,
                                                                uint32_t wt) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i wsv = _mm512_unpacklo_epi8(_mm512_set1_epi32(int(ws)), zero);
  const __m512i wtv = _mm512_unpacklo_epi8(_mm512_set1_epi32(int(wt)), zero);
  size_t k = 0;
  for (; k + 64 <= n; k += 64) {
    __m512i a = _mm512_loadu_si512(s + k), b = _mm512_loadu_si512(t + k);
    __m512i alo = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(a, zero), wsv), 8);
    __m512i ahi = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(a, zero), wsv), 8);
    __m512i blo = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(b, zero), wtv), 8);
    __m512i bhi = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(b, zero), wtv), 8);
    _mm512_storeu_si512(t + k, _mm512_adds_epu8(_mm512_packus_epi16(alo, ahi), _mm512_packus_epi16(blo, bhi)));
  }
  return k;
}
#pragma GCC diagnostic pop  // the AVX-512 intrinsic headers' undefined registers

bool Modulate512Ok() {
  return Cpu_Probe().AVX512 && !VESA_PortableOnly;
}
}  // namespace

// T = min(255, (S * ws) >> 8 + (T * wt) >> 8) per byte, the weights taken per
// byte position of a pixel. Four pixels per step: 16-bit products, shifted,
// then a saturating byte add.
void Modulate(VESA_Surface* S, VESA_Surface* T, uint32_t ws, uint32_t wt) {
  if (S->BPP != 32 || T->BPP != 32) return;
  uint8_t* s = S->Data;
  uint8_t* t = T->Data;
  // The current page size, but never past either page.
  size_t n = size_t(PageSize);
  if (size_t(S->PageSize) < n) n = size_t(S->PageSize);
  if (size_t(T->PageSize) < n) n = size_t(T->PageSize);
  const __m128i zero = _mm_setzero_si128();
  const __m128i wsv = _mm_unpacklo_epi8(_mm_set1_epi32(int(ws)), zero);
  const __m128i wtv = _mm_unpacklo_epi8(_mm_set1_epi32(int(wt)), zero);
  size_t k = Modulate512Ok() ? Modulate512(s, t, n, ws, wt) : 0;
  for (; k + 16 <= n; k += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + k));
    __m128i alo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), wsv), 8);
    __m128i ahi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), wsv), 8);
    __m128i blo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wtv), 8);
    __m128i bhi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wtv), 8);
    __m128i r = _mm_adds_epu8(_mm_packus_epi16(alo, ahi), _mm_packus_epi16(blo, bhi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + k), r);
  }
  for (; k < n; ++k) {
    uint32_t a = (uint32_t(s[k]) * ((ws >> (8 * (k & 3))) & 0xFF)) >> 8;
    uint32_t b = (uint32_t(t[k]) * ((wt >> (8 * (k & 3))) & 0xFF)) >> 8;
    t[k] = uint8_t(a + b > 255 ? 255 : a + b);
  }
}
