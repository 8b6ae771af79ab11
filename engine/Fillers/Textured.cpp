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
#include "engine/MISC/CPU.h"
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

// ---- the fast row walk of the vector paths: the same values as Tex_Row,
// with the three float quotients of a row in one division, both ends of a
// chunk divided together, and the next chunk's division issued before the
// current chunk is drawn so that it is off the pixels' critical path.

// Fillers_Ceil on four lanes: the truncation gives 0x80000000 for NaN and
// out-of-range lanes already; it must not be stepped up past 2^31.
inline __m128i Ceil4(__m128 f) {
  const __m128i i = _mm_cvttps_epi32(f);
  const __m128 up = _mm_and_ps(_mm_cmplt_ps(_mm_cvtepi32_ps(i), f), _mm_cmplt_ps(f, _mm_set1_ps(2147483648.0f)));
  return _mm_sub_epi32(i, _mm_castps_si128(up));
}

// [U, V] at the perspective values a = [RZ, UZ, VZ, -] and b, as
// [Ua, Va, Ub, Vb]: z = 1 / RZ, then (256 x z) x UZ as the scalar walk has it.
inline __m128i Divide2(__m128 a, __m128 b) {
  const __m128 rz = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 0, 0));
  const __m128 uv = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 1, 2, 1));
  const __m128 z = _mm_mul_ps(_mm_div_ps(_mm_set1_ps(1.0f), rz), _mm_set1_ps(256.0f));
  return Ceil4(_mm_mul_ps(z, uv));
}

inline __m128 Load3(const float* a) { return _mm_setr_ps(a[0], a[1], a[2], 0.0f); }

// The chunks of one row with the division done ahead; draw(x, k0, k1, b)
// gets a chunk's column, its visible pixels and b = [U0, V0, U1, V1].
template <class Draw>
inline void Fast_Row(const SpanRow& r, Draw&& draw) {
  const int32_t w = r.R - r.L;
  if (w <= 0 || r.L > r.ColMax || r.R <= 0) return;
  const __m128 left = Load3(r.LA);
  const __m128 step =
      _mm_div_ps(_mm_mul_ps(_mm_sub_ps(Load3(r.RA), left), _mm_set1_ps(16.0f)), _mm_set1_ps(float(w)));
  __m128 pa = left;
  int32_t x = r.L, rest = w;
  // Chunks wholly left of the page: the sums still advance one step at a
  // time (a product k x step would round differently), the divisions wait.
  while (x + 16 <= 0) pa = _mm_add_ps(pa, step), x += 16, rest -= 16;
  __m128 pb = _mm_add_ps(pa, step);
  __m128i b = Divide2(pa, pb);
  for (;;) {
    const int32_t n = std::min(16, rest);
    const bool more = rest > 16 && x + 16 <= r.ColMax;
    __m128i next = b;
    if (more) {
      const __m128 pc = _mm_add_ps(pb, step);
      next = Divide2(pb, pc);
      pb = pc;
    }
    draw(x, std::max(0, -x), std::min(n, r.ColMax - x + 1), b);
    if (!more) return;
    b = next, x += 16, rest -= 16;
  }
}

// PG_Texture_32's light with the three quotients in one division.
inline Light Light_Make4(const SpanRow& r, int32_t w) {
  const __m128 left = Load3(r.LA + 3);
  const __m128 k256 = _mm_set1_ps(256.0f);
  alignas(16) int32_t start[4], step[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(start), Ceil4(_mm_mul_ps(left, k256)));
  _mm_store_si128(reinterpret_cast<__m128i*>(step),
                  Ceil4(_mm_div_ps(_mm_mul_ps(_mm_sub_ps(Load3(r.RA + 3), left), k256), _mm_set1_ps(float(w)))));
  Light g;
  for (int i = 0; i < 3; ++i) g.start[i] = start[i], g.step[i] = step[i];
  return g;
}

// A Chunk record from the fast walk's values.
inline Chunk Make_Chunk(const SpanRow& r, int32_t x, int32_t k0, int32_t k1, __m128i b) {
  const __m128i d = _mm_srai_epi32(_mm_sub_epi32(_mm_shuffle_epi32(b, _MM_SHUFFLE(3, 2, 3, 2)), b), 4);
  return Chunk{r.Row,
               x,
               k0,
               k1,
               uint32_t(_mm_cvtsi128_si32(b)),
               uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(b, 1))),
               _mm_cvtsi128_si32(d),
               _mm_cvtsi128_si32(_mm_shuffle_epi32(d, 1)),
               x - r.L};
}

// SSE2 rows: the fast walk, pixels as Chunk_Portable / Chunk_SSE2 draw them.
template <class Rule>
void Row32_SSE2(const SpanRow& r, const void* ctx) {
  constexpr bool kLight = std::is_same_v<Rule, Lit>;
  const uint32_t* tex = static_cast<const uint32_t*>(ctx);
  Light g{};
  if constexpr (kLight) {
    if (r.R - r.L > 0) g = Light_Make4(r, r.R - r.L);
  }
  Fast_Row(r, [&](int32_t x, int32_t k0, int32_t k1, __m128i b) {
    if (k0 >= k1) return;
    const Chunk c = Make_Chunk(r, x, k0, k1, b);
    if constexpr (std::is_same_v<Rule, Opaque>) {
      Chunk_Portable<Rule, false>(c, tex, &g);
    } else {
      Chunk_SSE2<Rule>(c, tex, &g);
    }
  });
}

// ---- AVX-512 (256-bit lanes under k-masks): a chunk is one or two groups of
// eight pixels, each written under a mask of its visible pixels, so the
// pixel count of a row costs no branches. Only bits 8..15 of the u and v
// accumulators reach the texel index, so both are kept as the 16-bit halves
// of one lane (v high) and stepped with 16-bit products; the index is then
// bytes 1 and 3 of the lane. The texels are fetched with scalar loads (a
// gather measured slower); lanes outside the row fetch the texel of the
// chunk's first visible pixel, whose cache line is loaded anyway, instead of
// whatever lies beyond the span -- the city's textures are mostly minified
// and every needless texel would be a cache miss of its own.
#define ORBIT_AVX512 __attribute__((target("avx2,avx512f,avx512vl,avx512bw")))

template <class Rule>
ORBIT_AVX512 __attribute__((flatten)) void Row32_AVX512(const SpanRow& r, const void* ctx) {
  static_assert(!std::is_same_v<Rule, Opaque>, "opaque rows keep the scalar stores");
  constexpr bool kLight = std::is_same_v<Rule, Lit>;
  const uint32_t* tex = static_cast<const uint32_t*>(ctx);
  Light g{};
  if constexpr (kLight) {
    if (r.R - r.L > 0) g = Light_Make4(r, r.R - r.L);
  }
  const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i iota2 = _mm256_setr_epi32(0, 0x10001, 0x20002, 0x30003, 0x40004, 0x50005, 0x60006, 0x70007);
  const __m256i bytes13 = _mm256_setr_epi8(1, 3, -1, -1, 5, 7, -1, -1, 9, 11, -1, -1, 13, 15, -1, -1, 1, 3, -1, -1, 5,
                                           7, -1, -1, 9, 11, -1, -1, 13, 15, -1, -1);
  Fast_Row(r, [&](int32_t x, int32_t k0, int32_t k1, __m128i b) ORBIT_AVX512 {
    if (k0 >= k1) return;
    const __m128i d = _mm_srai_epi32(_mm_sub_epi32(_mm_shuffle_epi32(b, _MM_SHUFFLE(3, 2, 3, 2)), b), 4);
    // [U0 | V0 << 16] and [du | dv << 16] in every lane.
    const __m256i base = _mm256_broadcastd_epi32(_mm_shufflelo_epi16(b, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i st = _mm256_broadcastd_epi32(_mm_shufflelo_epi16(d, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i lo = _mm256_add_epi16(base, _mm256_mullo_epi16(iota2, st));
    const __m256i uv[2] = {lo, _mm256_add_epi16(lo, _mm256_slli_epi16(st, 3))};
    const uint32_t visible = ((1u << k1) - 1u) & ~((1u << k0) - 1u);
    const uint32_t u0 = uint32_t(_mm_cvtsi128_si32(b)), v0 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(b, 1)));
    const uint32_t du = uint32_t(_mm_cvtsi128_si32(d)), dv = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(d, 1)));
    const __m256i first = _mm256_set1_epi32(int(Texel_Index(u0 + uint32_t(k0) * du, v0 + uint32_t(k0) * dv)));
    uint32_t* px = reinterpret_cast<uint32_t*>(r.Row) + x;
    __m256i acc[3], lstep[3];
    if constexpr (kLight) {
      for (int i = 0; i < 3; ++i) {
        const uint32_t s = uint32_t(g.step[i]);
        const uint32_t a = uint32_t(g.start[i]) + uint32_t(x - r.L + (k0 & 8)) * s;
        acc[i] = _mm256_add_epi32(_mm256_set1_epi32(int(a)), _mm256_mullo_epi32(iota, _mm256_set1_epi32(int(s))));
        lstep[i] = _mm256_set1_epi32(int(8 * s));
      }
    }
    for (int h = k0 >> 3, end = (k1 + 7) >> 3; h < end; ++h) {
      const __mmask8 m = __mmask8(visible >> (8 * h));
      alignas(32) uint32_t ix[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(ix),
                         _mm256_mask_mov_epi32(first, m, _mm256_shuffle_epi8(uv[h], bytes13)));
      const __m256i t = _mm256_setr_epi32(int(tex[ix[0]]), int(tex[ix[1]]), int(tex[ix[2]]), int(tex[ix[3]]),
                                          int(tex[ix[4]]), int(tex[ix[5]]), int(tex[ix[6]]), int(tex[ix[7]]));
      uint32_t* dst = px + 8 * h;
      __m256i out;
      if constexpr (std::is_same_v<Rule, Half>) {
        const __m256i p = _mm256_maskz_loadu_epi32(m, dst);
        out = _mm256_srli_epi32(_mm256_add_epi32(_mm256_and_si256(p, _mm256_set1_epi32(int(0xFEFEFEFEu))), t), 1);
      } else {
        const __m256i ff = _mm256_set1_epi32(0xFF);
        __m256i light = _mm256_and_si256(_mm256_srli_epi32(acc[0], 8), ff);
        light = _mm256_or_si256(light, _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(acc[1], 8), ff), 8));
        light = _mm256_or_si256(light, _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(acc[2], 8), ff), 16));
        for (int i = 0; i < 3; ++i) acc[i] = _mm256_add_epi32(acc[i], lstep[i]);
        out = _mm256_add_epi32(_mm256_srli_epi32(t, 1), light);
      }
      _mm256_mask_storeu_epi32(dst, m, out);
    }
  });
}

// What a span routine hands its rows: the texels.
struct TexCtx {
  const uint8_t* tex;
};

// The portable 32-bit rows, the reference the vector paths are tested against.
template <class Rule>
void Row32(const SpanRow& r, const void* ctx) {
  constexpr bool kLight = std::is_same_v<Rule, Lit>;
  const uint32_t* tex = reinterpret_cast<const uint32_t*>(static_cast<const TexCtx*>(ctx)->tex);
  Light g{};
  if constexpr (kLight) {
    if (r.R - r.L > 0) g = Light_Make(r, r.R - r.L);
  }
  Tex_Row(r, [&](const Chunk& c) { Chunk_Portable<Rule, kLight>(c, tex, &g); });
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
  const TexCtx tc{texture};
  Fillers_Walk(corners, nattr, pixelBytes, page, row, &tc);
}

// The 32-bit rows, the path chosen once per triangle rather than per row. A
// plain opaque store gains nothing from the masked lanes (measured), so it
// keeps the one-pixel-at-a-time loop behind the faster row walk.
template <class Rule>
void Tex_Walk32(const uint8_t* texture, SpanCorner* corners, int nattr, uint8_t* page) {
  if (!texture) return;
  const int width = Fillers_Width();
  if (width == 0) {
    const TexCtx tc{texture};
    Fillers_Walk(corners, nattr, 4, page, Row32<Rule>, &tc);
    return;
  }
  if constexpr (!std::is_same_v<Rule, Opaque>) {
    if (width >= 2 && Cpu_Probe().AVX512) {
      Fillers_Walk(corners, nattr, 4, page, Row32_AVX512<Rule>, texture);
      return;
    }
  }
  Fillers_Walk(corners, nattr, 4, page, Row32_SSE2<Rule>, texture);
}
}  // namespace

void P_Texture_8(const uint8_t* texture, SpanCorner* corners, uint8_t* page) {
  Tex_Walk(texture, corners, 3, 1, page, Row8);
}
void P_Texture_16(const uint8_t* texture, SpanCorner* corners, uint8_t* page) {
  Tex_Walk(texture, corners, 3, 2, page, Row16);
}
void P_Texture_32(const uint8_t* texture, SpanCorner* corners, uint8_t* page) {
  Tex_Walk32<Opaque>(texture, corners, 3, page);
}
void PT_Texture_32(const uint8_t* texture, SpanCorner* corners, uint8_t* page) {
  Tex_Walk32<Half>(texture, corners, 3, page);
}
void PG_Texture_32(const uint8_t* texture, SpanCorner* corners, uint8_t* page) {
  Tex_Walk32<Lit>(texture, corners, 6, page);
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
