// city.cpp -- the city part: the city scene drawn twice a frame. First every
// mesh but the water, mirrored through its own plane y = 0, is drawn and then
// rippled by a moving pixel displacement; then the city itself goes on top,
// the water half-transparent over the rippled mirror image. Vertex light is
// ambient plus the omni lights, faded with depth towards the far plane.
#include "demo/city.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/BRN/BRN.h"
#include "engine/CAMERAS/CAMERAS.h"
#include "engine/Fillers/Fillers.h"
#include "engine/Frustrum/Frustrum.h"
#include "engine/ISR/ISR.h"
#include "engine/MDSPLAY/MDSPLAY.h"
#include "engine/MISC/PREPROC.h"
#include "engine/Render/Orbit.h"
#include "engine/Render/Render.h"
#include "engine/VESA/VESA.h"
#include "platform/dos.h"

Scene* CitySc = nullptr;
_Object_* RflObj = nullptr;
int32_t CTPartTime = 0;
signed char *STbl = nullptr, *SOTbl = nullptr;
signed char *CTbl = nullptr, *COTbl = nullptr;
uint32_t* DistBuf = nullptr;
float C_reFZP = 0;

namespace {
constexpr uint8_t Scene_DepthFade = 4;
constexpr uint8_t Sphere_Front = 0x08;   // wholly in front of the camera plane
constexpr uint8_t Sphere_Inside = 0x10;  // ...and inside the four side planes
constexpr uint32_t Outcodes = 0x3F;
constexpr int32_t Phases = 628;  // the ripple's phase runs 0 ... 627

int32_t PrevTime = 0;  // Timer at the previous frame
size_t DistBufBytes = 0;
int32_t DistX = 0, DistY = 0;  // the page size the tables were made for

_TriMesh_* WaterMesh() { return RflObj ? static_cast<_TriMesh_*>(RflObj->Data) : nullptr; }

inline void MatrixXVector(const Matrix m, const Vector* v, Vector* out) {
  out->x = m[0][0] * v->x + m[0][1] * v->y + m[0][2] * v->z;
  out->y = m[1][0] * v->x + m[1][1] * v->y + m[1][2] * v->z;
  out->z = m[2][0] * v->x + m[2][1] * v->y + m[2][2] * v->z;
}

inline uint32_t ScreenCodes(float sx, float sy) {
  uint32_t c = 0;
  if (sx < 0) c |= Vtx_Left;
  if (sx > float(XRes_1)) c |= Vtx_Right;
  if (sy < 0) c |= Vtx_Top;
  if (sy > float(YRes_1)) c |= Vtx_Bottom;
  return c;
}

// Bounding-sphere tests of the transform: camera plane, far plane, sides.
// Returns false when the mesh is culled, else leaves its class bits set.
bool Classify(_TriMesh_* m, const Vector& S, float r2, float farZ) {
  m->Flags &= uint8_t(~(Obj_Culled | Sphere_Front | Sphere_Inside));
  if (S.z * S.z > r2) {
    if (S.z < 0) return false;
    m->Flags |= Sphere_Front;
  }
  float d = S.z - farZ;
  if (d * d > r2 && d > 0) return false;
  float ax = FOVX * std::abs(S.x);
  float q = ax - CntrEX * S.z;
  if (q * q > (CntrEX * CntrEX + FOVX * FOVX) * r2) {
    if (ax > CntrEX * S.z) return false;
    if (m->Flags & Sphere_Front) m->Flags |= Sphere_Inside;
  }
  float ay = FOVY * std::abs(S.y);
  q = ay - CntrEY * S.z;
  if (q * q <= (CntrEY * CntrEY + FOVY * FOVY) * r2) {
    m->Flags &= uint8_t(~Sphere_Inside);
  } else if (ay > CntrEY * S.z) {
    return false;
  }
  return true;
}

// One vertex loop for the three sphere classes: the class decides whether
// the near plane and the screen edges are tested at all.
void ProjectVertices(_TriMesh_* m, const float P[3][4], float farZ) {
  const bool inside = m->Flags & Sphere_Inside, front = m->Flags & Sphere_Front;
  for (uint32_t i = 0; i < m->VNum; ++i) {
    Vertex& v = m->Verts[i];
    const Vector& p = v.Pos;
    v.TPos.x = P[0][0] * p.x + P[0][1] * p.y + P[0][2] * p.z + P[0][3];
    v.TPos.y = P[1][0] * p.x + P[1][1] * p.y + P[1][2] * p.z + P[1][3];
    v.TPos.z = P[2][0] * p.x + P[2][1] * p.y + P[2][2] * p.z + P[2][3];
    v.Flags &= ~Outcodes;
    if (!inside && !front && v.TPos.z <= 1.0f) {
      v.Flags |= Vtx_Near;  // at or behind the near plane: nothing projected
    } else {
      v.RZ = 1.0f / v.TPos.z;
      v.SX = v.TPos.x * v.RZ;
      v.SY = v.TPos.y * v.RZ;
      if (!inside) v.Flags |= ScreenCodes(v.SX, v.SY);
    }
    if (v.TPos.z > farZ) v.Flags |= Vtx_Far;
  }
}
}  // namespace

// The mirrored pass. It is the transform of every mesh with one change: the
// orientation's second column (what multiplies the object-space y) is
// negated, so each mesh is mirrored through its own plane y = 0 while its
// position stays. The camera position in the mesh's frame, which decides what
// faces the viewer, comes from the unmirrored rotation. The water itself is
// never part of it; lights and particles are entered as in the normal pass.
void Reflected_Transform(Scene* sc) {
  const _Camera_* cam = View;
  const float farZ = sc->FarZ;
  const _TriMesh_* water = WaterMesh();
  Face** out = FList;

  for (_TriMesh_* m = sc->TriMeshes; m; m = m->Next) {
    if (m == water || !(m->Flags & Obj_Shown)) {
      m->Flags |= Obj_Culled;
      continue;
    }
    Matrix mirrored, R;
    Matrix_Copy(mirrored, m->Rot);
    for (int r = 0; r < 3; ++r) mirrored[r][1] = -mirrored[r][1];
    MatrixXMatrix(cam->Rot, mirrored, R);
    Vector rel = m->Pos;
    Vector_SelfSub(&rel, &cam->Pos);
    Vector c;
    MatrixXVector(cam->Rot, &rel, &c);
    float P[3][4];
    for (int k = 0; k < 3; ++k) {
      P[0][k] = FOVX * R[0][k] + CntrEX * R[2][k];
      P[1][k] = -FOVY * R[1][k] + CntrEY * R[2][k];
      P[2][k] = R[2][k];
    }
    P[0][3] = FOVX * c.x + CntrEX * c.z;
    P[1][3] = CntrEY * c.z - FOVY * c.y;
    P[2][3] = c.z;

    Vector S;
    MatrixXVector(R, &m->BSphere_Center, &S);
    Vector_SelfAdd(&S, &c);
    Vector e;
    MatrixTXVector(m->Rot, &rel, &e);  // unmirrored
    float s2 = 0;
    for (int r = 0; r < 3; ++r) {
      float l = m->Rot[r][0] * m->Rot[r][0] + m->Rot[r][1] * m->Rot[r][1] + m->Rot[r][2] * m->Rot[r][2];
      if (l > s2) s2 = l;
    }
    if (!Classify(m, S, s2 * m->BSphere_Rad2, farZ)) {
      m->Flags |= Obj_Culled;
      continue;
    }
    ProjectVertices(m, P, farZ);

    for (uint32_t i = 0; i < m->FNum; ++i) {
      Face& f = m->Faces[i];
      if (f.A->Flags & f.B->Flags & f.C->Flags & Outcodes) continue;
      if (!(f.Mat && (f.Mat->Flags & Mat_TwoSided)) && e.x * f.N.x + e.y * f.N.y + e.z * f.N.z >= f.D) continue;
      float z = f.A->TPos.z;
      if (f.B->TPos.z > z) z = f.B->TPos.z;
      if (f.C->TPos.z > z) z = f.C->TPos.z;
      f.SortZ = 100000.0f - z;
      *out++ = &f;
    }
  }
  CPolys = uint32_t(out - FList);

  for (_Omni_* o = sc->Omnies; o; o = o->Next) {
    Vector rel = o->Pos;
    Vector_SelfSub(&rel, &cam->Pos);
    Vertex& v = o->V;
    MatrixXVector(cam->Rot, &rel, &v.TPos);
    const float z = v.TPos.z;
    if (z > 1.0f && z < farZ) {
      v.RZ = 1.0f / z;
      v.SX = v.TPos.x * FOVX * v.RZ + CntrEX;
      v.SY = CntrEY - v.TPos.y * FOVY * v.RZ;
      o->F.SortZ = 100000.0f - z;
      *out++ = &o->F;
    }
  }
  COmnies = uint32_t(out - FList) - CPolys;

  for (uint32_t i = 0; i < sc->NumPcls; ++i) {
    Particle& p = sc->Pcls[i];
    if (!(p.Flags & 1) || !(p.V.TPos.z >= 1.0f)) continue;
    p.F.SortZ = 100000.0f - p.V.TPos.z;
    *out++ = &p.F;
  }
  CAll = uint32_t(out - FList);
  CPcls = CAll - COmnies - CPolys;
}

// Vertex light: ambient, plus every omni light that passes the engine's
// distance test, clamped; then, with the scene's depth-fade bit, faded by the
// depth each vertex had in the last transform (the previous frame's normal
// pass: lighting runs before this frame's passes).
void City_Lighting() {
  Scene* sc = CitySc;
  const float ambient = Ambient_Factor, diffusive = Diffusive_Factor;
  const bool fade = sc->Flags & Scene_DepthFade;
  for (_TriMesh_* m = sc->TriMeshes; m; m = m->Next) {
    if (m->Flags & (Obj_Culled | Obj_Unlit)) continue;
    Vertex* vs = m->Verts;
    for (uint32_t i = 0; i < m->VNum; ++i) vs[i].LR = vs[i].LG = vs[i].LB = ambient;
    for (_Omni_* o = sc->Omnies; o; o = o->Next) {
      Vector d0 = m->Pos, rel;
      Vector_SelfSub(&d0, &o->Pos);
      MatrixTXVector(m->Rot, &d0, &rel);
      if (Vector_SelfDot(&rel) - m->BSphere_Rad2 < o->RangeSq) continue;
      if (o->RangeSq == 0) continue;
      const float k = 0.5f * diffusive * o->Intensity;
      for (uint32_t i = 0; i < m->VNum; ++i) {
        Vertex& v = vs[i];
        const float dx = v.Pos.x + rel.x, dy = v.Pos.y + rel.y, dz = v.Pos.z + rel.z;
        float inv = Table_RSqrt(dx * dx + dy * dy + dz * dz);
        float cosA = -(dx * v.Normal.x + dy * v.Normal.y + dz * v.Normal.z) * inv;
        if (cosA > 0) {
          float f = k * cosA * inv * inv;
          v.LR += o->R * f;
          v.LG += o->G * f;
          v.LB += o->B * f;
        }
      }
    }
    for (uint32_t i = 0; i < m->VNum; ++i) {
      Vertex& v = vs[i];
      if (v.LR > 253.0f) v.LR = 253.0f;
      if (v.LG > 253.0f) v.LG = 253.0f;
      if (v.LB > 253.0f) v.LB = 253.0f;
      if (fade) {
        // A vertex behind the camera would be brightened past the clamp and
        // one beyond 1.15 x the far plane darkened below zero; the fillers
        // take light as 0 ... 253, so the factor is held inside 0 ... 1.
        float k = 1.0f - v.TPos.z * C_reFZP;
        k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
        v.LR *= k;
        v.LG *= k;
        v.LB *= k;
      }
    }
  }
}

// ---------------------------------------------------------------- the ripple

void City_STableRange(int32_t xres, int32_t yres, int32_t* lo, int32_t* hi) {
  const int32_t hx = xres >> 1, hy = yres >> 1;
  // 2 phase + 3 k + 5 j over phase 0 ... 627, k -hx ... hx-1, j -hy ... hy-2.
  int32_t need_lo = -3 * hx - 5 * hy, need_hi = 2 * (Phases - 1) + 3 * (hx - 1) + 5 * (hy - 2) + 1;
  *lo = need_lo < -5 * xres ? need_lo : -5 * xres;
  *hi = need_hi > 10 * xres ? need_hi : 10 * xres;
}

void City_CTableRange(int32_t xres, int32_t yres, int32_t* lo, int32_t* hi) {
  const int32_t hx = xres >> 1, hy = yres >> 1;
  // 2 (2 k + phase - j) over the same ranges.
  int32_t need_lo = 2 * (-2 * hx - (hy - 2)), need_hi = 2 * (2 * (hx - 1) + (Phases - 1) + hy) + 1;
  *lo = need_lo < -3 * xres ? need_lo : -3 * xres;
  *hi = need_hi > 10 * xres ? need_hi : 10 * xres;
}

// Entries -1, 0 or 1: the single-precision sine, scaled, truncated.
void Calc_STable() {
  int32_t lo, hi;
  City_STableRange(XRes, YRes, &lo, &hi);
  std::free(STbl);
  STbl = static_cast<signed char*>(std::malloc(size_t(hi - lo)));
  SOTbl = STbl - lo;
  for (int32_t i = lo; i < hi; ++i) SOTbl[i] = static_cast<signed char>(std::sin(float(i) * 0.01f) * 1.5f);
}

// Entries -3 ... 3.
void Calc_CTable() {
  int32_t lo, hi;
  City_CTableRange(XRes, YRes, &lo, &hi);
  std::free(CTbl);
  CTbl = static_cast<signed char*>(std::malloc(size_t(hi - lo)));
  COTbl = CTbl - lo;
  for (int32_t i = lo; i < hi; ++i) COTbl[i] = static_cast<signed char>(std::cos(float(i) * 0.01f) * 3.0f);
}

void Init_Distort() {
  Calc_STable();
  Calc_CTable();
  std::free(DistBuf);
  DistBufBytes = size_t(XRes) * size_t(YRes) * 4;
  if (size_t(PageSize) > DistBufBytes) DistBufBytes = size_t(PageSize);
  DistBuf = static_cast<uint32_t*>(std::malloc(DistBufBytes ? DistBufBytes : 4));
  DistX = XRes;
  DistY = YRes;
}

void Free_Distort() {
  std::free(STbl);
  std::free(CTbl);
  std::free(DistBuf);
  STbl = SOTbl = CTbl = COTbl = nullptr;
  DistBuf = nullptr;
  DistBufBytes = 0;
}

// Every destination pixel but the last row reads the copy of the page at its
// own position, pulled towards the centre by 1/8 of its distance (the mirror
// image is magnified by about 8/7) and waved by the two tables.
void Run_Distort() {
  if (!DistBuf || DistX != XRes || DistY != YRes) Init_Distort();
  const int32_t hx = XRes >> 1, hy = YRes >> 1;
  std::memcpy(DistBuf, VPage, size_t(PageSize) < DistBufBytes ? size_t(PageSize) : DistBufBytes);
  const int32_t phase = City_DistortPhase(Timer.load());
  uint32_t* dst = reinterpret_cast<uint32_t*>(VPage);
  const uint32_t* src = DistBuf;
  const int32_t xres = XRes;
  // At an even page of at least 64 x 48 every sample lies inside the page
  // (|cos entry| <= 3 and |sin entry| <= 1 are outweighed by the pull towards
  // the centre); anything else clamps the index to the buffer.
  const bool safe = !(XRes & 1) && !(YRes & 1) && XRes >= 64 && YRes >= 48;
  const int32_t last = int32_t(DistBufBytes / 4) - 1;
  int32_t s = 0;
  for (int32_t j = -hy; j <= hy - 2; ++j) {
    const signed char* crow = COTbl + 2 * (phase - j);
    const signed char* srow = SOTbl + 2 * phase + 5 * j;
    const int32_t pullY = (j >> 3) * xres;
    if (safe) {
      for (int32_t k = -hx; k < hx; ++k, ++s) {
        int32_t dx = crow[4 * k] - (k >> 3);
        int32_t dy = srow[3 * k];
        *dst++ = src[s + dx + dy * xres - pullY];
      }
    } else {
      for (int32_t k = -hx; k < hx; ++k, ++s) {
        int32_t dx = crow[4 * k] - (k >> 3);
        int32_t dy = srow[3 * k];
        int32_t at = s + dx + dy * xres - pullY;
        at = at < 0 ? 0 : (at > last ? last : at);
        *dst++ = src[at];
      }
    }
  }
  // The last row is the page's own.
  if (YRes > 0) {
    size_t row = size_t(YRes - 1) * size_t(XRes) * 4;
    size_t n = size_t(VESA_BPSL);
    if (row + n > DistBufBytes) n = DistBufBytes > row ? DistBufBytes - row : 0;
    if (row + n > size_t(PageSize)) n = size_t(PageSize) > row ? size_t(PageSize) - row : 0;
    std::memcpy(VPage + row, reinterpret_cast<const uint8_t*>(DistBuf) + row, n);
  }
}

// ---------------------------------------------------------------- the part

_Object_* City_FindWater(Scene* sc) {
  for (_Object_* o = sc->Objects; o; o = o->Next) {
    if (o->Type == Obj_TypeMesh && o->Name && std::strcmp(o->Name, City_WaterName) == 0) return o;
  }
  return nullptr;
}

int32_t City_PartTime(float startFrame, float endFrame) {
  float t = (endFrame - startFrame) * 100.0f / 25.0f;
  // A range the tick counter cannot time gives the longest part it can.
  if (!(t < 2147483648.0f)) return t > 0 ? INT32_MAX : 0;
  if (t <= -2147483648.0f) return INT32_MIN;
  return int32_t(t);
}

float City_CurFrame(float startFrame, float endFrame, int32_t t, int32_t partTime) {
  float f = (endFrame - startFrame) * float(t) / float(partTime) + startFrame;
  // Rounding must not carry the last tick of the part onto the last frame.
  if (t < partTime && f >= endFrame && endFrame > startFrame) f = std::nextafter(endFrame, startFrame);
  return f;
}

void Initialize_City() {
  CitySc = static_cast<Scene*>(std::calloc(1, sizeof(Scene)));
  LoadBRN(CitySc, "Scenes\\CITY.BRN");
  CTPartTime = City_PartTime(CitySc->StartFrame, CitySc->EndFrame);
  Preprocess_Scene(CitySc);
  CitySc->FarZ = 2500.0f;
  CitySc->Flags |= Scene_DepthFade;
  if (!City_FindWater(CitySc)) {
    std::printf("Warning! No \"%s\" in the city scene: playing it without the reflection.\n", City_WaterName);
  }
  Init_Distort();
}

// The water gets the half-transparent textured filler (so the rippled mirror
// image shows through it) and every light a tenfold range.
void Reflective_Surface() {
  RflObj = City_FindWater(CitySc);
  if (RflObj) {
    _TriMesh_* w = static_cast<_TriMesh_*>(RflObj->Data);
    for (uint32_t i = 0; i < w->FNum; ++i) w->Faces[i].Filler = The_BiTTrue;
  }
  for (_Omni_* o = CitySc->Omnies; o; o = o->Next) {
    if (o->RangeTrack.NumKeys) o->RangeTrack.Keys[0].Val.x *= 10.0f;
  }
}

void City_Setup() {
  CurScene = CitySc;
  Reflective_Surface();
  Alloc_DrawLists(CitySc);
  View = CitySc->Cameras;
  Frust_SetFar(CitySc->FarZ);
  C_reFZP = 1.0f / (C_FZP * 1.15f);
  PrevTime = Timer.load();
  Ambient_Factor = 96.0f;
  Diffusive_Factor = 80000000.0f;
  ImageSize = 40000.0f;
}

bool City_Frame(int32_t t) {
  dTime = float(t - PrevTime);
  PrevTime = t;
  std::memset(VPage, 0, size_t(PageSize));
  CurFrame = City_CurFrame(CitySc->StartFrame, CitySc->EndFrame, t, CTPartTime);
  Animate_Objects(CitySc);
  _TriMesh_* water = WaterMesh();
  if (water) water->Flags &= uint8_t(~Obj_Shown);
  City_Lighting();
  if (water) {
    // Without water there is nothing to reflect in.
    Reflected_Transform(CitySc);
    if (CAll > 0) {
      Radix_SortingASM(FList, SList, CAll);
      Render();
      Run_Distort();
    }
    water->Flags |= Obj_Shown;
  }
  Transform_Objects(CitySc);
  if (CAll == 0) return false;  // the screen keeps the previous picture
  Radix_SortingASM(FList, SList, CAll);
  Render();
  Flip(Screen);
  return true;
}

void Run_City() {
  City_Setup();
  for (;;) {
    // One reading of the clock per frame: the frame shown and the loop's end
    // agree, so the last frame of the scene is never reached.
    int32_t t = Timer.load();
    if (Keyboard[Key_Escape].load() || t >= CTPartTime) break;
    City_Frame(t);
  }
  Timer -= CTPartTime;
  if (Keyboard[Key_Escape].load()) {
    ShutDown();
    Orbit_End();
    dos_exit(-1);
  }
  Free_DrawLists();
  Destroy_Scene(CitySc);
}
