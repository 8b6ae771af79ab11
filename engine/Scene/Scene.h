// Scene.h -- the scene records the whole engine shares: the scene and its
// lists, hierarchy nodes, meshes with vertices and faces, materials and
// textures, omni lights, cameras and particles (their key tracks are the
// spline records of Math/Spline.h). Plain records, created zeroed by whoever
// builds them.
#pragma once
#include <cstdint>

#include "engine/Math/Math.h"
#include "engine/Math/Spline.h"  // key tracks

struct Vertex;
struct Face;
struct Material;
struct Texture;
struct Scene;

typedef void (*FillerRoutine)(Vertex* a, Vertex* b, Vertex* c);
typedef void (*SetupRoutine)();

// Palette entry: 6-bit red, green, blue and a filler byte.
struct Palette {
  uint8_t R, G, B, Filler;
};

struct Vertex {
  float SX, SY;
  float UZ, VZ;
  float RZ;
  Vector Pos;
  Vector TPos;
  Vector Normal;
  float U, V;
  float LR, LG, LB;
  uint32_t Flags;  // clip outcodes
};

// Vertex outcodes.
constexpr uint32_t Vtx_Near = 0x01, Vtx_Far = 0x02, Vtx_Left = 0x04, Vtx_Right = 0x08, Vtx_Top = 0x10,
                   Vtx_Bottom = 0x20;

struct Face {
  Vertex *A, *B, *C;
  float D;
  Vector N;
  float SortZ;
  float U1, V1, U2, V2, U3, V3;
  FillerRoutine Filler;
  SetupRoutine Setup;
  Material* Mat;
};

struct Texture {
  Palette* Pal;
  uint8_t* Data;  // 256 x 256 texels, (BPP + 1) / 8 bytes each
  uint32_t BPP;
  char* FileName;
};

struct Material {
  struct Scene* Scene;  // the scene it was loaded for
  Texture* Txtr;
  uint8_t Flags;
  uint32_t ShadeFlags;
  float R, G, B;
  Material* Next;
  char* Name;
  // The file material's other fields, kept as read.
  uint32_t Unused1;
  float SurfaceA, SurfaceB;  // file values x 0.01
  uint32_t Unused2;
  float Transparency;
  uint16_t Unused3, Unused4;
};

constexpr uint8_t Mat_Gouraud = 0x04;
constexpr uint8_t Mat_TwoSided = 0x10;
constexpr uint8_t Mat_Transparent = 0x20;

struct _TriMesh_ {
  uint32_t VNum, FNum;
  Vertex* Verts;
  Face* Faces;
  KeyTrack PosTrack, ScaleTrack, RotTrack;
  Vector Pos;
  Vector Scale;
  Quaternion RotQuat;
  Matrix Rot;
  Vector BSphere_Center;
  float BSphere_Rad2;
  uint8_t Flags;
  uint8_t AnimFlags;
  _TriMesh_* Next;
  _TriMesh_* Prev;
};

constexpr uint8_t Obj_Shown = 0x01, Obj_Culled = 0x02, Obj_Prepared = 0x04, Obj_Unlit = 0x20;
constexpr uint8_t Anim_Euler = 0x08, Anim_Follow = 0x10;

struct _Omni_ {
  Vertex V;  // the flare's vertex
  Face F;    // the flare's face: all corners at V
  KeyTrack PosTrack, IntTrack, RangeTrack;
  Vector Pos;
  float R, G, B;
  float Intensity;
  float RangeSq;
  _Omni_* Next;
  _Omni_* Prev;
};

struct _Camera_ {
  KeyTrack RollTrack, FOVTrack, PosTrack, TgtTrack;
  Vector Pos;
  Vector Tgt;
  Matrix Rot;
  float Roll;
  float FOV;
  float PerspX, PerspY;
  uint32_t Flags;  // bit value 1: no target, TgtTrack holds Euler angles
  _Camera_* Next;
};

struct _Object_ {
  void* Data;  // the driven _TriMesh_ or _Omni_
  uint32_t Type;
  uint32_t Index;
  Vector* Pos;
  Matrix* Rot;
  Vector Pivot;
  _Object_* Next;
  _Object_* Prev;
  _Object_* Parent;
  // While the loader builds the list it keeps the parent's list position
  // here (-1 = none) before resolving it into Parent.
  int16_t ParentIndex;
  char* Name;
  Matrix OwnRot;  // the rotation an omni light's node holds for itself
};

constexpr uint32_t Obj_TypeMesh = 1, Obj_TypeOmni = 4;

struct Particle {
  Vertex V;
  Face F;
  // Motion and colour state of the fountain's particles.
  Vector Vel;
  float Age, Life;
  float R, G, B;
  uint32_t Flags;  // bit value 1: alive
};

struct Scene {
  _Object_* Objects;
  _TriMesh_* TriMeshes;
  _Camera_* Cameras;
  _Omni_* Omnies;
  float StartFrame, EndFrame;
  Particle* Pcls;
  uint32_t NumPcls;
  Palette* Pal;
  uint8_t Flags;
  float FarZ;
};

// The draw list and its counters, the material list.
extern Scene* CurScene;
extern Face** FList;
extern Face** SList;
extern uint32_t CPolys, COmnies, CPcls, CAll;
extern Face* DoFace;
extern Material* MatLib;
extern Material Default_Mat;

// Frees a finished part's large buffers: the arrays of meshes with more than
// five vertices or faces, and the texels of the scene's textures. The scene
// record, its lists and the materials stay.
void Destroy_Scene(Scene* Sc);
