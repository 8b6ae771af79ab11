// GridMap.h -- what the grid mapper (GridMap.cpp) shares with its wide
// variants (GridMap_sse2.cpp, GridMap_avx2.cpp); internal to ImgGenr.
#pragma once
#include <cstdint>

#include "engine/ImgGenr/ImgGenr.h"

// A field's step along an 8-pixel cell edge: an arithmetic shift, rounding
// toward minus infinity.
inline int32_t Grid_Step(uint32_t to, uint32_t from) { return int32_t(to - from) >> 3; }

// The texel of 8.8 coordinates (only their low 16 bits count): the byte of
// the row above the byte of the column, so the wrap at 256 costs nothing.
inline uint32_t Grid_TexelIndex(uint32_t u, uint32_t v) { return (v & 0xFF00u) | ((u >> 8) & 0xFFu); }

// Eight shaded pixels of a cell row: each colour byte of texel t[k] times its
// weight f[k][byte] (blue, green, red, then 0 for the fourth byte), >> 7 and
// clamped to 255.
typedef void (*Grid_ShadeRow)(const uint32_t* t, const uint16_t (*f)[4], uint32_t* out);
void Grid_Shade_Portable(const uint32_t* t, const uint16_t (*f)[4], uint32_t* out);
void Grid_Shade_SSE2(const uint32_t* t, const uint16_t (*f)[4], uint32_t* out);

// Grid_Texture_MapASM, _320 and ASMMX a scanline at a time.
void Grid_Map256_AVX2(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest);
void Grid_Map320_AVX2(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest);
void Grid_Map320Shaded_AVX2(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest);
