// Gouraud.cpp -- the shared edge walker and the Gouraud fillers.
//
// Edges are 16.16 fixed point stepped once per row; their slopes are integer
// divisions truncated toward zero, so an edge never runs past its end corner.
// The bottom row of a triangle is never drawn: two triangles sharing an edge
// along a row then meet without overlap. Inside the spans every float to
// integer conversion rounds toward +infinity (Fillers_Ceil), the rounding the
// engine always ran its fillers with; colours are 8.8 fixed point.
//
// The walker is exact for corners within +-8191 of the origin (every product
// below then fits in 32 bits); records outside that draw nothing. Rows off the
// page are still stepped, so what is drawn of a triangle reaching over the
// border is exactly what the unclipped triangle would have drawn there.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/Fillers/Fillers.h"
#include "engine/MISC/CPU.h"
#include "engine/VESA/VESA.h"

bool Fillers_PortableOnly = false;
int Fillers_WidthLimit = 2;

int Fillers_Width() {
  if (Fillers_PortableOnly) return 0;
  return std::min(Cpu_Probe().AVX2 ? 2 : 1, Fillers_WidthLimit);
}

namespace {
constexpr int32_t kMaxCoord = 8191;
constexpr int32_t kRowPixels = 320;

struct Edge {
  int32_t x, dx;  // 16.16
  int32_t rows;   // rows left on this edge
  float a[6], da[6];
};

bool Edge_Setup(Edge& e, const SpanCorner& s, const SpanCorner& t, int na) {
  int32_t dy = t.y - s.y;
  e.rows = dy;
  if (dy <= 0) return false;
  e.x = s.x * 65536;
  e.dx = ((t.x - s.x) * 65536) / dy;
  float r = 1.0f / float(dy);
  for (int i = 0; i < na; ++i) {
    e.a[i] = s.a[i];
    e.da[i] = (t.a[i] - s.a[i]) * r;
  }
  return true;
}

// One side of the triangle: the long edge alone, or top->mid then mid->bot.
struct Side {
  Edge e;
  const SpanCorner* next_s;  // start and end of the edge after this one, if any
  const SpanCorner* next_t;
};

// Counts one row off the side; false when drawing ends.
bool Side_Advance(Side& s, int na) {
  if (--s.e.rows == 0) {
    if (!s.next_s) return false;
    bool ok = Edge_Setup(s.e, *s.next_s, *s.next_t, na);
    s.next_s = s.next_t = nullptr;
    return ok;
  }
  s.e.x += s.e.dx;
  for (int i = 0; i < na; ++i) s.e.a[i] += s.e.da[i];
  return true;
}
}  // namespace

void Fillers_Walk(SpanCorner* corners, int nattr, int pixelBytes, uint8_t* page, SpanRowRoutine span, const void* ctx) {
  if (!corners || !page || !span || XRes <= 0 || YRes <= 0 || pixelBytes <= 0 || nattr < 0 || nattr > 6) return;
  for (int i = 0; i < 3; ++i) {
    if (corners[i].x < -kMaxCoord || corners[i].x > kMaxCoord || corners[i].y < -kMaxCoord || corners[i].y > kMaxCoord)
      return;
  }
  const SpanCorner* c[3] = {&corners[0], &corners[1], &corners[2]};
  if (c[0]->y > c[1]->y) std::swap(c[0], c[1]);
  if (c[0]->y > c[2]->y) std::swap(c[0], c[2]);
  if (c[1]->y > c[2]->y) std::swap(c[1], c[2]);
  const SpanCorner &top = *c[0], &mid = *c[1], &bot = *c[2];

  const int32_t h = bot.y - top.y;
  if (h == 0) return;
  const int32_t q = ((mid.y - top.y) * 65536) / h;
  const int64_t w = int64_t(q) * (bot.x - top.x) + int64_t(top.x - mid.x) * 65536;
  if (w == 0) return;

  Side lng{}, shrt{};
  Edge_Setup(lng.e, top, bot, nattr);
  shrt.next_s = &mid;
  shrt.next_t = &bot;
  if (!Edge_Setup(shrt.e, top, mid, nattr)) {
    shrt.next_s = shrt.next_t = nullptr;
    if (!Edge_Setup(shrt.e, mid, bot, nattr)) return;
  }
  Side& left = w > 0 ? shrt : lng;
  Side& right = w > 0 ? lng : shrt;

  // The page is XRes x YRes pixels; the spans address rows of 320, so stay
  // inside both.
  const int64_t pagePixels = int64_t(XRes) * YRes * std::max(CPP, 1) / pixelBytes;
  const int32_t rowMax = int32_t(std::min<int64_t>(YRes - 1, pagePixels / kRowPixels - 1));
  const int32_t colMax = std::min(XRes - 1, kRowPixels - 1);
  for (int32_t y = top.y; y <= rowMax; ++y) {
    if (y >= 0) {
      SpanRow r{page + size_t(y) * kRowPixels * size_t(pixelBytes),
                left.e.x >> 16,
                right.e.x >> 16,
                left.e.a,
                right.e.a,
                colMax};
      span(r, ctx);
    }
    if (!Side_Advance(left, nattr) || !Side_Advance(right, nattr)) break;
  }
}

// ---------------------------------------------------------------- spans
namespace {
struct Ramp {
  int32_t start[3], step[3];
};

// 8.8 starts and steps of three intensities over w pixels.
Ramp Ramp_Make(const float* l, const float* r, int32_t w) {
  Ramp g;
  for (int i = 0; i < 3; ++i) {
    g.start[i] = Fillers_Ceil(l[i] * 256.0f);
    g.step[i] = Fillers_Ceil((r[i] - l[i]) * 256.0f / float(w));
  }
  return g;
}

// The same three at once: one division for all three steps (each lane is
// rounded exactly as alone) and the ceiling done on the four lanes. Short rows
// spend more on these than on their pixels.
Ramp Ramp_Make_SSE2(const float* l, const float* r, int32_t w) {
  const __m128 lv = _mm_setr_ps(l[0], l[1], l[2], 0), rv = _mm_setr_ps(r[0], r[1], r[2], 0);
  const __m128 k256 = _mm_set1_ps(256.0f);
  auto ceil4 = [](__m128 f) {
    // In range: truncate, then one up where that cut a fraction off; out of
    // range or not a number: 0x80000000, as Fillers_Ceil gives.
    __m128 inRange =
        _mm_and_ps(_mm_cmpgt_ps(f, _mm_set1_ps(-2147483648.0f)), _mm_cmplt_ps(f, _mm_set1_ps(2147483648.0f)));
    __m128i i = _mm_cvttps_epi32(f);
    __m128i up = _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(i), f));
    i = _mm_sub_epi32(i, up);
    const __m128i in = _mm_castps_si128(inRange);
    return _mm_or_si128(_mm_and_si128(in, i), _mm_andnot_si128(in, _mm_set1_epi32(INT32_MIN)));
  };
  alignas(16) int32_t start[4], step[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(start), ceil4(_mm_mul_ps(lv, k256)));
  _mm_store_si128(reinterpret_cast<__m128i*>(step),
                  ceil4(_mm_div_ps(_mm_mul_ps(_mm_sub_ps(rv, lv), k256), _mm_set1_ps(float(w)))));
  return Ramp{{start[0], start[1], start[2]}, {step[0], step[1], step[2]}};
}

// Integer part of pixel k's 8.8 value; the accumulators are 16-bit words.
inline uint32_t Ramp_At(int32_t start, int32_t step, uint32_t k) {
  return (uint32_t(start) + k * uint32_t(step)) >> 8 & 0xFF;
}

// The light of pixels k .. k + n - 1, as pixels: c2 in byte 0, c0 in byte 2.
void Ramp_Pixels_Portable(const Ramp& g, uint32_t k, int32_t n, uint32_t* out) {
  for (int32_t i = 0; i < n; ++i, ++k) {
    out[i] = Ramp_At(g.start[2], g.step[2], k) | Ramp_At(g.start[1], g.step[1], k) << 8 |
             Ramp_At(g.start[0], g.step[0], k) << 16;
  }
}

void Modulate_Portable(const Ramp& g, uint32_t k, int32_t n, uint32_t* px) {
  for (int32_t i = 0; i < n; ++i, ++k) {
    uint32_t p = px[i], o = 0;
    for (int ch = 0; ch < 3; ++ch) {
      uint32_t f = Ramp_At(g.start[2 - ch], g.step[2 - ch], k);
      uint32_t v = ((p >> (8 * ch) & 0xFF) * f) >> 7;
      o |= std::min(v, 255u) << (8 * ch);
    }
    px[i] = o;
  }
}

// ---- SSE2: four pixels per step. Each lane holds one pixel's accumulator
// per channel; the 16-bit wrap and the >> 8 are done on 32-bit lanes.
inline __m128i Ramp_Lane(const Ramp& g, int ch, __m128i k) {
  __m128i acc = _mm_add_epi32(_mm_set1_epi32(g.start[ch]), _mm_mullo_epi16(k, _mm_set1_epi32(g.step[ch] & 0xFFFF)));
  return _mm_and_si128(_mm_srli_epi32(acc, 8), _mm_set1_epi32(0xFF));
}

// Only the low 16 bits of start + k * step count: mullo_epi16 of k with the
// step's low word leaves exactly those bits of k * step in each lane's low word.
inline __m128i Ramp_Pixels4(const Ramp& g, __m128i k) {
  __m128i b = Ramp_Lane(g, 2, k), gr = Ramp_Lane(g, 1, k), r = Ramp_Lane(g, 0, k);
  return _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(gr, 8)), _mm_slli_epi32(r, 16));
}

void Ramp_Pixels_SSE2(const Ramp& g, uint32_t k, int32_t n, uint32_t* out) {
  int32_t i = 0;
  __m128i kk = _mm_add_epi32(_mm_set1_epi32(int(k)), _mm_setr_epi32(0, 1, 2, 3));
  for (; i + 4 <= n; i += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Ramp_Pixels4(g, kk));
    kk = _mm_add_epi32(kk, _mm_set1_epi32(4));
  }
  if (i < n) Ramp_Pixels_Portable(g, k + uint32_t(i), n - i, out + i);
}

void Modulate_SSE2(const Ramp& g, uint32_t k, int32_t n, uint32_t* px) {
  int32_t i = 0;
  __m128i kk = _mm_add_epi32(_mm_set1_epi32(int(k)), _mm_setr_epi32(0, 1, 2, 3));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    __m128i f = Ramp_Pixels4(g, kk);  // factors as pixels, byte 3 = 0
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
    __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(f, zero)), 7);
    __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(f, zero)), 7);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), _mm_packus_epi16(lo, hi));
    kk = _mm_add_epi32(kk, _mm_set1_epi32(4));
  }
  if (i < n) Modulate_Portable(g, k + uint32_t(i), n - i, px + i);
}

// ---- AVX2: eight pixels per step, the same arithmetic.
#define ORBIT_AVX2 __attribute__((target("avx2")))

ORBIT_AVX2 inline __m256i Ramp_Lane8(const Ramp& g, int ch, __m256i k) {
  __m256i acc =
      _mm256_add_epi32(_mm256_set1_epi32(g.start[ch]), _mm256_mullo_epi16(k, _mm256_set1_epi32(g.step[ch] & 0xFFFF)));
  return _mm256_and_si256(_mm256_srli_epi32(acc, 8), _mm256_set1_epi32(0xFF));
}

ORBIT_AVX2 inline __m256i Ramp_Pixels8(const Ramp& g, __m256i k) {
  __m256i b = Ramp_Lane8(g, 2, k), gr = Ramp_Lane8(g, 1, k), r = Ramp_Lane8(g, 0, k);
  return _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(gr, 8)), _mm256_slli_epi32(r, 16));
}

ORBIT_AVX2 void Ramp_Pixels_AVX2(const Ramp& g, uint32_t k, int32_t n, uint32_t* out) {
  int32_t i = 0;
  __m256i kk = _mm256_add_epi32(_mm256_set1_epi32(int(k)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  for (; i + 8 <= n; i += 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Ramp_Pixels8(g, kk));
    kk = _mm256_add_epi32(kk, _mm256_set1_epi32(8));
  }
  if (i < n) Ramp_Pixels_SSE2(g, k + uint32_t(i), n - i, out + i);
}

ORBIT_AVX2 void Modulate_AVX2(const Ramp& g, uint32_t k, int32_t n, uint32_t* px) {
  int32_t i = 0;
  __m256i kk = _mm256_add_epi32(_mm256_set1_epi32(int(k)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i zero = _mm256_setzero_si256();
  for (; i + 8 <= n; i += 8) {
    __m256i f = Ramp_Pixels8(g, kk);
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i));
    __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(f, zero)), 7);
    __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(f, zero)), 7);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + i), _mm256_packus_epi16(lo, hi));
    kk = _mm256_add_epi32(kk, _mm256_set1_epi32(8));
  }
  if (i < n) Modulate_SSE2(g, k + uint32_t(i), n - i, px + i);
}

// Columns of the span [L, L + w) that lie on the page: first column and count.
inline bool Visible(const SpanRow& r, int32_t w, int32_t* x0, int32_t* n) {
  *x0 = std::max(r.L, 0);
  int32_t x1 = std::min(r.L + w - 1, r.ColMax);
  *n = x1 - *x0 + 1;
  return *n > 0;
}

// One light ramp along a row of W = R - L + Extra pixels, handed to the
// widest pixel loop the processor has.
typedef void (*RampPixels)(const Ramp& g, uint32_t k, int32_t n, uint32_t* px);
template <int32_t Extra, RampPixels Avx2, RampPixels Sse2, RampPixels Portable>
void RampRow(const SpanRow& r, const void* ctx) {
  const int32_t w = r.R - r.L + Extra;
  int32_t x0, n;
  if (w <= 0 || !Visible(r, w, &x0, &n)) return;
  const int width = *static_cast<const int*>(ctx);
  Ramp g = width ? Ramp_Make_SSE2(r.LA, r.RA, w) : Ramp_Make(r.LA, r.RA, w);
  uint32_t* px = reinterpret_cast<uint32_t*>(r.Row) + x0;
  uint32_t k = uint32_t(x0 - r.L);
  switch (width) {
    case 2:
      Avx2(g, k, n, px);
      break;
    case 1:
      Sse2(g, k, n, px);
      break;
    default:
      Portable(g, k, n, px);
  }
}

// RGBGouraud: pixels L .. R, the light written as the colour.
constexpr auto GouraudRow = RampRow<1, Ramp_Pixels_AVX2, Ramp_Pixels_SSE2, Ramp_Pixels_Portable>;
// RGBTGouraudMMX: pixels L .. R - 1, the page scaled by light / 128.
constexpr auto TGouraudRow = RampRow<0, Modulate_AVX2, Modulate_SSE2, Modulate_Portable>;

// The wrappers' corner: x, y truncated; false for corners no page can hold
// (not a number, or beyond the walker's range).
bool Corner_Position(const Vertex* v, SpanCorner* c) {
  if (!v || !(std::fabs(v->SX) < 8192.0f) || !(std::fabs(v->SY) < 8192.0f)) return false;
  c->x = int32_t(v->SX);
  c->y = int32_t(v->SY);
  return true;
}

bool Light_Corners(Vertex* a, Vertex* b, Vertex* c, SpanCorner* rec) {
  Vertex* v[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    if (!Corner_Position(v[i], &rec[i])) return false;
    rec[i].a[0] = v[i]->LR;
    rec[i].a[1] = v[i]->LG;
    rec[i].a[2] = v[i]->LB;
  }
  return true;
}
}  // namespace

// The span's context is the vector width, asked once per triangle.
void RGBGouraud(SpanCorner* corners, uint8_t* page) {
  const int width = Fillers_Width();
  Fillers_Walk(corners, 3, 4, page, GouraudRow, &width);
}

void RGBTGouraudMMX(SpanCorner* corners, uint8_t* page) {
  const int width = Fillers_Width();
  Fillers_Walk(corners, 3, 4, page, TGouraudRow, &width);
}

void The_Specular_Gouraud(Vertex* a, Vertex* b, Vertex* c) {
  SpanCorner rec[3];
  if (Light_Corners(a, b, c, rec)) RGBGouraud(rec, VPage);
}

// The packed-register variant of the old machines draws the same pixels.
void The_MMX_Gouraud(Vertex* a, Vertex* b, Vertex* c) { The_Specular_Gouraud(a, b, c); }

void The_Specular_TGouraud(Vertex* a, Vertex* b, Vertex* c) {
  SpanCorner rec[3];
  if (Light_Corners(a, b, c, rec)) RGBTGouraudMMX(rec, VPage);
}
