// GridMap_avx2.cpp -- the grid mapper a scanline at a time with AVX2.
#include <cstring>

#include "engine/ImgGenr/GridMap.h"
#include "engine/MISC/Targets.h"

namespace {
// Eight cells' red, green and blue (one 32-bit lane per cell, only the low
// 16 bits count) as one 64-bit B, G, R, 0 word per cell.
ORBIT_AVX2 inline void WeightLanes(__m256i r, __m256i g, __m256i b, uint64_t* to) {
  const __m256i bg = _mm256_blend_epi16(b, _mm256_slli_epi32(g, 16), 0xAA);
  const __m256i r0 = _mm256_and_si256(r, _mm256_set1_epi32(0xFFFF));
  const __m256i lo = _mm256_unpacklo_epi32(bg, r0), hi = _mm256_unpackhi_epi32(bg, r0);  // cells 0 1 4 5, 2 3 6 7
  _mm256_store_si256(reinterpret_cast<__m256i*>(to), _mm256_permute2x128_si256(lo, hi, 0x20));
  _mm256_store_si256(reinterpret_cast<__m256i*>(to + 4), _mm256_permute2x128_si256(lo, hi, 0x31));
}

// Eight texels of one cell row, fetched by their 16-bit indexes (two 64-bit
// loads of four) with plain loads into the lanes: pixels 0-3 in the low
// half, 4-7 in the high half.
ORBIT_AVX2 inline __m256i FetchEight(const uint32_t* tex, const uint16_t* index) {
  uint64_t a, b;
  std::memcpy(&a, index, 8);
  std::memcpy(&b, index + 4, 8);
  __m128i lo = _mm_cvtsi32_si128(int(tex[a & 0xFFFF]));
  __m128i hi = _mm_cvtsi32_si128(int(tex[b & 0xFFFF]));
  lo = _mm_insert_epi32(lo, int(tex[(a >> 16) & 0xFFFF]), 1);
  hi = _mm_insert_epi32(hi, int(tex[(b >> 16) & 0xFFFF]), 1);
  lo = _mm_insert_epi32(lo, int(tex[(a >> 32) & 0xFFFF]), 2);
  hi = _mm_insert_epi32(hi, int(tex[(b >> 32) & 0xFFFF]), 2);
  lo = _mm_insert_epi32(lo, int(tex[a >> 48]), 3);
  hi = _mm_insert_epi32(hi, int(tex[b >> 48]), 3);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// The scanline's edge points at the top of a row of cells: the grid's top
// points, each stepped by an eighth of the way to the point below it.
template <int Fields, int Points, int Padded>
ORBIT_AVX2 inline void LoadEdges(const AGridPoint* top, int32_t (*E)[Padded], int32_t (*D)[Padded]) {
  const AGridPoint* bottom = top + Points;
  for (int c = 0; c < Points; ++c) {
    const int32_t* t = &top[c].U;
    const int32_t* b = &bottom[c].U;
    for (int f = 0; f < Fields; ++f) {
      E[f][c] = t[f];
      D[f][c] = Grid_Step(uint32_t(b[f]), uint32_t(t[f]));
    }
  }
}

// Eight cells of the scanline from cell c: each cell's start and step, then
// the indexes of its eight pixels, two cells per store; shaded, each cell's
// weights (start and step along the scanline) as four 16-bit lanes B, G,
// R, 0, ready to be broadcast from memory.
template <int Fields, int Padded, bool Shade>
ORBIT_AVX2 inline void MakeEightCells(const int32_t (*E)[Padded], int c, uint16_t* index, uint64_t* wStart,
                                      uint64_t* wStep) {
  const __m256i k8 = _mm256_setr_epi32(0, 0x10001, 0x20002, 0x30003, 0x40004, 0x50005, 0x60006, 0x70007);
  // Per 32-bit lane, byte 1 (the column) and byte 3 (the row) as a 16-bit
  // index, the four of each 128-bit half packed in its low 8 bytes.
  const __m256i pick = _mm256_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, -1, -1, -1, -1, -1, -1, -1, -1, 1, 3, 5, 7, 9, 11, 13,
                                        15, -1, -1, -1, -1, -1, -1, -1, -1);
  __m256i start[Fields], step[Fields];
  for (int f = 0; f < Fields; ++f) {
    start[f] = _mm256_load_si256(reinterpret_cast<const __m256i*>(&E[f][c]));
    __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&E[f][c + 1]));
    step[f] = _mm256_srai_epi32(_mm256_sub_epi32(right, start[f]), 3);
  }
  alignas(32) uint32_t vu[8], dvu[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(vu), _mm256_blend_epi16(start[0], _mm256_slli_epi32(start[1], 16), 0xAA));
  _mm256_store_si256(reinterpret_cast<__m256i*>(dvu), _mm256_blend_epi16(step[0], _mm256_slli_epi32(step[1], 16), 0xAA));
  for (int k = 0; k < 8; k += 2) {
    const __m256i l0 = _mm256_add_epi16(_mm256_set1_epi32(int(vu[k])), _mm256_mullo_epi16(k8, _mm256_set1_epi32(int(dvu[k]))));
    const __m256i l1 = _mm256_add_epi16(_mm256_set1_epi32(int(vu[k + 1])), _mm256_mullo_epi16(k8, _mm256_set1_epi32(int(dvu[k + 1]))));
    // Cell k's pixels 0-3 | 4-7 and cell k+1's, then in order.
    const __m256i q = _mm256_unpacklo_epi64(_mm256_shuffle_epi8(l0, pick), _mm256_shuffle_epi8(l1, pick));
    _mm256_store_si256(reinterpret_cast<__m256i*>(&index[(c + k) * 8]), _mm256_permute4x64_epi64(q, 0xD8));
  }
  if constexpr (Shade) {
    WeightLanes(start[2], start[3], start[4], &wStart[c]);
    WeightLanes(step[2], step[3], step[4], &wStep[c]);
  }
}

// One cell's eight texels weighted: weight of each byte = (w >> 8); byte =
// min(255, (byte x weight) >> 7), four pixels' blue, green, red and fourth
// byte per register.
ORBIT_AVX2 inline __m256i ShadeEight(__m256i texels, uint64_t start, uint64_t step) {
  // The pixels of a cell the bytes' unpacking puts in one register: 0, 1 in
  // the low half, 4, 5 in the high half (2, 3 and 6, 7 in the other), each
  // in the 16-bit lanes of its blue, green and red weight.
  const __m256i k4 = _mm256_setr_epi16(0, 0, 0, 0, 1, 1, 1, 1, 4, 4, 4, 4, 5, 5, 5, 5);
  const __m256i zero8 = _mm256_setzero_si256();
  const __m256i w0 = _mm256_set1_epi64x(int64_t(start));
  const __m256i s = _mm256_set1_epi64x(int64_t(step));
  __m256i wa = _mm256_add_epi16(w0, _mm256_mullo_epi16(k4, s));  // pixels 0 1 | 4 5
  __m256i wb = _mm256_add_epi16(wa, _mm256_slli_epi16(s, 1));     // pixels 2 3 | 6 7
  __m256i ta = _mm256_unpacklo_epi8(texels, zero8), tb = _mm256_unpackhi_epi8(texels, zero8);
  __m256i pa = _mm256_srli_epi16(_mm256_mullo_epi16(ta, _mm256_srli_epi16(wa, 8)), 7);
  __m256i pb = _mm256_srli_epi16(_mm256_mullo_epi16(tb, _mm256_srli_epi16(wb, 8)), 7);
  // The products reach at most 508: the saturating pack clamps at 255 and,
  // half by half, puts the pixels back in order.
  return _mm256_packus_epi16(pa, pb);
}

// Every edge point one scanline down.
template <int Fields, int Padded>
ORBIT_AVX2 inline void StepEdges(int32_t (*E)[Padded], const int32_t (*D)[Padded]) {
  for (int f = 0; f < Fields; ++f) {
    for (int c = 0; c < Padded; c += 8) {
      __m256i* e = reinterpret_cast<__m256i*>(&E[f][c]);
      _mm256_store_si256(e, _mm256_add_epi32(*e, _mm256_load_si256(reinterpret_cast<const __m256i*>(&D[f][c]))));
    }
  }
}

// The same rules a scanline at a time across the whole row of cells, on
// processors with AVX2. Along a scanline the left edge of one cell is the right
// edge of the cell before it, so the scanline's edge points (one per grid
// column, each field stepped down by its own (difference >> 3)) give every
// cell's start and row step. Only the low 16 bits of a coordinate count, so
// u and v of a pixel share one 32-bit lane as two 16-bit halves, stepped with
// 16-bit arithmetic, and one byte shuffle takes the texel indexes (row byte,
// column byte) out of the lanes. A scanline's indexes (and, shaded, each
// cell's weights) go to a row while the scanline above is fetched from the
// row made before: the vector work of one overlaps the loads of the other.
// Eight plain loads into the lanes beat a gather of eight here (about eight
// cycles a gather on the processor measured).
template <int CellsX, int CellsY, bool Shade>
ORBIT_AVX2 void MapRows(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest) {
  static_assert(CellsX % 8 == 0, "cells are taken eight at a time");
  constexpr int Points = CellsX + 1;
  constexpr int Padded = (Points + 7) & ~7;
  constexpr int Width = CellsX * 8;
  constexpr int Height = CellsY * 8;
  constexpr int Fields = Shade ? 5 : 2;
  const uint32_t* tex = reinterpret_cast<const uint32_t*>(texture);
  // Edge points of the current scanline and their steps per scanline, one
  // array per field (U, V, R, G, B).
  alignas(32) int32_t E[Fields][Padded], D[Fields][Padded];
  for (int f = 0; f < Fields; ++f) {
    for (int c = Points; c < Padded; ++c) E[f][c] = D[f][c] = 0;
  }
  // Two scanlines' texel indexes and cells' weights: the one being made and
  // the one being drawn.
  alignas(32) uint16_t index[2][Width];
  alignas(32) uint64_t wStart[2][Shade ? CellsX : 1], wStep[2][Shade ? CellsX : 1];
  for (int y = 0; y <= Height; ++y) {
    const int now = y & 1, before = now ^ 1;
    if (y < Height && (y & 7) == 0) LoadEdges<Fields, Points, Padded>(grid + (y >> 3) * Points, E, D);
    for (int c = 0; c < CellsX; c += 8) {
      if (y < Height) MakeEightCells<Fields, Padded, Shade>(E, c, index[now], wStart[now], wStep[now]);
      if (y > 0) {
        // The same eight cells of the scanline above.
        uint8_t* row = dest + size_t(y - 1) * size_t(Width) * 4;
        for (int k = c; k < c + 8; ++k) {
          const __m256i texels = FetchEight(tex, &index[before][k * 8]);
          __m256i* out = reinterpret_cast<__m256i*>(row + size_t(k) * 32);
          if constexpr (!Shade) {
            _mm256_storeu_si256(out, texels);
          } else {
            _mm256_storeu_si256(out, ShadeEight(texels, wStart[before][k], wStep[before][k]));
          }
        }
      }
    }
    if (y < Height) StepEdges<Fields, Padded>(E, D);
  }
}
}  // namespace

ORBIT_AVX2 void Grid_Map256_AVX2(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest) {
  MapRows<32, 32, false>(grid, texture, dest);
}
ORBIT_AVX2 void Grid_Map320_AVX2(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest) {
  MapRows<40, 30, false>(grid, texture, dest);
}
ORBIT_AVX2 void Grid_Map320Shaded_AVX2(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest) {
  MapRows<40, 30, true>(grid, texture, dest);
}
