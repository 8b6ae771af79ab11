// glat.h -- the intro part.
#pragma once
#include <cstdint>

#include "engine/ImgGenr/ImgGenr.h"
#include "engine/ImgProc/ImgProc.h"
#include "engine/Math/Math.h"
#include "engine/VESA/VESA.h"

void Run_Glato();

// The pieces of a frame, for tests and benchmarks.
struct GlatoState {
  Image Logo, SC13, Code, Gfx, Sfx;
  VESA_Surface A, B, C, D;  // work surfaces over pages of their own
  AGridPoint *G0, *G1, *G2, *G3;
};
// The phase ramp s (and the phase, 1 to 3) at tick t.
float Glato_PhaseRamp(int32_t t, int* phase);
// The cross-fade weight at tick t, or -1 before the fade.
int32_t Glato_FadeWeight(int32_t t);
void Glato_FillGrids(GlatoState* g, float s, const Vector* origin);
// One grid point of the plane layer; X1 and X2 carry from point to point.
AGridPoint Glato_PlanePoint(const Matrix M, const Vector* origin, int x, int y, float w, float* X1, float* X2);
// One grid point of a credit layer: (u, v) turned by the first turn (S1, C1),
// scaled, swirled by phi, centred and held inside the texture.
void Glato_CreditPoint(AGridPoint* p, float u, float v, float S1, float C1, float scale, float phi);
void Glato_SetAngles(float rx, float ry, float rz);
void Glato_Mix(GlatoState* g, int phase);
void Glato_Frame(GlatoState* g, int32_t t, Vector* origin);
void Glato_Load(GlatoState* g);
void Glato_Free(GlatoState* g);
