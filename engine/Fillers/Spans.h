// Spans.h -- the pieces the fillers' portable span routines share with their
// wide variants (Gouraud_sse2.cpp, Gouraud_avx2.cpp, Textured_sse2.cpp,
// Textured_avx512.cpp, Sprites_sse2.cpp), and those variants' entry points.
// Internal to the fillers; every variant writes the bytes its portable
// routine writes, and Gouraud.cpp, Textured.cpp and Sprites.cpp choose among
// them by Cpu_Use() once per triangle or sprite.
#pragma once
#include <algorithm>
#include <cstdint>

#include "engine/Fillers/Fillers.h"

// ---- Gouraud: 8.8 starts and steps of three intensities along a row.
struct Ramp {
  int32_t start[3], step[3];
};

// Integer part of pixel k's 8.8 value; the accumulators are 16-bit words.
inline uint32_t Ramp_At(int32_t start, int32_t step, uint32_t k) {
  return (uint32_t(start) + k * uint32_t(step)) >> 8 & 0xFF;
}

// Pixels k .. k + n - 1 of a ramp at px: RGBGouraud writes the light (c2 in
// byte 0, c0 in byte 2), RGBTGouraudMMX scales the page by light / 128.
typedef void (*RampPixels)(const Ramp& g, uint32_t k, int32_t n, uint32_t* px);
void Ramp_Pixels_Portable(const Ramp& g, uint32_t k, int32_t n, uint32_t* px);
void Ramp_Scale_Portable(const Ramp& g, uint32_t k, int32_t n, uint32_t* px);
void Ramp_Pixels_SSE2(const Ramp& g, uint32_t k, int32_t n, uint32_t* px);
void Ramp_Scale_SSE2(const Ramp& g, uint32_t k, int32_t n, uint32_t* px);

// Columns of the span [L, L + w) that lie on the page: first column and count.
inline bool Span_Visible(const SpanRow& r, int32_t w, int32_t* x0, int32_t* n) {
  *x0 = std::max(r.L, 0);
  int32_t x1 = std::min(r.L + w - 1, r.ColMax);
  *n = x1 - *x0 + 1;
  return *n > 0;
}

// One light ramp along a row of W = R - L + Extra pixels.
template <int32_t Extra, Ramp (*Make)(const float* l, const float* r, int32_t w), RampPixels Pixels>
void Ramp_Row(const SpanRow& r, const void*) {
  const int32_t w = r.R - r.L + Extra;
  int32_t x0, n;
  if (w <= 0 || !Span_Visible(r, w, &x0, &n)) return;
  const Ramp g = Make(r.LA, r.RA, w);
  Pixels(g, uint32_t(x0 - r.L), n, reinterpret_cast<uint32_t*>(r.Row) + x0);
}

// The rows of RGBGouraud (pixels L .. R) and RGBTGouraudMMX (L .. R - 1) at
// each level; their context is unused.
void GouraudRow_SSE2(const SpanRow& r, const void* ctx);
void TGouraudRow_SSE2(const SpanRow& r, const void* ctx);
void GouraudRow_AVX2(const SpanRow& r, const void* ctx);
void TGouraudRow_AVX2(const SpanRow& r, const void* ctx);

// ---- textured: pixels [k0, k1) of a chunk starting at column x, whose
// first pixel is pixel j0 of the row; U0, V0 and the steps are 8.8 values.
struct Chunk {
  uint8_t* row;
  int32_t x, k0, k1;
  uint32_t U0, V0;
  int32_t du, dv;
  int32_t j0;
};

inline uint32_t Texel_Index(uint32_t u, uint32_t v) { return (v & 0xFF00u) | (u >> 8 & 0xFFu); }

// The light of PG_Texture_32: halved intensities, 8.8, as in RGBGouraud.
struct Light {
  int32_t start[3], step[3];  // blue, green, red
};

// The pixel rules of the 32-bit routines.
struct Opaque {
  static uint32_t Px(uint32_t, uint32_t t, uint32_t) { return t; }
};
struct Half {
  static uint32_t Px(uint32_t d, uint32_t t, uint32_t) { return ((d & 0xFEFEFEFEu) + t) >> 1; }
};
struct Lit {
  static uint32_t Px(uint32_t, uint32_t t, uint32_t light) { return (t >> 1) + light; }
};

// One pixel at a time. Accumulators are stepped by addition: the same values
// as start + k x step, since both wrap alike.
template <class Rule, bool UsesLight>
void Chunk_Portable(const Chunk& c, const uint32_t* tex, const Light* g) {
  uint32_t* px = reinterpret_cast<uint32_t*>(c.row) + c.x;
  uint32_t u = c.U0 + uint32_t(c.k0) * uint32_t(c.du), v = c.V0 + uint32_t(c.k0) * uint32_t(c.dv);
  uint32_t acc[3] = {}, step[3] = {};
  if constexpr (UsesLight) {
    for (int i = 0; i < 3; ++i) {
      step[i] = uint32_t(g->step[i]);
      acc[i] = uint32_t(g->start[i]) + uint32_t(c.j0 + c.k0) * step[i];
    }
  }
  for (int32_t k = c.k0; k < c.k1; ++k) {
    uint32_t light = 0;
    if constexpr (UsesLight) {
      light = (acc[0] >> 8 & 0xFF) | (acc[1] >> 8 & 0xFF) << 8 | (acc[2] >> 8 & 0xFF) << 16;
      for (int i = 0; i < 3; ++i) acc[i] += step[i];
    }
    px[k] = Rule::Px(px[k], tex[Texel_Index(u, v)], light);
    u += uint32_t(c.du), v += uint32_t(c.dv);
  }
}

// The 32-bit textured rows of the wide levels, one per rule; their context
// is the texels. AVX-512 keeps the SSE2 opaque row: a plain store gains
// nothing from the masked lanes (measured).
void Row32Opaque_SSE2(const SpanRow& r, const void* ctx);
void Row32Half_SSE2(const SpanRow& r, const void* ctx);
void Row32Lit_SSE2(const SpanRow& r, const void* ctx);
void Row32Half_AVX512(const SpanRow& r, const void* ctx);
void Row32Lit_AVX512(const SpanRow& r, const void* ctx);

// ---- sprites: one texel added to a page pixel with per-channel saturation;
// All4 also adds byte 3 (the packed-add variant), otherwise byte 3 stays.
template <bool All4>
inline void Sprite_Add(uint8_t* dst, const uint8_t* t) {
  auto sat = [](unsigned s) { return s > 255 ? uint8_t(255) : uint8_t(s); };
  dst[0] = sat(unsigned(dst[0]) + t[0]);
  dst[1] = sat(unsigned(dst[1]) + t[1]);
  dst[2] = sat(unsigned(dst[2]) + t[2]);
  if (All4) dst[3] = sat(unsigned(dst[3]) + t[3]);
}
// w pixels at dst from texel row trow, the texels' byte offsets in cols;
// Row4 adds byte 3 too.
void Sprite_Row_SSE2(uint8_t* dst, const uint8_t* trow, const uint32_t* cols, int32_t w);
void Sprite_Row4_SSE2(uint8_t* dst, const uint8_t* trow, const uint32_t* cols, int32_t w);
