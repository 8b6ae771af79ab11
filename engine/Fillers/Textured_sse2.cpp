// Textured_sse2.cpp -- the 32-bit textured rows of the SSE2 level: the fast
// row walk of Spans_sse2.h, and the blended and lit pixels four per step.
#include <type_traits>

#include "engine/Fillers/Spans_sse2.h"

namespace {
// SSE2, four pixels per step: the texels are fetched one by one (a gather
// measured slower than that on the processors at hand), the blend and the
// light are done on the four together.
template <class Rule>
ORBIT_SSE2 void Chunk_SSE2(const Chunk& c, const uint32_t* tex, const Light* g) {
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

// A Chunk record from the fast walk's values.
ORBIT_SSE2 inline Chunk Make_Chunk(const SpanRow& r, int32_t x, int32_t k0, int32_t k1, __m128i b) {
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
// The opaque rows only copy texels: the fast walk is all they gain.
template <class Rule>
ORBIT_SSE2 void Row32(const SpanRow& r, const void* ctx) {
  constexpr bool kLight = std::is_same_v<Rule, Lit>;
  const uint32_t* tex = static_cast<const uint32_t*>(ctx);
  Light g{};
  if constexpr (kLight) {
    if (r.R - r.L > 0) g = Light_Make_SSE2(r, r.R - r.L);
  }
  Fast_Row(r, [&](int32_t x, int32_t k0, int32_t k1, __m128i b) ORBIT_SSE2 {
    if (k0 >= k1) return;
    const Chunk c = Make_Chunk(r, x, k0, k1, b);
    if constexpr (std::is_same_v<Rule, Opaque>) {
      Chunk_Portable<Rule, false>(c, tex, &g);
    } else {
      Chunk_SSE2<Rule>(c, tex, &g);
    }
  });
}

}  // namespace

ORBIT_SSE2 void Row32Opaque_SSE2(const SpanRow& r, const void* ctx) { Row32<Opaque>(r, ctx); }
ORBIT_SSE2 void Row32Half_SSE2(const SpanRow& r, const void* ctx) { Row32<Half>(r, ctx); }
ORBIT_SSE2 void Row32Lit_SSE2(const SpanRow& r, const void* ctx) { Row32<Lit>(r, ctx); }
