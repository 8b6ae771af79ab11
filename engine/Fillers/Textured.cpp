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
//
// The rows here are the plain ones; Textured_sse2.cpp and Textured_avx512.cpp
// draw the 32-bit rows four and eight pixels a step.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "engine/Fillers/Fillers.h"
#include "engine/Fillers/Spans.h"
#include "engine/MISC/CPU.h"
#include "engine/VESA/VESA.h"

namespace {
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

// PG_Texture_32's light, one quotient at a time.
Light Light_Make(const SpanRow& r, int32_t w) {
  Light g;
  for (int i = 0; i < 3; ++i) {
    g.start[i] = Fillers_Ceil(r.LA[3 + i] * 256.0f);
    g.step[i] = Fillers_Ceil((r.RA[3 + i] - r.LA[3 + i]) * 256.0f / float(w));
  }
  return g;
}

// The portable 32-bit rows, the reference the vector paths are tested against.
template <class Rule>
void Row32(const SpanRow& r, const void* ctx) {
  constexpr bool kLight = std::is_same_v<Rule, Lit>;
  const uint32_t* tex = static_cast<const uint32_t*>(ctx);
  Light g{};
  if constexpr (kLight) {
    if (r.R - r.L > 0) g = Light_Make(r, r.R - r.L);
  }
  Tex_Row(r, [&](const Chunk& c) { Chunk_Portable<Rule, kLight>(c, tex, &g); });
}

void Row8(const SpanRow& r, const void* ctx) {
  const uint8_t* tex = static_cast<const uint8_t*>(ctx);
  Tex_Row(r, [&](const Chunk& c) {
    for (int32_t k = c.k0; k < c.k1; ++k) {
      uint32_t u = c.U0 + uint32_t(k) * uint32_t(c.du), v = c.V0 + uint32_t(k) * uint32_t(c.dv);
      c.row[c.x + k] = tex[Texel_Index(u, v)];
    }
  });
}

void Row16(const SpanRow& r, const void* ctx) {
  const uint16_t* tex = static_cast<const uint16_t*>(ctx);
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
  if (texture) Fillers_Walk(corners, nattr, pixelBytes, page, row, texture);
}

// The 32-bit rows of each rule at a level, chosen once per triangle.
struct Rows32 {
  SpanRowRoutine opaque, half, lit;
};

Rows32 Rows32_At(Cpu_Level level) {
  switch (level) {
#if ORBIT_X86_KERNELS
    case Cpu_AVX512:
      return {Row32Opaque_SSE2, Row32Half_AVX512, Row32Lit_AVX512};
    case Cpu_AVX2:
    case Cpu_SSE2:
      return {Row32Opaque_SSE2, Row32Half_SSE2, Row32Lit_SSE2};
#endif
    default:
      return {Row32<Opaque>, Row32<Half>, Row32<Lit>};
  }
}
}  // namespace

void P_Texture_8(const uint8_t* texture, SpanCorner* corners, uint8_t* page) {
  Tex_Walk(texture, corners, 3, 1, page, Row8);
}
void P_Texture_16(const uint8_t* texture, SpanCorner* corners, uint8_t* page) {
  Tex_Walk(texture, corners, 3, 2, page, Row16);
}
void P_Texture_32(const uint8_t* texture, SpanCorner* corners, uint8_t* page) {
  Tex_Walk(texture, corners, 3, 4, page, Rows32_At(Cpu_Use()).opaque);
}
void PT_Texture_32(const uint8_t* texture, SpanCorner* corners, uint8_t* page) {
  Tex_Walk(texture, corners, 3, 4, page, Rows32_At(Cpu_Use()).half);
}
void PG_Texture_32(const uint8_t* texture, SpanCorner* corners, uint8_t* page) {
  Tex_Walk(texture, corners, 6, 4, page, Rows32_At(Cpu_Use()).lit);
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
