// GridMap.cpp -- the grid texture mapper. Every 8 x 8 block between four
// control points is filled by stepping texture coordinates along its left and
// right edges and across each scanline. Steps are (difference >> 3), an
// arithmetic shift, so they round toward minus infinity; a scanline starts
// from the accumulated (truncated) edge steps, and every cell row starts again
// from the exact grid points.
#include <immintrin.h>

#include <cstring>

#include "engine/ImgGenr/ImgGenr.h"
#include "engine/MISC/CPU.h"

namespace {
inline int32_t Step(uint32_t to, uint32_t from) { return int32_t(to - from) >> 3; }

// The texel of 8.8 coordinates (only their low 16 bits count): the byte of
// the row above the byte of the column, so the wrap at 256 costs nothing.
inline uint32_t TexelIndex(uint32_t u, uint32_t v) { return (v & 0xFF00u) | ((u >> 8) & 0xFFu); }

template <int CellsX, int CellsY, bool Shade>
void MapGrid(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest) {
  constexpr int Points = CellsX + 1;
  constexpr size_t Pitch = size_t(CellsX) * 8 * 4;
  const uint32_t* tex = reinterpret_cast<const uint32_t*>(texture);
  const __m128i zero = _mm_setzero_si128();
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
      const int32_t dlu = Step(uint32_t(p10.U), lu), dlv = Step(uint32_t(p10.V), lv);
      const int32_t dru = Step(uint32_t(p11.U), ru), drv = Step(uint32_t(p11.V), rv);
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
          dlw[c] = Step(uint32_t(a10[c]), lw[c]);
          drw[c] = Step(uint32_t(a11[c]), rw[c]);
        }
      }
      uint8_t* row = dest + size_t(cy) * 8 * Pitch + size_t(cx) * 32;
      for (int j = 0; j < 8; ++j, row += Pitch) {
        const uint32_t du = uint32_t(Step(ru, lu)), dv = uint32_t(Step(rv, lv));
        uint32_t* out = reinterpret_cast<uint32_t*>(row);
        if constexpr (!Shade) {
          uint32_t u = lu, v = lv;
          for (int k = 0; k < 8; ++k, u += du, v += dv) out[k] = tex[TexelIndex(u, v)];
        } else {
          // Weights per pixel: blue, green, red, 0 as 16-bit lanes (the top
          // byte of each 16-bit weight), two pixels per multiply.
          const uint32_t dr = uint32_t(Step(rw[0], lw[0])), dg = uint32_t(Step(rw[1], lw[1])),
                         db = uint32_t(Step(rw[2], lw[2]));
          uint32_t u = lu, v = lv, wr = lw[0], wg = lw[1], wb = lw[2];
          alignas(16) uint16_t f[8][4];
          uint32_t t[8];
          for (int k = 0; k < 8; ++k, u += du, v += dv, wr += dr, wg += dg, wb += db) {
            t[k] = tex[TexelIndex(u, v)];
            f[k][0] = uint16_t((wb & 0xFFFFu) >> 8);
            f[k][1] = uint16_t((wg & 0xFFFFu) >> 8);
            f[k][2] = uint16_t((wr & 0xFFFFu) >> 8);
            f[k][3] = 0;
          }
          for (int k = 0; k < 8; k += 2) {
            __m128i px = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&t[k])), zero);
            __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(f[k]));
            // (byte x weight) >> 7, clamped to 255 by the saturating pack.
            __m128i prod = _mm_srli_epi16(_mm_mullo_epi16(px, w), 7);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&out[k]), _mm_packus_epi16(prod, zero));
          }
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
#define ORBIT_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))


// GCC 12's AVX-512 intrinsic headers start many operations from a register
// they deliberately leave undefined (_mm512_undefined_epi32 as the merge source
// of an unmasked operation); once inlined here, the middle end reports those
// as (maybe) used uninitialized. The lanes are never read, so the warnings say
// nothing about this code: silence them for these functions only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The same rules two scanlines at a time on processors with AVX-512: the 16
// coordinates of both are computed in vector lanes and the texels fetched
// with one gather; the shading multiplies every channel of all 16 pixels.
template <int CellsX, int CellsY, bool Shade>
ORBIT_AVX512 void MapGrid512(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest) {
  constexpr int Points = CellsX + 1;
  constexpr size_t Pitch = size_t(CellsX) * 8 * 4;
  const __m512i k = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
  const __m512i rowMask = _mm512_set1_epi32(0xFF00), colMask = _mm512_set1_epi32(0xFF);
  const __m512i low16 = _mm512_set1_epi32(0xFFFF);
  for (int cy = 0; cy < CellsY; ++cy) {
    const AGridPoint* top = grid + cy * Points;
    const AGridPoint* bottom = top + Points;
    for (int cx = 0; cx < CellsX; ++cx) {
      // Edges: the fields U, V, R, G, B of the left and right edge in the
      // lanes of one register each, with their steps per scanline.
      constexpr __mmask16 Fields = Shade ? 0x1F : 0x03;
      __m512i L = _mm512_maskz_loadu_epi32(Fields, &top[cx].U);
      __m512i R = _mm512_maskz_loadu_epi32(Fields, &top[cx + 1].U);
      const __m512i dL = _mm512_srai_epi32(_mm512_sub_epi32(_mm512_maskz_loadu_epi32(Fields, &bottom[cx].U), L), 3);
      const __m512i dR = _mm512_srai_epi32(_mm512_sub_epi32(_mm512_maskz_loadu_epi32(Fields, &bottom[cx + 1].U), R), 3);
      uint8_t* row = dest + size_t(cy) * 8 * Pitch + size_t(cx) * 32;
      for (int j = 0; j < 8; j += 2, row += 2 * Pitch) {
        // Both scanlines' starts and row steps, side by side: lanes 0-7 the
        // first scanline's fields, lanes 8-15 the second's.
        __m512i L0 = L, S0 = _mm512_srai_epi32(_mm512_sub_epi32(R, L), 3);
        L = _mm512_add_epi32(L, dL);
        R = _mm512_add_epi32(R, dR);
        __m512i S1 = _mm512_srai_epi32(_mm512_sub_epi32(R, L), 3);
        __m512i starts = _mm512_mask_blend_epi32(0xFF00, L0, _mm512_alignr_epi32(L, L, 8));
        __m512i steps = _mm512_mask_blend_epi32(0xFF00, S0, _mm512_alignr_epi32(S1, S1, 8));
        L = _mm512_add_epi32(L, dL);
        R = _mm512_add_epi32(R, dR);
        __m512i lane[5];
        for (int f = 0; f < (Shade ? 5 : 2); ++f) {
          // Field f of the scanline in lanes 0-7 and of the next in 8-15.
          const __m512i pick = _mm512_setr_epi32(f, f, f, f, f, f, f, f, f + 8, f + 8, f + 8, f + 8, f + 8, f + 8,
                                                 f + 8, f + 8);
          // Only the low 16 bits of a lane count, so a 16-bit multiply does.
          lane[f] = _mm512_add_epi32(_mm512_permutexvar_epi32(pick, starts),
                                     _mm512_mullo_epi16(k, _mm512_permutexvar_epi32(pick, steps)));
        }
        __m512i idx = _mm512_or_si512(_mm512_and_si512(lane[1], rowMask),
                                      _mm512_and_si512(_mm512_srli_epi32(lane[0], 8), colMask));
        __m512i t = _mm512_i32gather_epi32(idx, texture, 4);
        if constexpr (Shade) {
          // Weight byte f = (w mod 65536) >> 8; channel = min(255, (c * f) >> 7).
          // Blue and red (the even bytes) and green (an odd byte) are each
          // multiplied as 16-bit words, all channels of all pixels at once.
          const __m512i evenBytes = _mm512_set1_epi32(0x00FF00FF);
          __m512i fEven = _mm512_or_si512(_mm512_srli_epi32(_mm512_and_si512(lane[4], low16), 8),
                                          _mm512_slli_epi32(_mm512_and_si512(lane[2], rowMask), 8));
          __m512i fOdd = _mm512_srli_epi32(_mm512_and_si512(lane[3], low16), 8);
          __m512i even = _mm512_mullo_epi16(_mm512_and_si512(t, evenBytes), fEven);
          __m512i odd = _mm512_mullo_epi16(_mm512_and_si512(_mm512_srli_epi32(t, 8), evenBytes), fOdd);
          const __m512i max = _mm512_set1_epi16(255);
          even = _mm512_min_epu16(_mm512_srli_epi16(even, 7), max);
          odd = _mm512_min_epu16(_mm512_srli_epi16(odd, 7), max);
          t = _mm512_or_si512(even, _mm512_slli_epi16(odd, 8));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), _mm512_castsi512_si256(t));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + Pitch), _mm512_extracti64x4_epi64(t, 1));
      }
    }
  }
}
#pragma GCC diagnostic pop  // the AVX-512 intrinsic headers' undefined registers

bool UseAvx512() {
  return Cpu_Probe().AVX512 && !Grid_PortableOnly;
}
}  // namespace

bool Grid_PortableOnly = false;

void Grid_Texture_MapASM(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest) {
  if (UseAvx512()) return MapGrid512<32, 32, false>(grid, texture, dest);
  MapGrid<32, 32, false>(grid, texture, dest);
}
void Grid_Texture_MapASM_320(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest) {
  if (UseAvx512()) return MapGrid512<40, 30, false>(grid, texture, dest);
  MapGrid<40, 30, false>(grid, texture, dest);
}
void Grid_Texture_MapASMMX(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest) {
  if (UseAvx512()) return MapGrid512<40, 30, true>(grid, texture, dest);
  MapGrid<40, 30, true>(grid, texture, dest);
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
