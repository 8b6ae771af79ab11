// fountain.cpp -- the fountain part: the night plaza flown through for the
// part's length, a jet of up to 500 glowing drops thrown up from the fountain, three
// emitters circling it with bursts of short-lived sparks, the part's own
// vertex lighting, and a statistics line in the corner. The lightning and the
// vortex (fountain_fx.cpp) are called at fixed points of the frame.
#include "demo/fountain.h"
#include "demo/part.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/BRN/BRN.h"
#include "engine/CAMERAS/CAMERAS.h"
#include "engine/Fillers/Fillers.h"
#include "engine/Frustrum/Frustrum.h"
#include "engine/ISR/ISR.h"
#include "engine/ImgCode/ImgCode.h"
#include "engine/ImgGenr/ImgGenr.h"
#include "engine/ImgProc/ImgProc.h"
#include "engine/MISC/PREPROC.h"
#include "engine/Render/Render.h"
#include "engine/VESA/VESA.h"
#include "platform/dos.h"

Scene* FntSc = nullptr;
Vector FntHead = {-0.053f, 43.381f, 0.251f};
Vector FntSrc = {-0.672f, -3.957f, -0.721f};
Vector Pylon[6];
Material* PclT = nullptr;
uint32_t NPMats = 0;
float SwCarry = 0;
// cos and sin of the 120-degree turn; the sine is computed at program start.
float xForm1x = -0.5f, xForm1z = std::sqrt(3.0f) * 0.5f;
float xForm2x = -0.5f, xForm2z = std::sqrt(3.0f) * 0.5f;
char MSGStr[160];

namespace {
constexpr float Pi = 3.14159265358979f;
int32_t PrevTime = 0;

// A fresh draw of the program's 15-bit generator as a float.
inline float R() { return float(dos_rand()); }

// The emitters' spark colours (red, green, blue).
constexpr float SparkColor[3][3] = {{32, 63, 255}, {63, 255, 63}, {255, 63, 32}};
}  // namespace

// ---------------------------------------------------------------- set-up

void Fnt_FindPylons(Scene* sc) {
  for (Vector& p : Pylon) p = Vector{0, 0, 0};
  _Omni_* o = sc->Omnies;
  // The first two lights light the plaza; the pylon tops follow.
  for (int skip = 0; skip < 2 && o; ++skip) o = o->Next;
  for (int i = 0; i < 6 && o; ++i, o = o->Next) {
    if (o->PosTrack.NumKeys == 0 || !o->PosTrack.Keys) continue;
    const Quaternion& v = o->PosTrack.Keys[0].Val;
    Pylon[i] = Vector{v.x, v.y, v.z};
  }
}

void Initialize_Particles(Scene* sc) {
  sc->NumPcls = Fnt_NumPcls;
  sc->Pcls = static_cast<Particle*>(std::calloc(Fnt_NumPcls, sizeof(Particle)));
  NPMats = 2;
  PclT = static_cast<Material*>(std::calloc(NPMats, sizeof(Material)));
  for (uint32_t i = 0; i < NPMats; ++i) {
    PclT[i].Txtr = static_cast<Texture*>(std::calloc(1, sizeof(Texture)));
    PclT[i].Txtr->BPP = 32;
  }
  Image img{256, 256, static_cast<uint8_t*>(std::malloc(256 * 256 * 4)), 0};
  Generate_Flare_Image(&img, 0.2f, 0.3f, 1.0f);
  Convert_Image2Texture(&img, PclT[0].Txtr);
  Generate_Flare_Image(&img, 0.1f, 0.8f, 1.0f);
  Convert_Image2Texture(&img, PclT[1].Txtr);
  std::free(img.Data);

  FillerRoutine jet = nullptr, spark = nullptr;
  if (BPP == 32) {
    jet = The_Seven_UP_HALFSIZE;
    spark = Particle_Rast;
  } else if (BPP == 8) {
    jet = spark = Dark_Sprite;
  }
  for (uint32_t i = 0; i < Fnt_NumPcls; ++i) {
    Particle& p = sc->Pcls[i];
    p.V.Pos = FntHead;
    if (i >= Fnt_JetCount) p.V.Pos.y -= 3;
    p.F.A = p.F.B = p.F.C = &p.V;
    p.F.Filler = i < Fnt_JetCount ? jet : spark;
    p.F.Mat = i < Fnt_JetCount ? &PclT[i % NPMats] : nullptr;
  }
}

void Initialize_Fountain() {
  FntSc = static_cast<Scene*>(std::calloc(1, sizeof(Scene)));
  if (!LoadBRN(FntSc, "Scenes\\Fountain.BRN")) {
    std::printf("Error! Scene was not loaded!\n");
    dos_exit(1);
  }
  for (Material* m = MatLib; m; m = m->Next) {
    if (m->Scene == FntSc) m->Flags |= Mat_Gouraud;
  }
  Add_Vortex_ToScene();
  Preprocess_Scene(FntSc);
  // The scene's textures are painted dark; brighten each one once, however
  // many materials share it.
  for (Material* m = MatLib; m; m = m->Next) {
    if (m->Scene != FntSc || !m->Txtr || !m->Txtr->Data) continue;
    bool first = true;
    for (Material* e = MatLib; e != m && first; e = e->Next) first = e->Txtr != m->Txtr;
    if (!first) continue;
    Image img{};
    Convert_Texture2Image(m->Txtr, &img);
    std::free(m->Txtr->Data);
    m->Txtr->Data = nullptr;
    Gamma_Correction(&img, 1.2f);
    Convert_Image2Texture(&img, m->Txtr);
    FilterLSB_Texture(m->Txtr);
    std::free(img.Data);
    m->Flags |= Mat_Gouraud;
  }
  FntSc->FarZ = 5000.0f;
  Initialize_Particles(FntSc);
  Fnt_FindPylons(FntSc);
}

// ---------------------------------------------------------------- particles

void Fnt_ProjectParticle(Particle* p) {
  Vector d{p->V.Pos.x - View->Pos.x, p->V.Pos.y - View->Pos.y, p->V.Pos.z - View->Pos.z};
  const Matrix& M = View->Rot;
  Vector t{M[0][0] * d.x + M[0][1] * d.y + M[0][2] * d.z, M[1][0] * d.x + M[1][1] * d.y + M[1][2] * d.z,
           M[2][0] * d.x + M[2][1] * d.y + M[2][2] * d.z};
  p->V.TPos = t;
  if (t.z < 1) {
    p->V.Flags |= Vtx_Near;  // the transform leaves it out of the draw list
    return;
  }
  p->V.RZ = 1.0f / t.z;
  p->V.SX = FOVX * t.x * p->V.RZ + float(CntrX);
  p->V.SY = float(CntrY) - FOVY * t.y * p->V.RZ;
  p->V.Flags = 0;
}

void Fnt_MoveJet(Particle* pcls, float dt) {
  for (uint32_t i = 0; i < Fnt_JetCount; ++i) {
    if ((pcls[i].Flags & Pcl_Alive) && pcls[i].V.Pos.y < 0) pcls[i].Flags = 0;
  }
  // Thirty drops a second; the fraction of a drop waits for the next frame.
  float n = dt * 30 + SwCarry;
  int32_t k = int32_t(n);
  SwCarry = n - float(k);
  uint32_t from = 0;  // every slot below is known to be taken
  for (int32_t s = 0; s < k; ++s) {
    float speed = 28 + 23.5f * R() / 32768;
    while (from < Fnt_JetCount && (pcls[from].Flags & Pcl_Alive)) ++from;
    if (from == Fnt_JetCount) break;
    Particle& p = pcls[from];
    p.V.Pos.x = FntSrc.x + (R() - 16384) / 16384;
    p.V.Pos.y = FntSrc.y;
    p.V.Pos.z = FntSrc.z + (R() - 16384) / 16384;
    float yaw = 2 * Pi * R() / 32768;
    float pitch = 0.942477796074f + 0.15f * Pi * R() / 32768;
    p.Vel = Vector{speed * std::cos(yaw) * std::cos(pitch), speed * std::sin(pitch),
                   speed * std::sin(yaw) * std::cos(pitch)};
    p.R = 63;
    p.G = 127;
    p.B = 255;
    p.Flags = Pcl_Alive;
  }
  for (uint32_t i = 0; i < Fnt_JetCount; ++i) {
    Particle& p = pcls[i];
    if (!(p.Flags & Pcl_Alive)) continue;
    if (p.Flags & Pcl_Falling) {
      p.Vel.y -= 14 * dt;
      p.V.Pos.x += p.Vel.x * dt;
      p.V.Pos.y += p.Vel.y * dt;
      p.V.Pos.z += p.Vel.z * dt;
    } else {
      // Up the column at its whole speed every frame, then ballistic from
      // the top: the turn is marked now and this frame still rises.
      if (p.V.Pos.y > Fnt_JetTop) p.Flags |= Pcl_Falling;
      p.V.Pos.y += Vector_Length(&p.Vel);
    }
    Fnt_ProjectParticle(&p);
    p.V.LR = p.R * 0.5f;
    p.V.LG = p.G * 0.5f;
    p.V.LB = p.B * 0.5f;
  }
}

void Fnt_MoveSparks(Particle* pcls, float dt, int32_t T) {
  Particle* first = pcls + Fnt_SparkFirst;
  const uint32_t count = Fnt_SparkBlock * Fnt_Emitters;
  for (uint32_t i = 0; i < count; ++i) {
    if (!(first[i].Flags & Pcl_Alive)) continue;
    first[i].Life -= dt;
    if (first[i].Life < 0) first[i].Flags = 0;
  }
  const float phi = float(T) * 0.004f * 0.8f;
  for (uint32_t m = 0; m < Fnt_Emitters; ++m) {
    const float psi = float(T) * 0.01f * 0.8f + (m == 0 ? 0.0f : (m == 1 ? 2.0943951023866667f : 4.188790204773333f));
    const Vector at{55 * std::cos(phi), 55 * 0.3f * std::cos(psi) + 35, 55 * std::sin(phi)};
    Particle* block = first + m * Fnt_SparkBlock;
    uint32_t from = 0;
    for (int g = 11; g >= 0; --g) {
      while (from < Fnt_SparkBlock && (block[from].Flags & Pcl_Alive)) ++from;
      if (from == Fnt_SparkBlock) break;
      Particle& p = block[from];
      p.V.Pos = at;
      float yaw = 2 * Pi * R() / 32768;
      float pitch = Pi * R() / 32768 - Pi / 2;
      p.Vel = Vector{4.5f * std::cos(yaw) * std::cos(pitch), 4.5f * std::sin(pitch),
                     4.5f * std::sin(yaw) * std::cos(pitch)};
      p.Life = 3.5f;
      p.R = SparkColor[m][0];
      p.G = SparkColor[m][1];
      p.B = SparkColor[m][2];
      // Three bursts a frame, 120 degrees apart about the fountain's axis.
      int q = g >> 2;
      for (int turn = 0; turn < (q == 2 ? 1 : (q == 1 ? 2 : 0)); ++turn) {
        const float c = turn == 0 ? xForm1x : xForm2x, s = turn == 0 ? xForm1z : xForm2z;
        for (Vector* v : {&p.V.Pos, &p.Vel}) {
          float x = v->x, z = v->z;
          v->x = x * c + z * s;
          v->z = z * c - x * s;
        }
      }
      p.Flags = Pcl_Alive;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    Particle& p = first[i];
    if (!(p.Flags & Pcl_Alive)) continue;
    p.V.Pos.x += p.Vel.x * dt;
    p.V.Pos.y += p.Vel.y * dt;
    p.V.Pos.z += p.Vel.z * dt;
    Fnt_ProjectParticle(&p);
    // Sparks fade as they age.
    p.V.LR = p.R * p.Life * 0.3f;
    p.V.LG = p.G * p.Life * 0.3f;
    p.V.LB = p.B * p.Life * 0.3f;
  }
}

void Particle_Kinematics(Scene* sc, int32_t t) {
  const float dt = dTime * 0.01f;
  Fnt_MoveJet(sc->Pcls, dt);
  Fnt_MoveSparks(sc->Pcls, dt, t);
}

void Particle_Rast(Vertex* a, Vertex*, Vertex*) {
  // The cross needs a pixel on every side: nothing within one pixel of the edge.
  if (!(a->SX >= 1 && a->SX <= float(XRes - 2) && a->SY >= 1 && a->SY <= float(YRes - 2))) return;
  const int32_t x = int32_t(a->SX), y = int32_t(a->SY);
  const int32_t lb = int32_t(a->LB), lg = int32_t(a->LG), lr = int32_t(a->LR);
  auto add = [](uint8_t* px, int32_t b, int32_t g, int32_t r) {
    int32_t v[3] = {px[0] + b, px[1] + g, px[2] + r};
    for (int k = 0; k < 3; ++k) px[k] = uint8_t(v[k] > 255 ? 255 : v[k]);
  };
  uint8_t* c = VPage + (size_t(y) * size_t(XRes) + size_t(x)) * 4;
  const size_t row = size_t(XRes) * 4;
  add(c - row, lb, lg, lr);
  add(c - 4, lb, lg, lr);
  add(c + 4, lb, lg, lr);
  add(c + row, lb, lg, lr);
  add(c, 4 * lb, 4 * lg, 4 * lr);
}

// ---------------------------------------------------------------- lighting

void FntLighting(Scene* sc) {
  for (_TriMesh_* m = sc->TriMeshes; m; m = m->Next) {
    if (m->Flags & (Obj_Culled | Obj_Unlit)) continue;
    Vertex* v = m->Verts;
    for (uint32_t i = 0; i < m->VNum; ++i) v[i].LR = v[i].LG = v[i].LB = Ambient_Factor;
    for (_Omni_* o = sc->Omnies; o; o = o->Next) {
      if (o->RangeSq == 0) continue;
      // The light in the mesh's own frame: vertices and normals stay as they are.
      Vector d0{m->Pos.x - o->Pos.x, m->Pos.y - o->Pos.y, m->Pos.z - o->Pos.z}, rel;
      MatrixTXVector(m->Rot, &d0, &rel);
      for (uint32_t i = 0; i < m->VNum; ++i) {
        Vector d{v[i].Pos.x + rel.x, v[i].Pos.y + rel.y, v[i].Pos.z + rel.z};
        float w = Table_RSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        float f = -(d.x * v[i].Normal.x + d.y * v[i].Normal.y + d.z * v[i].Normal.z) * w;
        if (f > 0) {
          // Intensity over distance squared, no cosine: a light reaches every
          // vertex facing it.
          float s = w * w * o->Intensity;
          v[i].LR += o->R * s;
          v[i].LG += o->G * s;
          v[i].LB += o->B * s;
        }
      }
    }
    for (uint32_t i = 0; i < m->VNum; ++i) {
      if (v[i].LR > 253.0f) v[i].LR = 253.0f;
      if (v[i].LG > 253.0f) v[i].LG = 253.0f;
      if (v[i].LB > 253.0f) v[i].LB = 253.0f;
    }
  }
}

// ---------------------------------------------------------------- frame loop

float Fnt_VortexScale(int32_t t) {
  return t > Show::VortexFull ? 1.0f : float(t - Show::VortexFrom) / float(Show::VortexFull - Show::VortexFrom);
}

void Fountain_Begin() {
  CurScene = FntSc;
  Alloc_DrawLists(FntSc);
  Frame_Settings settings;
  settings.Ambient = 32.0f;
  settings.Diffusive = 500.0f;
  settings.FlareSize = 1000.0f;
  settings.ParticleSize = 0.1f;
  settings.FarZ = FntSc->FarZ;
  settings.Camera = FntSc->Cameras;
  Apply_Frame_Settings(settings);
  PrevTime = Timer.load();
}

bool Fountain_Frame(int32_t t) {
  std::memset(VPage, 0, size_t(PageSize));
  dTime = float(t - PrevTime);
  PrevTime = t;
  Dynamic_Camera();
  Handle_Lightning(t);
  CurFrame = (FntSc->EndFrame - FntSc->StartFrame) * float(t) / float(FNTPartTime) + FntSc->StartFrame;
  const bool vortex = t > Show::VortexFrom;
  if (vortex) {
    Vortex_Distort(t);
    float s = Fnt_VortexScale(t);
    if (VortexTri.ScaleTrack.Keys) {
      Quaternion& k = VortexTri.ScaleTrack.Keys[0].Val;
      k.x = k.y = k.z = s;
    }
  }
  Animate_Objects(FntSc);
  if (vortex) {
    VortexTri.Flags |= Obj_Shown;
  } else {
    VortexTri.Flags &= uint8_t(~Obj_Shown);
  }
  Particle_Kinematics(FntSc, t);
  Transform_Objects(FntSc);
  FntLighting(FntSc);
  if (CAll == 0) return false;
  Radix_SortingASM(FList, SList, CAll);
  Render();
  std::snprintf(MSGStr, sizeof MSGStr, "Rendered %d Polys,%d Omnis and %d pcls.\n", int(CPolys), int(COmnies),
                int(CPcls));
  OutTextXY(VPage, 0, 0, MSGStr, 0x40);
  if (Rsv_LState != 0) {
    if (Rsv_LPow > -1) Lightning_Bolt(Rsv_LSrc, Rsv_LTarg, Rsv_LPow);
    Rsv_LState = 0;
  }
  Flip(Screen);
  return true;
}

void Fountain_End() {
  Free_DrawLists();
  Destroy_Scene(FntSc);
}

// Escape is left for the next part to honour: this part only returns.
void Run_Fountain() { Run_Part(Part{Fountain_Begin, Fountain_Frame, Fountain_End, &FNTPartTime, true, false}); }
