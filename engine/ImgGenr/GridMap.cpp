// GridMap.cpp -- the grid texture mapper. Every 8 x 8 block between four
// control points is filled by stepping texture coordinates along its left and
// right edges and across each scanline. Steps are (difference >> 3), an
// arithmetic shift, so they round toward minus infinity; a scanline starts
// from the accumulated (truncated) edge steps, and every cell row starts again
// from the exact grid points.
//
// The mapper is here in plain C++; GridMap_sse2.cpp shades a cell row's
// pixels with SSE2 and GridMap_avx2.cpp maps whole scanlines with AVX2, the
// same bytes.
#include <cstddef>

#include "engine/ImgGenr/GridMap.h"
#include "engine/ImgGenr/ImgGenr.h"
#include "engine/MISC/CPU.h"

// (byte x weight) >> 7, clamped to 255; the fourth byte is 0.
void Grid_Shade_Portable(const uint32_t* t, const uint16_t (*f)[4], uint32_t* out) {
  for (int k = 0; k < 8; ++k) {
    uint32_t o = 0;
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = ((t[k] >> (8 * c) & 0xFF) * f[k][c]) >> 7;
      o |= (v > 255 ? 255 : v) << (8 * c);
    }
    out[k] = o;
  }
}

namespace {
template <int CellsX, int CellsY, bool Shade, Grid_ShadeRow ShadeRow = Grid_Shade_Portable>
void MapGrid(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest) {
  constexpr int Points = CellsX + 1;
  constexpr size_t Pitch = size_t(CellsX) * 8 * 4;
  const uint32_t* tex = reinterpret_cast<const uint32_t*>(texture);
  for (int cy = 0; cy < CellsY; ++cy) {
    const AGridPoint* top = grid + cy * Points;
    const AGridPoint* bottom = top + Points;
    for (int cx = 0; cx < CellsX; ++cx) {
      const AGridPoint& p00 = top[cx];
      const AGridPoint& p01 = top[cx + 1];
      const AGridPoint& p10 = bottom[cx];
      const AGridPoint& p11 = bottom[cx + 1];
      // Left and right edges, each field stepped by itself.
      uint32_t lu = uint32_t(p00.U), lv = uint32_t(p00.V), ru = uint32_t(p01.U), rv = uint32_t(p01.V);
      const int32_t dlu = Grid_Step(uint32_t(p10.U), lu), dlv = Grid_Step(uint32_t(p10.V), lv);
      const int32_t dru = Grid_Step(uint32_t(p11.U), ru), drv = Grid_Step(uint32_t(p11.V), rv);
      uint32_t lw[3], rw[3];
      int32_t dlw[3], drw[3];
      if constexpr (Shade) {
        const int32_t* a00 = &p00.R;
        const int32_t* a01 = &p01.R;
        const int32_t* a10 = &p10.R;
        const int32_t* a11 = &p11.R;
        for (int c = 0; c < 3; ++c) {
          lw[c] = uint32_t(a00[c]);
          rw[c] = uint32_t(a01[c]);
          dlw[c] = Grid_Step(uint32_t(a10[c]), lw[c]);
          drw[c] = Grid_Step(uint32_t(a11[c]), rw[c]);
        }
      }
      uint8_t* row = dest + size_t(cy) * 8 * Pitch + size_t(cx) * 32;
      for (int j = 0; j < 8; ++j, row += Pitch) {
        const uint32_t du = uint32_t(Grid_Step(ru, lu)), dv = uint32_t(Grid_Step(rv, lv));
        uint32_t* out = reinterpret_cast<uint32_t*>(row);
        if constexpr (!Shade) {
          uint32_t u = lu, v = lv;
          for (int k = 0; k < 8; ++k, u += du, v += dv) out[k] = tex[Grid_TexelIndex(u, v)];
        } else {
          // Weights per pixel: blue, green, red, 0 as 16-bit lanes (the top
          // byte of each 16-bit weight).
          const uint32_t dr = uint32_t(Grid_Step(rw[0], lw[0])), dg = uint32_t(Grid_Step(rw[1], lw[1])),
                         db = uint32_t(Grid_Step(rw[2], lw[2]));
          uint32_t u = lu, v = lv, wr = lw[0], wg = lw[1], wb = lw[2];
          alignas(16) uint16_t f[8][4];
          alignas(16) uint32_t t[8];
          for (int k = 0; k < 8; ++k, u += du, v += dv, wr += dr, wg += dg, wb += db) {
            t[k] = tex[Grid_TexelIndex(u, v)];
            f[k][0] = uint16_t((wb & 0xFFFFu) >> 8);
            f[k][1] = uint16_t((wg & 0xFFFFu) >> 8);
            f[k][2] = uint16_t((wr & 0xFFFFu) >> 8);
            f[k][3] = 0;
          }
          ShadeRow(t, f, out);
          for (int c = 0; c < 3; ++c) {
            lw[c] += uint32_t(dlw[c]);
            rw[c] += uint32_t(drw[c]);
          }
        }
        lu += uint32_t(dlu);
        lv += uint32_t(dlv);
        ru += uint32_t(dru);
        rv += uint32_t(drv);
      }
    }
  }
}
}  // namespace

namespace {
// The three mappers at a level, chosen once per call.
struct GridMappers {
  void (*Map256)(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest);
  void (*Map320)(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest);
  void (*Map320Shaded)(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest);
};

GridMappers Mappers() {
  switch (Cpu_Use()) {
#if ORBIT_X86_KERNELS
    case Cpu_AVX512:
    case Cpu_AVX2:
      return {Grid_Map256_AVX2, Grid_Map320_AVX2, Grid_Map320Shaded_AVX2};
    case Cpu_SSE2:
      return {MapGrid<32, 32, false>, MapGrid<40, 30, false>, MapGrid<40, 30, true, Grid_Shade_SSE2>};
#endif
    default:
      return {MapGrid<32, 32, false>, MapGrid<40, 30, false>, MapGrid<40, 30, true>};
  }
}
}  // namespace

void Grid_Texture_MapASM(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest) {
  Mappers().Map256(grid, texture, dest);
}
void Grid_Texture_MapASM_320(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest) {
  Mappers().Map320(grid, texture, dest);
}
void Grid_Texture_MapASMMX(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest) {
  Mappers().Map320Shaded(grid, texture, dest);
}

void Grid_Texture_Mapper(const AGridPoint* grid, const Image* image, uint8_t* dest) {
  Grid_Texture_MapASM(grid, image->Data, dest);
}
void Grid_Texture_Mapper_320(const AGridPoint* grid, const Image* image, uint8_t* dest) {
  Grid_Texture_MapASM_320(grid, image->Data, dest);
}
void Grid_Texture_Mapper_MMX(const AGridPoint* grid, const Image* image, uint8_t* dest) {
  Grid_Texture_MapASMMX(grid, image->Data, dest);
}
