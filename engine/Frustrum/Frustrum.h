// Frustrum.h -- clipping a triangle against the view volume, one plane at a
// time (far, near, left, right, top, bottom), each stage cutting one triangle
// into none, one or two and handing the pieces on; the survivors go to the
// face's filler. New corners live in a pool of twelve scratch vertices.
#pragma once
#include "engine/Scene/Scene.h"

typedef void (*InterpolatorRoutine)(const Vertex* a, const Vertex* b, Vertex* out, float t);

// Projection scales of the active camera (written by the animation step,
// read by the transform and here).
extern float FOVX, FOVY;
// Far plane depth and its reciprocal; a part sets both from its scene's FarZ
// with Frust_SetFar before its frame loop.
extern float C_FZP, C_rFZP;
extern InterpolatorRoutine Frust_3DFI, Frust_3DI, Frust_2DI;
extern FillerRoutine Rasterizer;
// Scratch corners: 0-1 near, 2-3 left, 4-5 right, 6-7 top, 8-9 bottom, 10-11 far.
extern Vertex F_VB[12];

void Frust_SetFar(float farZ);

// Clips DoFace (its corners as the transform and the draw loop left them).
void Universal_Frustrum_Elite();
void UFE0(Vertex* p, Vertex* q, Vertex* r);
void UFE1(Vertex* p, Vertex* q, Vertex* r);
void UFE2(Vertex* p, Vertex* q, Vertex* r);
void UFE3(Vertex* p, Vertex* q, Vertex* r);
void UFE4(Vertex* p, Vertex* q, Vertex* r);

// The interpolator sets; a face's Setup is one of these.
void Frust_Set_Flat();
void Frust_Set_L();
void Frust_Set_UV();
void Frust_Set_UVL();

void Vertex_Interpolate3D_Flat(const Vertex* a, const Vertex* b, Vertex* out, float t);
void Vertex_Interpolate3DF_Flat(const Vertex* a, const Vertex* b, Vertex* out, float t);
void Vertex_Interpolate2D_Flat(const Vertex* a, const Vertex* b, Vertex* out, float t);
void Vertex_Interpolate3D_L(const Vertex* a, const Vertex* b, Vertex* out, float t);
void Vertex_Interpolate3DF_L(const Vertex* a, const Vertex* b, Vertex* out, float t);
void Vertex_Interpolate2D_L(const Vertex* a, const Vertex* b, Vertex* out, float t);
void Vertex_Interpolate3D_UV(const Vertex* a, const Vertex* b, Vertex* out, float t);
void Vertex_Interpolate3DF_UV(const Vertex* a, const Vertex* b, Vertex* out, float t);
void Vertex_Interpolate2D_UV(const Vertex* a, const Vertex* b, Vertex* out, float t);
void Vertex_Interpolate3D_UVL(const Vertex* a, const Vertex* b, Vertex* out, float t);
void Vertex_Interpolate3DF_UVL(const Vertex* a, const Vertex* b, Vertex* out, float t);
void Vertex_Interpolate2D_UVL(const Vertex* a, const Vertex* b, Vertex* out, float t);
