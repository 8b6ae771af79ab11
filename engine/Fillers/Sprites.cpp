// Sprites.cpp -- flare and particle scalers.
//
// A square 256 x 256 texture is scaled to a box centred on the projected
// point and added onto the page with per-channel saturation, so overlapping
// glows brighten towards white. Unlike the polygon fillers these address the
// page with the surface's own geometry and clip their boxes themselves.
//
// Texture walk: 12.20 fixed point. The step is 2^28 / box width, so the 256
// texels of a row spread over the box; bits 20..27 of the accumulator are
// the texel column, and the accumulator may wrap at 2^32 without changing
// them (the left-clip offset relies on that).
//
// Positions and sizes come from floats that can be anything a scene or a
// camera produces (NaN, huge). They are limited before the integer
// conversion: a centre beyond +-2^30 or a half-size beyond 2^29 would put the
// box off the page or make the texture step 0 anyway, so the limits change
// nothing that can be seen; NaN draws nothing.
#include <cstring>

#include "engine/Fillers/Fillers.h"
#include "engine/VESA/VESA.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

float ImageSize = 1000.0f;
float CParticle_ISize = 0.0f;

namespace {

constexpr int32_t Coord_Lim = 1 << 30;  // centre coordinates
constexpr int32_t Size_Lim = 1 << 28;   // half-size before doubling

// Truncation toward zero, limited to +-lim; false for NaN.
bool Trunc(float v, int32_t lim, int32_t* out) {
  if (!(v == v)) return false;
  const float l = float(lim);
  if (v > l) v = l;
  if (v < -l) v = -l;
  *out = int32_t(v);
  return true;
}

// The 32-bit sprite texture of the face being drawn, or null.
const uint8_t* Sprite_Texture32() {
  if (!DoFace || !DoFace->Mat || !DoFace->Mat->Txtr) return nullptr;
  const Texture* t = DoFace->Mat->Txtr;
  return t->BPP == 32 ? t->Data : nullptr;
}

inline uint8_t Sat(unsigned s) { return s > 255 ? 255 : uint8_t(s); }

// One row: W pixels at dst, texels of row trow from u on, su apart. All4
// also adds byte 3 (the packed-add variant); otherwise byte 3 stays.
template <bool All4>
void Add_Row_Portable(uint8_t* dst, const uint8_t* trow, uint32_t u, uint32_t su, int32_t w) {
  for (int32_t i = 0; i < w; ++i, u += su, dst += 4) {
    const uint8_t* t = trow + ((u >> 20) & 255) * 4;
    dst[0] = Sat(unsigned(dst[0]) + t[0]);
    dst[1] = Sat(unsigned(dst[1]) + t[1]);
    dst[2] = Sat(unsigned(dst[2]) + t[2]);
    if (All4) dst[3] = Sat(unsigned(dst[3]) + t[3]);
  }
}

#if defined(__SSE2__)
// The same row, four pixels per packed unsigned-saturating add, the texel
// columns taken from a table made once per sprite (every row repeats them).
// Without All4 the texel's byte 3 is masked to 0, and a saturating add of 0
// leaves the destination byte as it was, so both variants match the
// portable loop byte for byte.
template <bool All4>
void Add_Row_SSE2(uint8_t* dst, const uint8_t* trow, const uint32_t* cols, int32_t w) {
  const __m128i mask = _mm_set1_epi32(All4 ? -1 : 0x00FFFFFF);
  int32_t i = 0;
  for (; i + 4 <= w; i += 4, dst += 16) {
    uint32_t t0, t1, t2, t3;
    std::memcpy(&t0, trow + cols[i], 4);
    std::memcpy(&t1, trow + cols[i + 1], 4);
    std::memcpy(&t2, trow + cols[i + 2], 4);
    std::memcpy(&t3, trow + cols[i + 3], 4);
    __m128i tx = _mm_and_si128(_mm_set_epi32(int(t3), int(t2), int(t1), int(t0)), mask);
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_adds_epu8(d, tx));
  }
  for (; i < w; ++i, dst += 4) {
    const uint8_t* t = trow + cols[i];
    dst[0] = Sat(unsigned(dst[0]) + t[0]);
    dst[1] = Sat(unsigned(dst[1]) + t[1]);
    dst[2] = Sat(unsigned(dst[2]) + t[2]);
    if (All4) dst[3] = Sat(unsigned(dst[3]) + t[3]);
  }
}

// Byte offsets of the texel columns of one clipped row; module storage, as
// the scalers are not reentrant. Wider rows take the portable loop.
constexpr int32_t Max_Cols = 4096;
uint32_t Cols[Max_Cols];
#endif

template <bool All4>
void Scale_Add(int32_t cx, int32_t cy, int32_t rw, int32_t rh, const uint8_t* texture, uint8_t* page) {
  if (rw <= 0 || rh <= 0) return;
  if (!texture || !page || CPP != 4 || XRes <= 0 || YRes <= 0 || VESA_BPSL < XRes * 4) return;
  // 64-bit box arithmetic: the routine is public and any int32 may arrive.
  const int64_t W = 2 * int64_t(rw), H = 2 * int64_t(rh);
  const int64_t x0 = int64_t(cx) - rw, y0 = int64_t(cy) - rh;
  const uint32_t su = uint32_t((uint64_t(1) << 28) / uint64_t(W));
  const uint32_t sv = uint32_t((uint64_t(1) << 28) / uint64_t(H));

  int64_t col0 = x0, w = W, row0 = y0, h = H;
  uint32_t ustart = 0, vstart = 0;
  if (x0 < 0) {
    col0 = 0;
    w = W + x0;
    ustart = uint32_t(uint64_t(-x0)) * su;
  }
  if (y0 < 0) {
    row0 = 0;
    h = H + y0;
    vstart = uint32_t(uint64_t(-y0)) * sv;
  }
  if (x0 + W >= XRes) w = XRes - col0;
  if (y0 + H >= YRes) h = YRes - row0;
  if (w <= 0 || h <= 0) return;

  uint8_t* dst = page + row0 * VESA_BPSL + col0 * 4;
  uint32_t v = vstart;
#if defined(__SSE2__)
  // The shared switch of the span paths.
  const bool wide = Fillers_Width() >= 1 && w <= Max_Cols;
  if (wide) {
    uint32_t u = ustart;
    for (int64_t i = 0; i < w; ++i, u += su) Cols[i] = ((u >> 20) & 255) * 4;
  }
#else
  const bool wide = false;
#endif
  for (int64_t j = 0; j < h; ++j, v += sv, dst += VESA_BPSL) {
    const uint8_t* trow = texture + ((v >> 20) & 255) * 1024;
#if defined(__SSE2__)
    if (wide) {
      Add_Row_SSE2<All4>(dst, trow, Cols, int32_t(w));
      continue;
    }
#endif
    (void)wide;
    Add_Row_Portable<All4>(dst, trow, ustart, su, int32_t(w));
  }
}

}  // namespace

void Seven_UP(int32_t cx, int32_t cy, int32_t rw, int32_t rh, const uint8_t* texture, uint8_t* page) {
  Scale_Add<false>(cx, cy, rw, rh, texture, page);
}

void Seven_UP_MMX(int32_t cx, int32_t cy, int32_t rw, int32_t rh, const uint8_t* texture, uint8_t* page) {
  Scale_Add<true>(cx, cy, rw, rh, texture, page);
}

// Flares without the packed add: the size follows the light's intensity.
void The_Seven_UP(Vertex* a, Vertex*, Vertex*) {
  const uint8_t* tex = Sprite_Texture32();
  int32_t x, y, s, size;
  if (!tex || !a) return;
  if (!Trunc(a->SX, Coord_Lim, &x) || !Trunc(a->SY, Coord_Lim, &y)) return;
  if (!Trunc(ImageSize * a->RZ, Size_Lim, &s)) return;
  // Records that are not lights (particles drawn by this filler) take the
  // part's particle size factor.
  float f = CParticle_ISize;
  if (CurScene) {
    for (_Omni_* o = CurScene->Omnies; o; o = o->Next) {
      if (&o->F == DoFace) {
        f = o->Intensity;
        break;
      }
    }
  }
  if (!Trunc(float(s) * f, Size_Lim, &size) || size < 0) return;
  Seven_UP(x, y, 2 * size, 2 * size, tex, VPage);
}

// Flares with the packed add: no intensity factor.
void The_MMX_Scalar(Vertex* a, Vertex*, Vertex*) {
  const uint8_t* tex = Sprite_Texture32();
  int32_t x, y, s;
  if (!tex || !a) return;
  if (!Trunc(a->SX, Coord_Lim, &x) || !Trunc(a->SY, Coord_Lim, &y)) return;
  if (!Trunc(ImageSize * a->RZ, Size_Lim, &s)) return;
  Seven_UP_MMX(x, y, 2 * s, 2 * s, tex, VPage);
}

// Fountain particles: always an 8 x 8 box.
void The_Seven_UP_HALFSIZE(Vertex* a, Vertex*, Vertex*) {
  const uint8_t* tex = Sprite_Texture32();
  int32_t x, y;
  if (!tex || !a) return;
  if (!Trunc(a->SX, Coord_Lim, &x) || !Trunc(a->SY, Coord_Lim, &y)) return;
  Seven_UP(x, y, 4, 4, tex, VPage);
}

// 8-bit pages: the texel replaces the pixel. The box is inclusive, 2r + 1
// pixels a side, and the 8.8 step 32640 / r runs a row from texel 0 to 255,
// so the texel index never leaves the 256 x 256 bytes.
void Dark_Sprite(Vertex* a, Vertex*, Vertex*) {
  if (!a || !DoFace || !DoFace->Mat || !DoFace->Mat->Txtr || !DoFace->Mat->Txtr->Data) return;
  if (!VPage || CPP != 1 || XRes <= 0 || YRes <= 0) return;
  const uint8_t* tex = DoFace->Mat->Txtr->Data;
  int32_t x, y, r;
  if (!Trunc(a->SX, Coord_Lim, &x) || !Trunc(a->SY, Coord_Lim, &y)) return;
  if (!Trunc(a->RZ * 5.0f, Coord_Lim, &r)) return;
  // A negative size has no box (the transform never gives 1/z <= 0).
  if (r <= 0) return;
  const int64_t step = 32640 / r;
  int64_t left = int64_t(x) - r, right = int64_t(x) + r;
  int64_t top = int64_t(y) - r, bottom = int64_t(y) + r;
  if (top > YRes_1 || bottom < 0 || left > XRes_1 || right < 0) return;
  if (right > XRes_1) right = XRes_1;
  if (bottom > YRes_1) bottom = YRes_1;
  int64_t u0 = 0, v = 0;
  if (left < 0) {
    u0 = -left * step;
    left = 0;
  }
  if (top < 0) {
    v = -top * step;
    top = 0;
  }
  for (int64_t py = top; py <= bottom; ++py, v += step) {
    uint8_t* dst = VPage + py * XRes;
    const uint8_t* trow = tex + (v >> 8) * 256;
    int64_t u = u0;
    for (int64_t px = left; px <= right; ++px, u += step) dst[px] = trow[u >> 8];
  }
}

// 15 and 16-bit pages have no flares.
void Spirit_16(Vertex*, Vertex*, Vertex*) {}
