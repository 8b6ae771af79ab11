// Fillers.h -- everything that writes a face into the page: flat, Gouraud
// and textured triangle fillers with their span routines, the flare and
// particle scalers, and the choice of filler per face. A filler takes three
// corners ordered by ascending SY and finds the face in DoFace.
#pragma once
#include <cmath>
#include <cstdint>

#include "engine/Scene/Scene.h"

// ---- corner records handed to the span routines: x, y, then attributes
struct SpanCorner {
  int32_t x, y;
  float a[6];  // RZ, UZ, VZ for textures; then (or only) the three intensities
};

// ---- flat and Gouraud
void Flat_Poly_8Bit(Vertex* a, Vertex* b, Vertex* c);
void Flat_Poly_ManyBits(Vertex* a, Vertex* b, Vertex* c);
void The_Specular_Gouraud(Vertex* a, Vertex* b, Vertex* c);
void The_MMX_Gouraud(Vertex* a, Vertex* b, Vertex* c);
void The_Specular_TGouraud(Vertex* a, Vertex* b, Vertex* c);
// Attributes a[0..2] = c0, c1, c2 (red, green, blue light).
void RGBGouraud(SpanCorner* corners, uint8_t* page);
void RGBTGouraudMMX(SpanCorner* corners, uint8_t* page);

// ---- shared by the span routines; the edge walker lives in Gouraud.cpp.
// Float to integer as the span routines convert: toward +infinity. NaN and
// values outside the 32-bit range give 0x80000000, as the processor's own
// conversion does, instead of undefined behaviour.
inline int32_t Fillers_Ceil(float f) {
  if (!(f > -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
  int32_t i = int32_t(f);  // toward zero; one up when that cut a fraction off a positive value
  return i + (float(i) < f);
}
// One row handed from the edge walker to a span: the row's first byte, the
// integer ends L and R of the edges, the attribute values at both ends and
// the last column of the page the span may write (it clips to 0..ColMax
// itself, so a clipped row keeps the values it would have had unclipped).
struct SpanRow {
  uint8_t* Row;
  int32_t L, R;
  const float* LA;
  const float* RA;
  int32_t ColMax;
};
typedef void (*SpanRowRoutine)(const SpanRow& row, const void* ctx);
// Walks the edges of three corner records (nattr attributes each) and calls
// span once per row top.y .. bot.y - 1 that lies on the page. Rows are 320
// pixels of pixelBytes bytes from page. Records with |x| or |y| > 8191 draw
// nothing: the 16.16 edge arithmetic is only exact inside that range.
void Fillers_Walk(SpanCorner* corners, int nattr, int pixelBytes, uint8_t* page, SpanRowRoutine span,
                  const void* ctx);

// ---- textured (perspective-correct every 16 pixels)
void The_Bilinear(Vertex* a, Vertex* b, Vertex* c);
void The_BiHi(Vertex* a, Vertex* b, Vertex* c);
void The_BiTrue(Vertex* a, Vertex* b, Vertex* c);
void The_BiTTrue(Vertex* a, Vertex* b, Vertex* c);
void The_BiGTrue(Vertex* a, Vertex* b, Vertex* c);
void The_BiGMMXTrue(Vertex* a, Vertex* b, Vertex* c);
// Attributes a[0..2] = RZ, UZ, VZ; PG_Texture_32 also a[3..5] = LB/2, LG/2, LR/2.
void P_Texture_8(const uint8_t* texture, SpanCorner* corners, uint8_t* page);
void P_Texture_16(const uint8_t* texture, SpanCorner* corners, uint8_t* page);
void P_Texture_32(const uint8_t* texture, SpanCorner* corners, uint8_t* page);
void PT_Texture_32(const uint8_t* texture, SpanCorner* corners, uint8_t* page);
void PG_Texture_32(const uint8_t* texture, SpanCorner* corners, uint8_t* page);

// ---- sprites: flares and particles
extern float ImageSize;        // flare size scale, set by each part (1000 at start)
extern float CParticle_ISize;  // size factor of non-light records in The_Seven_UP
void The_Seven_UP(Vertex* a, Vertex* b, Vertex* c);
void The_MMX_Scalar(Vertex* a, Vertex* b, Vertex* c);
void The_Seven_UP_HALFSIZE(Vertex* a, Vertex* b, Vertex* c);
void Dark_Sprite(Vertex* a, Vertex* b, Vertex* c);
void Spirit_16(Vertex* a, Vertex* b, Vertex* c);
void Seven_UP(int32_t cx, int32_t cy, int32_t rw, int32_t rh, const uint8_t* texture, uint8_t* page);
void Seven_UP_MMX(int32_t cx, int32_t cy, int32_t rw, int32_t rh, const uint8_t* texture, uint8_t* page);

// ---- selection, once per scene
void Assign_Fillers(Scene* sc);
