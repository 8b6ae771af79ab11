// Spans_sse2.h -- SSE2 pieces of the wide span rows, shared by the SSE2,
// AVX2 and AVX-512 files of the fillers (included by nothing else: a build
// without x86 kernels compiles none of them).
#pragma once
#include "engine/Fillers/Spans.h"
#include "engine/MISC/Targets.h"

// Fillers_Ceil on four lanes: the truncation gives 0x80000000 for NaN and
// out-of-range lanes already; it must not be stepped up past 2^31.
ORBIT_SSE2 inline __m128i Ceil4(__m128 f) {
  const __m128i i = _mm_cvttps_epi32(f);
  const __m128 up = _mm_and_ps(_mm_cmplt_ps(_mm_cvtepi32_ps(i), f), _mm_cmplt_ps(f, _mm_set1_ps(2147483648.0f)));
  return _mm_sub_epi32(i, _mm_castps_si128(up));
}

ORBIT_SSE2 inline __m128 Load3(const float* a) { return _mm_setr_ps(a[0], a[1], a[2], 0.0f); }

// 8.8 starts and steps of three values over w pixels with one division for
// all three steps (each lane is rounded exactly as alone) and the ceiling
// done on the four lanes: short rows spend more on these than on their
// pixels. The Gouraud ramp and PG_Texture_32's light.
ORBIT_SSE2 inline void Ramp_Make4(const float* l, const float* r, int32_t w, int32_t* start, int32_t* step) {
  const __m128 lv = Load3(l);
  const __m128 k256 = _mm_set1_ps(256.0f);
  alignas(16) int32_t s[4], d[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(s), Ceil4(_mm_mul_ps(lv, k256)));
  _mm_store_si128(reinterpret_cast<__m128i*>(d),
                  Ceil4(_mm_div_ps(_mm_mul_ps(_mm_sub_ps(Load3(r), lv), k256), _mm_set1_ps(float(w)))));
  for (int i = 0; i < 3; ++i) start[i] = s[i], step[i] = d[i];
}

ORBIT_SSE2 inline Ramp Ramp_Make_SSE2(const float* l, const float* r, int32_t w) {
  Ramp g;
  Ramp_Make4(l, r, w, g.start, g.step);
  return g;
}

ORBIT_SSE2 inline Light Light_Make_SSE2(const SpanRow& r, int32_t w) {
  Light g;
  Ramp_Make4(r.LA + 3, r.RA + 3, w, g.start, g.step);
  return g;
}

// ---- the fast row walk of the textured rows: the same values as the
// portable walk (Textured.cpp), with the three float quotients of a row in
// one division, both ends of a chunk divided together, and the next chunk's
// division issued before the current chunk is drawn so that it is off the
// pixels' critical path.

// [U, V] at the perspective values a = [RZ, UZ, VZ, -] and b, as
// [Ua, Va, Ub, Vb]: z = 1 / RZ, then (256 x z) x UZ as the scalar walk has it.
ORBIT_SSE2 inline __m128i Divide2(__m128 a, __m128 b) {
  const __m128 rz = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 0, 0));
  const __m128 uv = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 1, 2, 1));
  const __m128 z = _mm_mul_ps(_mm_div_ps(_mm_set1_ps(1.0f), rz), _mm_set1_ps(256.0f));
  return Ceil4(_mm_mul_ps(z, uv));
}

// The chunks of one row with the division done ahead; draw(x, k0, k1, b)
// gets a chunk's column, its visible pixels and b = [U0, V0, U1, V1].
template <class Draw>
ORBIT_SSE2 inline void Fast_Row(const SpanRow& r, Draw&& draw) {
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
