// Frustrum.cpp -- triangle clipping against the view volume.
//
// One stage per plane, always in the same order: far, near, left, right,
// top, bottom. A stage turns one triangle into none, one or two and calls the
// next stage once per piece, so no polygon ever has more than three corners.
// The far and near cuts come first because they need the unprojected
// position (TPos) of the corners; once both are done every corner has a
// valid screen position and the four edge cuts work in screen space on
// values that are linear there (position, light, 1/z, u/z, v/z).
//
// Each stage writes only its own two scratch corners of F_VB, so corners
// made by an earlier stage stay valid while a later stage runs on the first
// piece and then on the second.
//
// A corner cut at a screen edge is put exactly onto that edge: the
// interpolated coordinate may miss it by a rounding step, and a hair below
// the top edge would leave a piece whose corners are no longer in ascending
// SY order when it reaches the filler.
#include "engine/Frustrum/Frustrum.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "engine/VESA/VESA.h"

float FOVX = 0.0f, FOVY = 0.0f;
float C_FZP = 0.0f, C_rFZP = 0.0f;
InterpolatorRoutine Frust_3DFI = Vertex_Interpolate3DF_Flat;
InterpolatorRoutine Frust_3DI = Vertex_Interpolate3D_Flat;
InterpolatorRoutine Frust_2DI = Vertex_Interpolate2D_Flat;
FillerRoutine Rasterizer = nullptr;
Vertex F_VB[12];

namespace {

// Attributes the current set carries, besides the screen position. The last
// stage refuses a piece whose carried values are not finite: a filler turns
// them into integers, and a NaN or infinity there has no defined value.
constexpr unsigned Carry_UV = 1, Carry_L = 2;
unsigned Frust_Carry = 0;

float Lerp(float a, float b, float t) { return (1.0f - t) * a + t * b; }

// The near test compares bit patterns as signed integers: for finite values
// this orders every Z against 1.0 exactly as the float compare would,
// negative Z included (their patterns are negative).
int32_t Bits(float f) {
  int32_t i;
  std::memcpy(&i, &f, sizeof i);
  return i;
}
const int32_t One_Bits = Bits(1.0f);

// A corner lying exactly on the near plane is inside, but the transform marks
// it near (z <= 1) and leaves it unprojected. Give it the position the near
// interpolators give the corners they make on that plane.
void Near_Project(Vertex* v) {
  if (Bits(v->TPos.z) != One_Bits) return;
  v->SX = v->TPos.x;
  v->SY = v->TPos.y;
  v->RZ = 1.0f;
  v->UZ = v->U;
  v->VZ = v->V;
}

void Sort3(Vertex*& p, Vertex*& q, Vertex*& r, float Vertex::* key) {
  if (p->*key > q->*key) std::swap(p, q);
  if (p->*key > r->*key) std::swap(p, r);
  if (q->*key > r->*key) std::swap(q, r);
}

void Sort3Z(Vertex*& p, Vertex*& q, Vertex*& r) {
  if (p->TPos.z > q->TPos.z) std::swap(p, q);
  if (p->TPos.z > r->TPos.z) std::swap(p, r);
  if (q->TPos.z > r->TPos.z) std::swap(q, r);
}

bool Finite(const Vertex* v) {
  if (!std::isfinite(v->SX) || !std::isfinite(v->SY)) return false;
  if ((Frust_Carry & Carry_UV) && !(std::isfinite(v->RZ) && std::isfinite(v->UZ) && std::isfinite(v->VZ)))
    return false;
  if ((Frust_Carry & Carry_L) && !(std::isfinite(v->LR) && std::isfinite(v->LG) && std::isfinite(v->LB)))
    return false;
  return true;
}

// A cut lands on its plane only up to rounding (and far from it when the
// corners are huge): pull the position back onto the page.
void Clamp(Vertex* v, float xmax, float ymax) {
  if (v->SX < 0.0f) v->SX = 0.0f;
  if (v->SX > xmax) v->SX = xmax;
  if (v->SY < 0.0f) v->SY = 0.0f;
  if (v->SY > ymax) v->SY = ymax;
}

void Emit(Vertex* p, Vertex* q, Vertex* r) {
  if (!Finite(p) || !Finite(q) || !Finite(r)) return;
  const float xmax = float(XRes_1), ymax = float(YRes_1);
  Clamp(p, xmax, ymax);
  Clamp(q, xmax, ymax);
  Clamp(r, xmax, ymax);
  Rasterizer(p, q, r);
}

}  // namespace

void Frust_SetFar(float farZ) {
  C_FZP = farZ;
  C_rFZP = 1.0f / farZ;
}

// ---------------------------------------------------------------- stages

void Universal_Frustrum_Elite() {
  Face* f = DoFace;
  if (!f || !f->A || !f->B || !f->C) return;
  Frust_Carry = 0;
  if (f->Setup) f->Setup();
  Rasterizer = f->Filler;
  if (!Rasterizer) return;

  Vertex *p = f->A, *q = f->B, *r = f->C;
  Sort3Z(p, q, r);
  const float fz = C_FZP;
  if (r->TPos.z <= fz) {
    UFE0(p, q, r);
  } else if (p->TPos.z > fz) {
    return;
  } else if (q->TPos.z <= fz) {
    Frust_3DFI(p, r, &F_VB[10], (fz - p->TPos.z) / (r->TPos.z - p->TPos.z));
    Frust_3DFI(q, r, &F_VB[11], (fz - q->TPos.z) / (r->TPos.z - q->TPos.z));
    UFE0(p, q, &F_VB[10]);
    UFE0(q, &F_VB[10], &F_VB[11]);
  } else {
    Frust_3DFI(p, q, &F_VB[10], (fz - p->TPos.z) / (q->TPos.z - p->TPos.z));
    Frust_3DFI(p, r, &F_VB[11], (fz - p->TPos.z) / (r->TPos.z - p->TPos.z));
    UFE0(p, &F_VB[10], &F_VB[11]);
  }
}

// Near plane Z = 1; corners arrive in ascending Z.
void UFE0(Vertex* p, Vertex* q, Vertex* r) {
  Near_Project(p);
  Near_Project(q);
  Near_Project(r);
  if (Bits(p->TPos.z) >= One_Bits) {
    UFE1(p, q, r);
  } else if (Bits(r->TPos.z) < One_Bits) {
    return;
  } else if (Bits(q->TPos.z) >= One_Bits) {
    Frust_3DI(p, q, &F_VB[0], (p->TPos.z - 1.0f) / (p->TPos.z - q->TPos.z));
    Frust_3DI(p, r, &F_VB[1], (p->TPos.z - 1.0f) / (p->TPos.z - r->TPos.z));
    UFE1(&F_VB[0], &F_VB[1], q);
    UFE1(&F_VB[1], q, r);
  } else {
    Frust_3DI(q, r, &F_VB[0], (q->TPos.z - 1.0f) / (q->TPos.z - r->TPos.z));
    Frust_3DI(p, r, &F_VB[1], (p->TPos.z - 1.0f) / (p->TPos.z - r->TPos.z));
    UFE1(&F_VB[0], &F_VB[1], r);
  }
}

// The four screen edges share two shapes: a low edge (SX = 0, SY = 0) whose
// stage sorts the corners along its axis first, and a high edge (XRes_1,
// YRes_1) that takes them in the order the low stage of the same axis left.
// A corner cut at an edge is put exactly onto it, so rounding cannot leave
// it a hair outside, or out of order for the filler.
namespace {
template <float Vertex::*C, int Slot, void (*Next)(Vertex*, Vertex*, Vertex*)>
void Cut_Low(Vertex* p, Vertex* q, Vertex* r) {
  Sort3(p, q, r, C);
  Vertex* a = &F_VB[Slot];
  Vertex* b = &F_VB[Slot + 1];
  if (r->*C < 0.0f) return;
  if (p->*C >= 0.0f) {
    Next(p, q, r);
  } else if (q->*C >= 0.0f) {
    Frust_2DI(p, q, a, p->*C / (p->*C - q->*C));
    a->*C = 0.0f;
    Frust_2DI(p, r, b, p->*C / (p->*C - r->*C));
    b->*C = 0.0f;
    Next(a, b, q);
    Next(b, q, r);
  } else {
    Frust_2DI(q, r, a, q->*C / (q->*C - r->*C));
    a->*C = 0.0f;
    Frust_2DI(p, r, b, p->*C / (p->*C - r->*C));
    b->*C = 0.0f;
    Next(a, b, r);
  }
}

template <float Vertex::*C, int Slot, void (*Next)(Vertex*, Vertex*, Vertex*)>
void Cut_High(Vertex* p, Vertex* q, Vertex* r, float max) {
  Vertex* a = &F_VB[Slot];
  Vertex* b = &F_VB[Slot + 1];
  if (r->*C <= max) {
    Next(p, q, r);
  } else if (p->*C > max) {
    return;
  } else if (q->*C > max) {
    Frust_2DI(p, q, a, (max - p->*C) / (q->*C - p->*C));
    a->*C = max;
    Frust_2DI(p, r, b, (max - p->*C) / (r->*C - p->*C));
    b->*C = max;
    Next(p, a, b);
  } else {
    Frust_2DI(p, r, a, (max - p->*C) / (r->*C - p->*C));
    a->*C = max;
    Frust_2DI(q, r, b, (max - q->*C) / (r->*C - q->*C));
    b->*C = max;
    Next(q, a, b);
    Next(p, q, a);
  }
}
}  // namespace

void UFE1(Vertex* p, Vertex* q, Vertex* r) { Cut_Low<&Vertex::SX, 2, UFE2>(p, q, r); }
void UFE2(Vertex* p, Vertex* q, Vertex* r) { Cut_High<&Vertex::SX, 4, UFE3>(p, q, r, float(XRes_1)); }
void UFE3(Vertex* p, Vertex* q, Vertex* r) { Cut_Low<&Vertex::SY, 6, UFE4>(p, q, r); }
// Every piece handed to the filler keeps the ascending SY order.
void UFE4(Vertex* p, Vertex* q, Vertex* r) { Cut_High<&Vertex::SY, 8, Emit>(p, q, r, float(YRes_1)); }

// ---------------------------------------------------------------- sets

void Frust_Set_Flat() {
  Frust_3DI = Vertex_Interpolate3D_Flat;
  Frust_3DFI = Vertex_Interpolate3DF_Flat;
  Frust_2DI = Vertex_Interpolate2D_Flat;
  Frust_Carry = 0;
}

void Frust_Set_L() {
  Frust_3DI = Vertex_Interpolate3D_L;
  Frust_3DFI = Vertex_Interpolate3DF_L;
  Frust_2DI = Vertex_Interpolate2D_L;
  Frust_Carry = Carry_L;
}

void Frust_Set_UV() {
  Frust_3DI = Vertex_Interpolate3D_UV;
  Frust_3DFI = Vertex_Interpolate3DF_UV;
  Frust_2DI = Vertex_Interpolate2D_UV;
  Frust_Carry = Carry_UV;
}

void Frust_Set_UVL() {
  Frust_3DI = Vertex_Interpolate3D_UVL;
  Frust_3DFI = Vertex_Interpolate3DF_UVL;
  Frust_2DI = Vertex_Interpolate2D_UVL;
  Frust_Carry = Carry_UV | Carry_L;
}

// ---------------------------------------------------------------- interpolators
// Near plane: Z = 1, so the interpolated X, Y already are the screen position.
// Far plane: Z = C_FZP, so the screen position is X, Y times 1 / C_FZP.

namespace {

void Near_XY(const Vertex* a, const Vertex* b, Vertex* o, float t) {
  o->TPos.x = Lerp(a->TPos.x, b->TPos.x, t);
  o->TPos.y = Lerp(a->TPos.y, b->TPos.y, t);
  o->TPos.z = 1.0f;
  o->SX = o->TPos.x;
  o->SY = o->TPos.y;
}

void Far_XY(const Vertex* a, const Vertex* b, Vertex* o, float t) {
  o->TPos.x = Lerp(a->TPos.x, b->TPos.x, t);
  o->TPos.y = Lerp(a->TPos.y, b->TPos.y, t);
  o->TPos.z = C_FZP;
  o->SX = o->TPos.x * C_rFZP;
  o->SY = o->TPos.y * C_rFZP;
}

void Near_UV(const Vertex* a, const Vertex* b, Vertex* o, float t) {
  o->RZ = 1.0f;
  o->U = Lerp(a->U, b->U, t);
  o->V = Lerp(a->V, b->V, t);
  o->UZ = o->U;
  o->VZ = o->V;
}

void Far_UV(const Vertex* a, const Vertex* b, Vertex* o, float t) {
  o->RZ = C_rFZP;
  o->U = Lerp(a->U, b->U, t);
  o->V = Lerp(a->V, b->V, t);
  o->UZ = o->U * C_rFZP;
  o->VZ = o->V * C_rFZP;
}

void Screen_XY(const Vertex* a, const Vertex* b, Vertex* o, float t) {
  o->SX = Lerp(a->SX, b->SX, t);
  o->SY = Lerp(a->SY, b->SY, t);
}

void Screen_UV(const Vertex* a, const Vertex* b, Vertex* o, float t) {
  o->UZ = Lerp(a->UZ, b->UZ, t);
  o->VZ = Lerp(a->VZ, b->VZ, t);
  o->RZ = Lerp(a->RZ, b->RZ, t);
}

void Light(const Vertex* a, const Vertex* b, Vertex* o, float t) {
  o->LR = Lerp(a->LR, b->LR, t);
  o->LG = Lerp(a->LG, b->LG, t);
  o->LB = Lerp(a->LB, b->LB, t);
}

}  // namespace

void Vertex_Interpolate3D_Flat(const Vertex* a, const Vertex* b, Vertex* out, float t) { Near_XY(a, b, out, t); }
void Vertex_Interpolate3DF_Flat(const Vertex* a, const Vertex* b, Vertex* out, float t) { Far_XY(a, b, out, t); }
void Vertex_Interpolate2D_Flat(const Vertex* a, const Vertex* b, Vertex* out, float t) { Screen_XY(a, b, out, t); }

void Vertex_Interpolate3D_L(const Vertex* a, const Vertex* b, Vertex* out, float t) {
  Near_XY(a, b, out, t);
  Light(a, b, out, t);
}
void Vertex_Interpolate3DF_L(const Vertex* a, const Vertex* b, Vertex* out, float t) {
  Far_XY(a, b, out, t);
  Light(a, b, out, t);
}
void Vertex_Interpolate2D_L(const Vertex* a, const Vertex* b, Vertex* out, float t) {
  Screen_XY(a, b, out, t);
  Light(a, b, out, t);
}

void Vertex_Interpolate3D_UV(const Vertex* a, const Vertex* b, Vertex* out, float t) {
  Near_XY(a, b, out, t);
  Near_UV(a, b, out, t);
}
void Vertex_Interpolate3DF_UV(const Vertex* a, const Vertex* b, Vertex* out, float t) {
  Far_XY(a, b, out, t);
  Far_UV(a, b, out, t);
}
void Vertex_Interpolate2D_UV(const Vertex* a, const Vertex* b, Vertex* out, float t) {
  Screen_XY(a, b, out, t);
  Screen_UV(a, b, out, t);
}

void Vertex_Interpolate3D_UVL(const Vertex* a, const Vertex* b, Vertex* out, float t) {
  Vertex_Interpolate3D_UV(a, b, out, t);
  Light(a, b, out, t);
}
void Vertex_Interpolate3DF_UVL(const Vertex* a, const Vertex* b, Vertex* out, float t) {
  Vertex_Interpolate3DF_UV(a, b, out, t);
  Light(a, b, out, t);
}
void Vertex_Interpolate2D_UVL(const Vertex* a, const Vertex* b, Vertex* out, float t) {
  Vertex_Interpolate2D_UV(a, b, out, t);
  Light(a, b, out, t);
}
