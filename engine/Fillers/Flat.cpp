// Flat.cpp -- the flat fillers: one grey for the whole face, a block fill
// per row. Corners are rounded to the nearest pixel and taken in the order
// received (the dispatcher sorts them by SY); unlike the span routines these
// fillers draw the bottom row too. Edges are 16.16 fixed point with slopes
// truncated toward zero; the upper half's right end lies one pixel beyond its
// edge.
//
// Edge positions are kept in 64 bits: for corners on the page every value fits
// in 32 bits and the result is the same, and corners far off the page (up to
// +-8191, beyond that nothing is drawn) cannot overflow. Rows and spans are
// clipped to the page; on the page that only ever cuts the one pixel the upper
// half's right end reaches past column XRes_1.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/Fillers/Fillers.h"
#include "engine/VESA/VESA.h"

namespace {
constexpr float kMaxCoord = 8192.0f;

// The fill byte: 0.32 x the red light summed over the face's own corners (a
// clipped piece keeps its face's colour). Lighting keeps that within a byte.
bool Fill_Byte(uint8_t* out) {
  if (!DoFace || !DoFace->A || !DoFace->B || !DoFace->C) return false;
  float v = (DoFace->A->LR + DoFace->B->LR + DoFace->C->LR) * 0.32f;
  if (!(v > 0.0f)) v = 0.0f;  // also not a number
  *out = uint8_t(std::min(v, 255.0f));
  return true;
}

bool Round_Corner(const Vertex* v, int64_t* x, int64_t* y) {
  if (!v || !(std::fabs(v->SX) < kMaxCoord) || !(std::fabs(v->SY) < kMaxCoord)) return false;
  *x = int64_t(v->SX + 0.5f);
  *y = int64_t(v->SY + 0.5f);
  return true;
}

struct FlatPage {
  uint8_t* page;
  int32_t cpp;  // bytes per pixel
  uint8_t fill;
};

// Fills row y from column l to r inclusive, what of it lies on the page.
void Fill_Row(const FlatPage& p, int64_t y, int64_t l, int64_t r) {
  if (y < 0 || y > YRes_1) return;
  l = std::max<int64_t>(l, 0);
  r = std::min<int64_t>(r, XRes_1);
  if (l > r) return;
  int64_t row = YOffs ? YOffs[y] : y * XRes;
  std::memset(p.page + (row + l) * p.cpp, p.fill, size_t(r - l + 1) * size_t(p.cpp));
}

void Flat_Poly(Vertex* a, Vertex* b, Vertex* c, int32_t cpp) {
  FlatPage p{VPage, cpp, 0};
  int64_t xa, ya, xb, yb, xc, yc;
  if (!p.page || cpp <= 0 || cpp > CPP || XRes <= 0 || YRes <= 0 || !Fill_Byte(&p.fill)) return;
  if (!Round_Corner(a, &xa, &ya) || !Round_Corner(b, &xb, &yb) || !Round_Corner(c, &xc, &yc)) return;
  // The corners come sorted by SY, and rounding keeps that order; anything
  // else is not a triangle this filler can walk.
  if (ya > yb || yb > yc) return;

  if (ya == yc) {
    Fill_Row(p, ya, std::min({xa, xb, xc}), std::max({xa, xb, xc}));
    return;
  }
  const int64_t sAC = ((xc - xa) * 65536) / (yc - ya);
  int64_t left, right;
  if (yb == ya) {
    left = std::min(xa, xb) * 65536;
    right = std::max(xa, xb) * 65536;
    Fill_Row(p, ya, left >> 16, right >> 16);
  } else {
    const int64_t sAB = ((xb - xa) * 65536) / (yb - ya);
    const int64_t ls = std::min(sAB, sAC), rs = std::max(sAB, sAC);
    left = xa * 65536;
    right = xa * 65536 + 65536;
    // Rows below the page need no drawing, rows above it only their positions.
    const int64_t last = std::min<int64_t>(yb, YRes_1);
    for (int64_t y = std::max<int64_t>(ya, 0); y <= last; ++y) {
      const int64_t k = y - ya;
      Fill_Row(p, y, (left + k * ls) >> 16, (right + k * rs) >> 16);
    }
    left += (yb - ya) * ls;
    right += (yb - ya) * rs;
    if (yb == yc) return;
  }
  const int64_t sBC = ((xc - xb) * 65536) / (yc - yb);
  const int64_t ls = std::max(sBC, sAC), rs = std::min(sBC, sAC);
  const int64_t last = std::min<int64_t>(yc, YRes_1);
  for (int64_t y = std::max<int64_t>(yb + 1, 0); y <= last; ++y) {
    const int64_t k = y - yb;
    Fill_Row(p, y, (left + k * ls) >> 16, (right + k * rs) >> 16);
  }
}
}  // namespace

void Flat_Poly_ManyBits(Vertex* a, Vertex* b, Vertex* c) { Flat_Poly(a, b, c, (BPP + 1) >> 3); }

void Flat_Poly_8Bit(Vertex* a, Vertex* b, Vertex* c) { Flat_Poly(a, b, c, 1); }
