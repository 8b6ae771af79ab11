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
//
// The span loops are here in plain C++; Gouraud_sse2.cpp and Gouraud_avx2.cpp
// run them four and eight pixels a step.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/Fillers/Fillers.h"
#include "engine/Fillers/Spans.h"
#include "engine/MISC/CPU.h"
#include "engine/VESA/VESA.h"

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
void Ramp_Pixels_Portable(const Ramp& g, uint32_t k, int32_t n, uint32_t* out) {
  for (int32_t i = 0; i < n; ++i, ++k) {
    out[i] = Ramp_At(g.start[2], g.step[2], k) | Ramp_At(g.start[1], g.step[1], k) << 8 |
             Ramp_At(g.start[0], g.step[0], k) << 16;
  }
}

void Ramp_Scale_Portable(const Ramp& g, uint32_t k, int32_t n, uint32_t* px) {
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

namespace {
// 8.8 starts and steps of three intensities over w pixels.
Ramp Ramp_Make(const float* l, const float* r, int32_t w) {
  Ramp g;
  for (int i = 0; i < 3; ++i) {
    g.start[i] = Fillers_Ceil(l[i] * 256.0f);
    g.step[i] = Fillers_Ceil((r[i] - l[i]) * 256.0f / float(w));
  }
  return g;
}

// The rows of one triangle, chosen by the level once per triangle.
struct RampRows {
  SpanRowRoutine Gouraud, TGouraud;
};

RampRows Rows() {
  switch (Cpu_Use()) {
#if ORBIT_X86_KERNELS
    case Cpu_AVX512:
    case Cpu_AVX2:
      return {GouraudRow_AVX2, TGouraudRow_AVX2};
    case Cpu_SSE2:
      return {GouraudRow_SSE2, TGouraudRow_SSE2};
#endif
    default:
      return {Ramp_Row<1, Ramp_Make, Ramp_Pixels_Portable>, Ramp_Row<0, Ramp_Make, Ramp_Scale_Portable>};
  }
}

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

void RGBGouraud(SpanCorner* corners, uint8_t* page) {
  Fillers_Walk(corners, 3, 4, page, Rows().Gouraud, nullptr);
}

void RGBTGouraudMMX(SpanCorner* corners, uint8_t* page) {
  Fillers_Walk(corners, 3, 4, page, Rows().TGouraud, nullptr);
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
