// city.cpp -- the city part: the city scene drawn twice a frame. First every
// mesh but the water, mirrored through its own plane y = 0, is drawn and then
// rippled by a moving pixel displacement; then the city itself goes on top,
// the water half-transparent over the rippled mirror image. Vertex light is
// ambient plus the omni lights, faded with depth towards the far plane.
#include "demo/city.h"
#include "demo/part.h"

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
constexpr int32_t Phases = 628;  // the ripple's phase runs 0 ... 627

int32_t PrevTime = 0;  // Timer at the previous frame
size_t DistBufBytes = 0;
int32_t DistX = 0, DistY = 0;  // the page size the tables were made for

_TriMesh_* WaterMesh() { return RflObj ? static_cast<_TriMesh_*>(RflObj->Data) : nullptr; }

}  // namespace

// The mirrored pass. It is the transform of every mesh with one change: the
// orientation's second column (what multiplies the object-space y) is
// negated, so each mesh is mirrored through its own plane y = 0 while its
// position stays. The camera position in the mesh's frame, which decides what
// faces the viewer, comes from the unmirrored rotation. The water itself is
// never part of it; lights and particles are entered as in the normal pass.
void Reflected_Transform(Scene* sc) { Transform_Pass(sc, WaterMesh(), true); }

// Vertex light: the engine's (ambient, plus every omni light that passes its
// distance test, clamped); then, with the scene's depth-fade bit, faded by the
// depth each vertex had in the last transform (the previous frame's normal
// pass: lighting runs before this frame's passes).
void City_Lighting() {
  Scene* sc = CitySc;
  Lighting(sc);
  if (!(sc->Flags & Scene_DepthFade)) return;
  for (_TriMesh_* m = sc->TriMeshes; m; m = m->Next) {
    if (m->Flags & (Obj_Culled | Obj_Unlit)) continue;
    for (uint32_t i = 0; i < m->VNum; ++i) {
      Vertex& v = m->Verts[i];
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
void Run_Distort(int32_t t) {
  if (!DistBuf || DistX != XRes || DistY != YRes) Init_Distort();
  const int32_t hx = XRes >> 1, hy = YRes >> 1;
  std::memcpy(DistBuf, VPage, size_t(PageSize) < DistBufBytes ? size_t(PageSize) : DistBufBytes);
  const int32_t phase = City_DistortPhase(t);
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
  Frame_Settings settings;
  settings.Ambient = 96.0f;
  settings.Diffusive = 80000000.0f;
  settings.FlareSize = 40000.0f;
  settings.FarZ = CitySc->FarZ;
  settings.Camera = CitySc->Cameras;
  Apply_Frame_Settings(settings);
  C_reFZP = 1.0f / (C_FZP * 1.15f);
  PrevTime = Timer.load();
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
      Run_Distort(t);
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

void City_End() {
  Free_DrawLists();
  Destroy_Scene(CitySc);
}

void Run_City() { Run_Part(Part{City_Setup, City_Frame, City_End, &CTPartTime, true, true}); }
