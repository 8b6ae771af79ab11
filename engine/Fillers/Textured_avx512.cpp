// Textured_avx512.cpp -- the blended and lit 32-bit textured rows of the
// AVX-512 level.
#include <type_traits>

#include "engine/Fillers/Spans_sse2.h"

ORBIT_AVX512_QUIET_BEGIN

namespace {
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
template <class Rule>
ORBIT_AVX512 __attribute__((flatten)) void Row32(const SpanRow& r, const void* ctx) {
  static_assert(!std::is_same_v<Rule, Opaque>, "opaque rows keep the scalar stores");
  constexpr bool kLight = std::is_same_v<Rule, Lit>;
  const uint32_t* tex = static_cast<const uint32_t*>(ctx);
  Light g{};
  if constexpr (kLight) {
    if (r.R - r.L > 0) g = Light_Make_SSE2(r, r.R - r.L);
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

}  // namespace

ORBIT_AVX512 void Row32Half_AVX512(const SpanRow& r, const void* ctx) { Row32<Half>(r, ctx); }
ORBIT_AVX512 void Row32Lit_AVX512(const SpanRow& r, const void* ctx) { Row32<Lit>(r, ctx); }

ORBIT_AVX512_QUIET_END
