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
#include "engine/Fillers/Fillers.h"
#include "engine/Fillers/Spans.h"
#include "engine/MISC/CPU.h"
#include "engine/VESA/VESA.h"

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

// One row: W pixels at dst, texels of row trow from u on, su apart.
template <bool All4>
void Add_Row_Portable(uint8_t* dst, const uint8_t* trow, uint32_t u, uint32_t su, int32_t w) {
  for (int32_t i = 0; i < w; ++i, u += su, dst += 4) Sprite_Add<All4>(dst, trow + ((u >> 20) & 255) * 4);
}

// Byte offsets of the texel columns of one clipped row, made once per sprite
// for the wide rows (every row repeats them); module storage, as the scalers
// are not reentrant. Wider rows take the portable loop.
constexpr int32_t Max_Cols = 4096;
uint32_t Cols[Max_Cols];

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
  // The level is asked once per sprite.
  const bool wide = Cpu_Use() >= Cpu_SSE2 && w <= Max_Cols;
  if (wide) {
    uint32_t u = ustart;
    for (int64_t i = 0; i < w; ++i, u += su) Cols[i] = ((u >> 20) & 255) * 4;
  }
  for (int64_t j = 0; j < h; ++j, v += sv, dst += VESA_BPSL) {
    const uint8_t* trow = texture + ((v >> 20) & 255) * 1024;
#if ORBIT_X86_KERNELS
    if (wide) {
      (All4 ? Sprite_Row4_SSE2 : Sprite_Row_SSE2)(dst, trow, Cols, int32_t(w));
      continue;
    }
#endif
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
