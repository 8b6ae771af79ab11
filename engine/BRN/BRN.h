// BRN.h -- the Brine scene file: the intermediate image of a file as read,
// the reader, the writer, the conversion into engine records, and a small
// authoring API for scenes made in code.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/Scene/Scene.h"

constexpr float BrnVersion = 0.113f;  // bit pattern 0x3DE76C8B
constexpr float Rad2Deg = 0.017453292f;  // pi / 180, despite the name

struct BrnEnvKey {
  float* Values;  // Channels values
  float Frame;
  uint32_t Unused;
  float Tension, Continuity, Bias;
};

struct BrnEnv {
  BrnEnvKey* Keys;
  uint32_t NumKeys;
  uint32_t Channels;
  uint32_t Flags;
};

struct BrnKeyFrame {  // 56 bytes in the file
  float Pos[3];
  float Heading, Pitch, Bank;  // degrees
  float Scale[3];
  float Linear;  // exactly 1.0 marks a linear key
  float Frame;
  float Tension, Continuity, Bias;
};

struct BrnFace {
  uint16_t NumCorners;
  uint16_t* Corners;
  uint16_t Material;
};

struct BrnMat {
  char* Name;  // null when the file carries no material names
  uint8_t R, G, B;
  uint16_t ShadeFlags;
  uint32_t Unused1;
  float SurfaceA, SurfaceB;  // as in the file (the material keeps them x 0.01)
  uint32_t Unused2;
  float Transparency;
  uint16_t Unused3, Unused4;
  char* Text1;
  uint32_t Unused5[4];
  char* Projection;
  char* Text2[5];
  char* TextureName;
  uint16_t TexFlags;  // 1 axis x, 2 axis y, neither z; 8 world coordinates
  float TexSize[3];
  float TexCentre[3];
  float Unused6[3], Unused7[3];
  char* Text3;
  uint16_t Unused8[3];
  uint32_t Unused9[2];
};

struct BrnObj {
  char* Name;
  uint32_t Flags;  // 1 parent, 2 pivot, 4 envelope, 0x400 loop, 0x1000 follow path
  uint32_t NumMats;
  BrnMat* Mats;
  uint32_t NumVerts;
  float* Verts;  // x, y, z per vertex
  uint32_t NumFaces;
  BrnFace* Faces;
  uint32_t NumKeys;
  BrnKeyFrame* Keys;
  uint32_t Parent;  // 1-based hierarchy position, 0 = none
  float Pivot[3];
  BrnEnv Env;
  BrnObj* Next;
};

struct BrnLgt {
  char* Name;
  uint32_t Flags;  // 1, 2, 4, 8, 0x10 parts present; 0x40 omni; 0x400 loop
  uint32_t NumKeys;
  BrnKeyFrame* Keys;
  uint8_t R, G, B;
  BrnEnv Intensity;
  uint32_t Parent;
  uint32_t Unused;
  BrnEnv Env4, Env8;
  BrnEnv Range;
  BrnLgt* Next;
};

struct BrnCamera {
  uint32_t Flags;  // 1, 2 parts present; 0x400 loop
  uint32_t NumKeys;
  BrnKeyFrame* Keys;
  BrnEnv Env;
  uint32_t Unused;
  uint32_t Target;  // 1-based mesh position, 0 = no target
};

struct BrnScene {
  uint32_t FirstFrame, LastFrame;
  uint32_t Unused1, Unused2;
  BrnEnv Env1, Env2;
  uint8_t NameSwitches[3];  // 'O', 'M', 'L' when that kind carries names
  BrnObj* Objects;
  BrnLgt* Lights;
  BrnCamera* Camera;
};

// ---- reading
extern FILE* BRN;
extern uint8_t ReadObjectNames, ReadMaterialNames, ReadLightNames;
BrnScene* ReadBRN(const char* name);
void Delete_Scene(BrnScene* s);

// ---- conversion
extern Scene* SceneGroup;
extern Material* CurMat;
extern Material* FirstMat;
extern int16_t CurParent;
bool LoadBRN(Scene* destination, const char* name);
Scene* ConvertBRN(BrnScene* image);
_TriMesh_* ConvertTriMesh(BrnObj* o);
void ConvertFace(_TriMesh_* mesh, uint32_t* at, const BrnFace* f, const BrnObj* o);
void ConvertKey(const BrnKeyFrame* k, SplineKey* p, SplineKey* r, SplineKey* s);
void ConvertKeyRot(const BrnKeyFrame* k, SplineKey* r);
_Omni_* ConvertOmni(BrnLgt* l);
_Camera_* ConvertCamera(BrnCamera* c, Scene* sc);
void AddTriMesh(Scene* sc, _TriMesh_* mesh, const char* name, const float* pivot);
void AddOmni(Scene* sc, _Omni_* omni, char* name);
// Starts the texture sharing of a conversion into SceneGroup: the textures
// its materials already hold are found by name from here on.
void Materials_BeginScene();
void AddMaterial(const BrnMat* m, Scene* sc);
void Get_Mapping(Face* f, const BrnMat* m);
void Get_UV(const Face* f, Vertex* v, const BrnMat* m);
float xyztoh(float x, float y, float z);
void xyztohp(float x, float y, float z, float* h, float* p);

// ---- writing: the exact bytes ReadBRN reads back to the same image
std::vector<uint8_t> Write_BRN(const BrnScene* s);
