// Textured.cpp -- perspective-correct textured fillers.
//
// Along a row the texture coordinates are divided exactly (u = UZ / RZ) at the
// left end and every 16 pixels, and stepped linearly in between: chunk steps
// are (U1 - U0) >> 4, arithmetic shifts, and the last chunk of a row may be
// shorter but keeps the 16-pixel step. Coordinates are 8.8 fixed point; only
// their integer bytes form the texel index ((v << 8) | u), so they wrap at 256
// by themselves and no index can leave the 256 x 256 texture. Float to integer
// conversions round toward +infinity (Fillers_Ceil).
//
// The 32-bit routines rely on textures whose channel bytes have their lowest
// bit clear: halving a texel, or the sum of a texel and a page pixel with its
// low bits cleared, is then one shift of the whole word.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "engine/Fillers/Fillers.h"
#include "engine/VESA/VESA.h"

namespace {
// Pixels [k0, k1) of a chunk starting at column x, whose first pixel is pixel
// j0 of the row; U0, V0 and the steps are 8.8 values.
struct Chunk {
  uint8_t* row;
  int32_t x, k0, k1;
  uint32_t U0, V0;
  int32_t du, dv;
  int32_t j0;
};

inline uint32_t Texel_Index(uint32_t u, uint32_t v) { return (v & 0xFF00u) | (u >> 8 & 0xFFu); }

// The perspective walk of one row, handing each chunk's visible pixels to draw.
template <class Draw>
void Tex_Row(const SpanRow& r, Draw&& draw) {
  const int32_t w = r.R - r.L;
  if (w <= 0 || r.L > r.ColMax || r.R <= 0) return;
  const float fw = float(w);
  const float sr = (r.RA[0] - r.LA[0]) * 16.0f / fw;
  const float su = (r.RA[1] - r.LA[1]) * 16.0f / fw;
  const float sv = (r.RA[2] - r.LA[2]) * 16.0f / fw;
  float rz = r.LA[0], uz = r.LA[1], vz = r.LA[2];
  auto divide = [&](int32_t* u, int32_t* v) {
    float z = 1.0f / rz;
    *u = Fillers_Ceil(256.0f * z * uz);
    *v = Fillers_Ceil(256.0f * z * vz);
  };
  int32_t U0, V0, U1, V1;
  divide(&U0, &V0);
  rz += sr, uz += su, vz += sv;
  divide(&U1, &V1);
  for (int32_t x = r.L, left = w; left > 0 && x <= r.ColMax; x += 16, left -= 16) {
    const int32_t n = std::min(16, left);
    Chunk c{r.Row,
            x,
            std::max(0, -x),
            std::min(n, r.ColMax - x + 1),
            uint32_t(U0),
            uint32_t(V0),
            int32_t(uint32_t(U1) - uint32_t(U0)) >> 4,
            int32_t(uint32_t(V1) - uint32_t(V0)) >> 4,
            x - r.L};
    if (c.k0 < c.k1) draw(c);
    U0 = U1, V0 = V1;
    rz += sr, uz += su, vz += sv;
    // Left of the page the sums must still be stepped, but the division is
    // only needed for a position some visible chunk starts or ends at.
    if (x + 32 + 15 >= 0) divide(&U1, &V1);
  }
}

// ---- the light of PG_Texture_32: halved intensities, 8.8, as in RGBGouraud.
struct Light {
  int32_t start[3], step[3];  // blue, green, red
};

Light Light_Make(const SpanRow& r, int32_t w) {
  Light g;
  for (int i = 0; i < 3; ++i) {
    g.start[i] = Fillers_Ceil(r.LA[3 + i] * 256.0f);
    g.step[i] = Fillers_Ceil((r.RA[3 + i] - r.LA[3 + i]) * 256.0f / float(w));
  }
  return g;
}

// ---- the pixel rules.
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

// SSE2, four pixels per step: the texels are fetched one by one (a gather
// measured slower than that on the processors at hand), the blend and the
// light are done on the four together.
template <class Rule>
void Chunk_SSE2(const Chunk& c, const uint32_t* tex, const Light* g) {
  constexpr bool kLight = std::is_same_v<Rule, Lit>;
  uint32_t* px = reinterpret_cast<uint32_t*>(c.row) + c.x;
  int32_t k = c.k0;
  uint32_t u = c.U0 + uint32_t(k) * uint32_t(c.du), v = c.V0 + uint32_t(k) * uint32_t(c.dv);
  const uint32_t du = uint32_t(c.du), dv = uint32_t(c.dv);
  __m128i acc[3], step4[3];
  if constexpr (kLight) {
    for (int i = 0; i < 3; ++i) {
      uint32_t st = uint32_t(g->step[i]), a = uint32_t(g->start[i]) + uint32_t(c.j0 + k) * st;
      acc[i] = _mm_setr_epi32(int(a), int(a + st), int(a + 2 * st), int(a + 3 * st));
      step4[i] = _mm_set1_epi32(int(4 * st));
    }
  }
  const __m128i low = _mm_set1_epi32(0xFF);
  for (; k + 4 <= c.k1; k += 4) {
    uint32_t t0 = tex[Texel_Index(u, v)];
    u += du, v += dv;
    uint32_t t1 = tex[Texel_Index(u, v)];
    u += du, v += dv;
    uint32_t t2 = tex[Texel_Index(u, v)];
    u += du, v += dv;
    uint32_t t3 = tex[Texel_Index(u, v)];
    u += du, v += dv;
    __m128i t = _mm_setr_epi32(int(t0), int(t1), int(t2), int(t3));
    __m128i* dst = reinterpret_cast<__m128i*>(px + k);
    __m128i out;
    if constexpr (kLight) {
      __m128i l = _mm_and_si128(_mm_srli_epi32(acc[0], 8), low);
      l = _mm_or_si128(l, _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(acc[1], 8), low), 8));
      l = _mm_or_si128(l, _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(acc[2], 8), low), 16));
      for (int i = 0; i < 3; ++i) acc[i] = _mm_add_epi32(acc[i], step4[i]);
      out = _mm_add_epi32(_mm_srli_epi32(t, 1), l);
    } else {
      __m128i d = _mm_loadu_si128(dst);
      out = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(d, _mm_set1_epi32(int(0xFEFEFEFEu))), t), 1);
    }
    _mm_storeu_si128(dst, out);
  }
  if (k < c.k1) {
    Chunk rest = c;
    rest.k0 = k;
    Chunk_Portable<Rule, kLight>(rest, tex, g);
  }
}

// What a span routine hands its rows: the texels and the vector width.
struct TexCtx {
  const uint8_t* tex;
  int width;
};

template <class Rule>
void Row32(const SpanRow& r, const void* ctx) {
  constexpr bool kLight = std::is_same_v<Rule, Lit>;
  const TexCtx& tc = *static_cast<const TexCtx*>(ctx);
  const uint32_t* tex = reinterpret_cast<const uint32_t*>(tc.tex);
  Light g{};
  if constexpr (kLight) {
    if (r.R - r.L > 0) g = Light_Make(r, r.R - r.L);
  }
  // An opaque texel is a plain store: nothing for a vector unit to add.
  if (tc.width == 0 || std::is_same_v<Rule, Opaque>) {
    Tex_Row(r, [&](const Chunk& c) { Chunk_Portable<Rule, kLight>(c, tex, &g); });
  } else {
    Tex_Row(r, [&](const Chunk& c) { Chunk_SSE2<Rule>(c, tex, &g); });
  }
}

void Row8(const SpanRow& r, const void* ctx) {
  const uint8_t* tex = static_cast<const TexCtx*>(ctx)->tex;
  Tex_Row(r, [&](const Chunk& c) {
    for (int32_t k = c.k0; k < c.k1; ++k) {
      uint32_t u = c.U0 + uint32_t(k) * uint32_t(c.du), v = c.V0 + uint32_t(k) * uint32_t(c.dv);
      c.row[c.x + k] = tex[Texel_Index(u, v)];
    }
  });
}

void Row16(const SpanRow& r, const void* ctx) {
  const uint16_t* tex = reinterpret_cast<const uint16_t*>(static_cast<const TexCtx*>(ctx)->tex);
  Tex_Row(r, [&](const Chunk& c) {
    uint16_t* px = reinterpret_cast<uint16_t*>(c.row) + c.x;
    for (int32_t k = c.k0; k < c.k1; ++k) {
      uint32_t u = c.U0 + uint32_t(k) * uint32_t(c.du), v = c.V0 + uint32_t(k) * uint32_t(c.dv);
      px[k] = tex[Texel_Index(u, v)];
    }
  });
}

// The material's texels, or null when the face has none to draw with -- or
// none wide enough: reading 4-byte texels from a smaller texture would run off
// its end. (A texture that does not say its depth is taken as it comes.)
const uint8_t* Face_Texture(int texelBytes) {
  if (!DoFace || !DoFace->Mat || !DoFace->Mat->Txtr) return nullptr;
  const Texture* t = DoFace->Mat->Txtr;
  if (t->BPP != 0 && int(t->BPP + 1) / 8 < texelBytes) return nullptr;
  return t->Data;
}

bool Corner_Position(const Vertex* v, SpanCorner* c) {
  if (!v || !(std::fabs(v->SX) < 8192.0f) || !(std::fabs(v->SY) < 8192.0f)) return false;
  c->x = int32_t(v->SX);
  c->y = int32_t(v->SY);
  return true;
}

// Corner records x, y, RZ, UZ, VZ (then LB/2, LG/2, LR/2 when lit).
bool Tex_Corners(Vertex* a, Vertex* b, Vertex* c, bool halfLight, SpanCorner* rec) {
  Vertex* v[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    if (!Corner_Position(v[i], &rec[i])) return false;
    rec[i].a[0] = v[i]->RZ;
    rec[i].a[1] = v[i]->UZ;
    rec[i].a[2] = v[i]->VZ;
    if (halfLight) {
      rec[i].a[3] = v[i]->LB * 0.5f;
      rec[i].a[4] = v[i]->LG * 0.5f;
      rec[i].a[5] = v[i]->LR * 0.5f;
    }
  }
  return true;
}

typedef void (*TexSpan)(const uint8_t*, SpanCorner*, uint8_t*);

void Tex_Fill(Vertex* a, Vertex* b, Vertex* c, TexSpan span, int texelBytes, bool halfLight) {
  SpanCorner rec[3];
  const uint8_t* tex = Face_Texture(texelBytes);
  if (tex && Tex_Corners(a, b, c, halfLight, rec)) span(tex, rec, VPage);
}
}  // namespace

namespace {
void Tex_Walk(const uint8_t* texture, SpanCorner* corners, int nattr, int pixelBytes, uint8_t* page,
              SpanRowRoutine row) {
  if (!texture) return;
  const TexCtx tc{texture, Fillers_Width()};
  Fillers_Walk(corners, nattr, pixelBytes, page, row, &tc);
}
}  // namespace

void P_Texture_8(const uint8_t* texture, SpanCorner* corners, uint8_t* page) {
  Tex_Walk(texture, corners, 3, 1, page, Row8);
}
void P_Texture_16(const uint8_t* texture, SpanCorner* corners, uint8_t* page) {
  Tex_Walk(texture, corners, 3, 2, page, Row16);
}
void P_Texture_32(const uint8_t* texture, SpanCorner* corners, uint8_t* page) {
  Tex_Walk(texture, corners, 3, 4, page, Row32<Opaque>);
}
void PT_Texture_32(const uint8_t* texture, SpanCorner* corners, uint8_t* page) {
  Tex_Walk(texture, corners, 3, 4, page, Row32<Half>);
}
void PG_Texture_32(const uint8_t* texture, SpanCorner* corners, uint8_t* page) {
  Tex_Walk(texture, corners, 6, 4, page, Row32<Lit>);
}

void The_Bilinear(Vertex* a, Vertex* b, Vertex* c) { Tex_Fill(a, b, c, P_Texture_8, 1, false); }
void The_BiHi(Vertex* a, Vertex* b, Vertex* c) { Tex_Fill(a, b, c, P_Texture_16, 2, false); }
void The_BiTrue(Vertex* a, Vertex* b, Vertex* c) { Tex_Fill(a, b, c, P_Texture_32, 4, false); }
void The_BiTTrue(Vertex* a, Vertex* b, Vertex* c) { Tex_Fill(a, b, c, PT_Texture_32, 4, false); }
void The_BiGTrue(Vertex* a, Vertex* b, Vertex* c) { Tex_Fill(a, b, c, PG_Texture_32, 4, true); }

// The texture, then the same rows modulated by the light: the second pass
// keeps x and y of the corners and takes the intensities as its attributes.
void The_BiGMMXTrue(Vertex* a, Vertex* b, Vertex* c) {
  SpanCorner rec[3];
  const uint8_t* tex = Face_Texture(4);
  if (!tex || !Tex_Corners(a, b, c, false, rec)) return;
  P_Texture_32(tex, rec, VPage);
  Vertex* v[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    rec[i].a[0] = v[i]->LR;
    rec[i].a[1] = v[i]->LG;
    rec[i].a[2] = v[i]->LB;
  }
  RGBTGouraudMMX(rec, VPage);
}
