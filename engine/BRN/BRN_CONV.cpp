// BRN_CONV.cpp -- from the file image to engine records: meshes with fan
// triangulated faces (the file's winding reversed), key tracks with their
// tangents, omni lights, the camera, the hierarchy nodes in parent-first
// order.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/BRN/BRN.h"
#include "engine/MISC/PREPROC.h"
#include "engine/Math/Spline.h"
#include "platform/dos.h"

// The scene that AddMaterial receives for every material of a conversion; LoadBRN points it at its
// destination before reading the file.
Scene* SceneGroup = nullptr;
// ConvertTriMesh reads this right after adding an object's first material and keeps it as
// FirstMat; ConvertBRN starts it at the last material of MatLib.
Material* CurMat = nullptr;
// The first material of the object being converted, null when it has none; ConvertFace counts
// forward from here by a face's material index.
Material* FirstMat = nullptr;
// The 0-based parent position that the next node made by NewNode takes, -1 for none.
// ConvertTriMesh and ConvertOmni set it from the file's 1-based Parent, so each convert must run
// just before its append. For example, Parent 3 gives 2, Parent 0 gives -1, and 0x10001 keeps only
// its low word and gives 0.
int16_t CurParent = -1;

namespace {
// The file image LoadBRN is converting: a conversion that ends the program
// frees it first (the engine records made so far stay, as after any load).
BrnScene* g_converting = nullptr;

// Prints the message, frees the image of the conversion in progress, if any, and ends the program
// with the given code. It clears g_converting before the delete, so no pointer to the freed image
// is left behind.
[[noreturn]] void Fail(const char* msg, int code) {
  std::printf("%s", msg);
  BrnScene* image = g_converting;
  g_converting = nullptr;
  Delete_Scene(image);
  dos_exit(code);
}

// Allocates at least one zeroed key, so a track with no keys still has storage to read.
SplineKey* Keys(uint32_t n) { return static_cast<SplineKey*>(std::calloc(n ? n : 1, sizeof(SplineKey))); }

// Replaces the whole track header: the first key current and no looping. Callers set Loop only
// after this.
void SetTrack(KeyTrack* t, uint32_t n) {
  t->NumKeys = n;
  t->CurKey = 0;
  t->Keys = Keys(n);
  t->Loop = 0;
}

// Frame, tension (1 for a key marked linear), continuity and bias.
void KeyShape(const BrnKeyFrame* k, SplineKey* key) {
  key->Frame = k->Frame;
  // Only a value of exactly 1.0 marks a key as linear, and such a key gets tension 1 whatever the
  // file's tension says.
  key->Tension = k->Linear == 1.0f ? 1.0f : k->Tension;
  key->Continuity = k->Continuity;
  key->Bias = k->Bias;
}

// An envelope as a scalar track: channel 0 of each key, no linear rule.
void EnvelopeTrack(KeyTrack* t, const BrnEnv* e) {
  SetTrack(t, e->NumKeys);
  for (uint32_t i = 0; i < e->NumKeys; ++i) {
    SplineKey& k = t->Keys[i];
    k.Frame = e->Keys[i].Frame;
    // An envelope without channels gives the value 0 instead of reading its Values.
    k.Val.x = e->Channels ? e->Keys[i].Values[0] : 0.0f;
    k.Tension = e->Keys[i].Tension;
    k.Continuity = e->Keys[i].Continuity;
    k.Bias = e->Keys[i].Bias;
  }
}

// The ends of a scene's three lists while the loader appends to them: with
// tens of thousands of objects, walking a list for every append costs more
// than the whole rest of the load.
struct Tails {
  // All three start null, which fits a freshly zeroed scene; FindTails gives the ends of a scene
  // that is already filled.
  _Object_* node = nullptr;
  _TriMesh_* mesh = nullptr;
  _Omni_* omni = nullptr;
};

// Walks each list to its end. AddTriMesh and AddOmni pay this on every call, while ConvertBRN
// keeps one Tails for the whole load.
Tails FindTails(const Scene* sc) {
  Tails t;
  for (t.node = sc->Objects; t.node && t.node->Next;) t.node = t.node->Next;
  for (t.mesh = sc->TriMeshes; t.mesh && t.mesh->Next;) t.mesh = t.mesh->Next;
  for (t.omni = sc->Omnies; t.omni && t.omni->Next;) t.omni = t.omni->Next;
  return t;
}

// Appends a zeroed node. Its Index is one more than the previous node's, and the first node keeps
// 0. Its ParentIndex is taken from CurParent.
_Object_* NewNode(Scene* sc, Tails* t) {
  _Object_* n = static_cast<_Object_*>(std::calloc(1, sizeof(_Object_)));
  _Object_* last = t->node;
  if (last) {
    last->Next = n;
    n->Prev = last;
    n->Index = last->Index + 1;
  } else {
    sc->Objects = n;
  }
  t->node = n;
  n->ParentIndex = CurParent;
  return n;
}

// The name is copied with strdup. The pivot must point at three floats. The mesh is shown, starts
// with an identity rotation and is linked after the last mesh.
void AppendTriMesh(Scene* sc, Tails* t, _TriMesh_* mesh, const char* name, const float* pivot) {
  _Object_* n = NewNode(sc, t);
  n->Type = Obj_TypeMesh;
  n->Data = mesh;
  n->Pos = &mesh->Pos;
  n->Rot = &mesh->Rot;
  n->Name = name ? strdup(name) : nullptr;
  n->Pivot = Vector{pivot[0], pivot[1], pivot[2]};
  mesh->Flags |= Obj_Shown;
  Matrix_Identity(mesh->Rot);
  mesh->Prev = t->mesh;
  if (t->mesh) {
    t->mesh->Next = mesh;
  } else {
    sc->TriMeshes = mesh;
  }
  t->mesh = mesh;
}

// The name pointer is stored as given, not copied. The position starts at zero, and all three
// corners of the omni's face F point at its one vertex V.
void AppendOmni(Scene* sc, Tails* t, _Omni_* omni, char* name) {
  _Object_* n = NewNode(sc, t);
  n->Type = Obj_TypeOmni;
  n->Data = omni;
  n->Pos = &omni->Pos;
  Matrix_Copy(n->OwnRot, Mat_ID);
  n->Rot = &n->OwnRot;
  n->Name = name;
  omni->Pos = Vector{0, 0, 0};
  omni->F.A = omni->F.B = omni->F.C = &omni->V;
  omni->Prev = t->omni;
  if (t->omni) {
    t->omni->Next = omni;
  } else {
    sc->Omnies = omni;
  }
  t->omni = omni;
}
}  // namespace

// Turns degrees into radians with the sign flipped: x comes from pitch, y from heading, z from
// bank. For example, a heading of 90 gives y = -1.5708.
void ConvertKeyRot(const BrnKeyFrame* k, SplineKey* r) {
  r->Val.x = -k->Pitch * Rad2Deg;
  r->Val.y = -k->Heading * Rad2Deg;
  r->Val.z = -k->Bank * Rad2Deg;
}

void ConvertKey(const BrnKeyFrame* k, SplineKey* p, SplineKey* r, SplineKey* s) {
  // Any of the three keys may be null; omni lights and cameras pass only a position key.
  for (SplineKey* key : {p, r, s}) {
    if (key) KeyShape(k, key);
  }
  if (p) {
    p->Val.x = k->Pos[0];
    p->Val.y = k->Pos[1];
    p->Val.z = k->Pos[2];
  }
  if (s) {
    s->Val.x = k->Scale[0];
    s->Val.y = k->Scale[1];
    s->Val.z = k->Scale[2];
  }
  if (r) ConvertKeyRot(k, r);
}

namespace {
// A face into triangles with its material already looked up (null: none).
void FaceInto(_TriMesh_* mesh, uint32_t* at, const BrnFace* f, const BrnObj* o, Material* mat) {
  // A missing material or an index beyond the object's materials ends the program with 200. A
  // corner beyond the vertices ends it with 1.
  if (!mat || f->Material >= o->NumMats) Fail("Error! No material for current face!\n", 200);
  const int n = f->NumCorners;
  for (int c = 0; c < n; ++c) {
    if (f->Corners[c] >= mesh->VNum) Fail("Error! A face corner lies beyond the object's vertices!\n", 1);
  }
  // A fan around the last corner, the file's winding reversed.
  for (int j = n - 2; j >= 1; --j) {
    Face& t = mesh->Faces[(*at)++];
    t.A = &mesh->Verts[f->Corners[n - 1]];
    t.B = &mesh->Verts[f->Corners[j]];
    t.C = &mesh->Verts[f->Corners[j - 1]];
    t.Mat = mat;
    Get_Mapping(&t, &o->Mats[f->Material]);
  }
}
}  // namespace

// Walks the chain from FirstMat on every call; a chain that ends early gives null, and FaceInto
// then fails.
void ConvertFace(_TriMesh_* mesh, uint32_t* at, const BrnFace* f, const BrnObj* o) {
  Material* mat = FirstMat;
  for (uint16_t i = 0; i < f->Material && mat; ++i) mat = mat->Next;
  FaceInto(mesh, at, f, o, mat);
}

_TriMesh_* ConvertTriMesh(BrnObj* o) {
  _TriMesh_* m = static_cast<_TriMesh_*>(std::calloc(1, sizeof(_TriMesh_)));
  // Flag 0x1000 in the file turns on path following.
  m->AnimFlags = Anim_Euler | ((o->Flags & 0x1000) ? Anim_Follow : 0);
  if (o->NumMats) {
    AddMaterial(&o->Mats[0], SceneGroup);
    FirstMat = CurMat;
    for (uint32_t i = 1; i < o->NumMats; ++i) AddMaterial(&o->Mats[i], SceneGroup);
  } else {
    FirstMat = nullptr;
  }
  m->VNum = o->NumVerts;
  m->Verts = static_cast<Vertex*>(std::calloc(m->VNum ? m->VNum : 1, sizeof(Vertex)));
  for (uint32_t i = 0; i < m->VNum; ++i) {
    m->Verts[i].Pos = Vector{o->Verts[i * 3], o->Verts[i * 3 + 1], o->Verts[i * 3 + 2]};
  }
  // The triangle count is summed in 64 bits and then stored as 32 bits.
  uint64_t faces = 0;
  for (uint32_t i = 0; i < o->NumFaces; ++i) {
    if (o->Faces[i].NumCorners < 3) Fail("Error! A polygon has fewer than three corners!\n", 1);
    faces += o->Faces[i].NumCorners - 2u;
  }
  m->FNum = uint32_t(faces);
  m->Faces = static_cast<Face*>(std::calloc(faces ? faces : 1, sizeof(Face)));
  // The object's materials follow FirstMat in the library: a table of them
  // spares every face a walk along the chain.
  std::vector<Material*> mats;
  // The table holds at most NumMats entries. It is shorter when the chain ends first, and faces
  // past its end then get null.
  for (Material* mat = FirstMat; mat && mats.size() < o->NumMats; mat = mat->Next) mats.push_back(mat);
  uint32_t at = 0;
  for (uint32_t i = 0; i < o->NumFaces; ++i) {
    const BrnFace* f = &o->Faces[i];
    FaceInto(m, &at, f, o, f->Material < mats.size() ? mats[f->Material] : nullptr);
  }
  // All three tracks take every key, so their counts always match.
  SetTrack(&m->PosTrack, o->NumKeys);
  SetTrack(&m->RotTrack, o->NumKeys);
  SetTrack(&m->ScaleTrack, o->NumKeys);
  for (uint32_t i = 0; i < o->NumKeys; ++i) {
    ConvertKey(&o->Keys[i], &m->PosTrack.Keys[i], &m->RotTrack.Keys[i], &m->ScaleTrack.Keys[i]);
  }
  Spline_Init_3D(&m->PosTrack);
  Spline_Init_3D(&m->RotTrack);
  Spline_Init_3D(&m->ScaleTrack);
  if (o->Flags & 0x400) m->PosTrack.Loop = m->RotTrack.Loop = m->ScaleTrack.Loop = 1;
  // Set last, so the append that follows picks it up.
  CurParent = int16_t(int32_t(o->Parent & 0xFFFF) - 1);
  return m;
}

void AddTriMesh(Scene* sc, _TriMesh_* mesh, const char* name, const float* pivot) {
  Tails t = FindTails(sc);
  AppendTriMesh(sc, &t, mesh, name, pivot);
}

_Omni_* ConvertOmni(BrnLgt* l) {
  _Omni_* o = static_cast<_Omni_*>(std::calloc(1, sizeof(_Omni_)));
  SetTrack(&o->PosTrack, l->NumKeys);
  for (uint32_t i = 0; i < l->NumKeys; ++i) ConvertKey(&l->Keys[i], &o->PosTrack.Keys[i], nullptr, nullptr);
  o->R = l->R;
  o->G = l->G;
  o->B = l->B;
  EnvelopeTrack(&o->IntTrack, &l->Intensity);
  // Flag 0x10 marks a range envelope in the file.
  if (l->Flags & 0x10) {
    EnvelopeTrack(&o->RangeTrack, &l->Range);
    Spline_Init_3D(&o->RangeTrack);
  } else {
    SetTrack(&o->RangeTrack, 1);  // range 0: no diffuse light
  }
  Spline_Init_3D(&o->IntTrack);
  Spline_Init_3D(&o->PosTrack);
  if (l->Flags & 0x400) o->PosTrack.Loop = 1;
  CurParent = int16_t(int32_t(l->Parent & 0xFFFF) - 1);
  return o;
}

void AddOmni(Scene* sc, _Omni_* omni, char* name) {
  Tails t = FindTails(sc);
  AppendOmni(sc, &t, omni, name);
}

_Camera_* ConvertCamera(BrnCamera* c, Scene* sc) {
  _Camera_* cam = static_cast<_Camera_*>(std::calloc(1, sizeof(_Camera_)));
  SetTrack(&cam->PosTrack, c->NumKeys);
  for (uint32_t i = 0; i < c->NumKeys; ++i) ConvertKey(&c->Keys[i], &cam->PosTrack.Keys[i], nullptr, nullptr);
  Spline_Init_3D(&cam->PosTrack);
  if (c->Flags & 0x400) cam->PosTrack.Loop = 1;
  // The target counts only when flag 2 marks that part as present.
  const uint32_t target = (c->Flags & 2) ? c->Target : 0;
  if (target) {
    _TriMesh_* t = sc->TriMeshes;
    // Target 1 is the first mesh, so the walk advances target - 1 times. This needs the meshes to
    // be appended already.
    for (uint32_t i = 1; i < target && t; ++i) t = t->Next;
    if (!t) Fail("Error! The camera's target lies beyond the scene's objects!\n", 1);
    cam->TgtTrack = t->PosTrack;  // the header only: both share the keys
    SetTrack(&cam->RollTrack, c->NumKeys);
    for (uint32_t i = 0; i < c->NumKeys; ++i) {
      KeyShape(&c->Keys[i], &cam->RollTrack.Keys[i]);
      cam->RollTrack.Keys[i].Val.x = c->Keys[i].Bank;  // degrees
    }
    // The field of view is one fixed key of 90.
    SetTrack(&cam->FOVTrack, 1);
    cam->FOVTrack.Keys[0].Val.x = 90;
    Spline_Init_3D(&cam->RollTrack);
    Spline_Init_3D(&cam->TgtTrack);
    Spline_Init_3D(&cam->FOVTrack);
    if (c->Flags & 0x400) cam->TgtTrack.Loop = cam->RollTrack.Loop = 1;
  } else {
    // With no target, the target track carries heading, pitch and bank in radians. Unlike
    // ConvertKeyRot, it keeps their signs.
    cam->Flags = 1;
    SetTrack(&cam->TgtTrack, c->NumKeys);
    for (uint32_t i = 0; i < c->NumKeys; ++i) {
      SplineKey& k = cam->TgtTrack.Keys[i];
      KeyShape(&c->Keys[i], &k);
      k.Val.x = c->Keys[i].Heading * Rad2Deg;
      k.Val.y = c->Keys[i].Pitch * Rad2Deg;
      k.Val.z = c->Keys[i].Bank * Rad2Deg;
    }
    Spline_Init_3D(&cam->TgtTrack);
    if (c->Flags & 0x400) cam->TgtTrack.Loop = 1;
    SetTrack(&cam->FOVTrack, 1);
    cam->FOVTrack.Keys[0].Val.x = 90;
    Spline_Init_3D(&cam->FOVTrack);
  }
  return cam;
}

Scene* ConvertBRN(BrnScene* image) {
  // A null image or an image without a camera ends the program with 1.
  if (!image) Fail("Error! Scene was not loaded!\n", 1);
  if (!image->Camera) Fail("Error! The scene file has no camera!\n", 1);
  Scene* sc = static_cast<Scene*>(std::calloc(1, sizeof(Scene)));
  sc->StartFrame = float(image->FirstFrame);
  sc->EndFrame = float(image->LastFrame);
  CurMat = MatLib;
  while (CurMat && CurMat->Next) CurMat = CurMat->Next;
  Materials_BeginScene();
  Tails tails;
  for (BrnObj* o = image->Objects; o; o = o->Next) {
    _TriMesh_* m = ConvertTriMesh(o);
    AppendTriMesh(sc, &tails, m, o->Name, o->Pivot);
  }
  for (BrnLgt* l = image->Lights; l; l = l->Next) {
    if (!(l->Flags & 0x40)) continue;  // only omni lights become lights
    _Omni_* omni = ConvertOmni(l);
    AppendOmni(sc, &tails, omni, l->Name);
  }
  // Parents are list positions: one table of the nodes answers each at once.
  std::vector<_Object_*> byPosition;
  // Positions count the meshes first and then the omni lights, in list order. ParentIndex 0 is
  // therefore the first mesh.
  for (_Object_* n = sc->Objects; n; n = n->Next) byPosition.push_back(n);
  for (_Object_* n : byPosition) {
    n->Parent = nullptr;
    if (n->ParentIndex < 0) continue;
    _Object_* p = size_t(n->ParentIndex) < byPosition.size() ? byPosition[size_t(n->ParentIndex)] : nullptr;
    // A parent out of range only gives a warning, and the node stays a root.
    if (!p) {
      std::printf("Warning! Parent mismatch!\n");
    } else {
      n->Parent = p;
    }
  }
  // The camera comes after the meshes because a target is found by walking sc->TriMeshes.
  sc->Cameras = ConvertCamera(image->Camera, sc);
  // Sorted only after every Parent pointer is set.
  Hierarchy_Sort(sc);
  return sc;
}

// Returns false when the file can't be read. g_converting lets Fail free the image if the
// conversion ends the program. On success, the new record is copied by value over *destination,
// replacing all of its fields, and only the temporary record itself is freed.
bool LoadBRN(Scene* destination, const char* name) {
  SceneGroup = destination;
  BrnScene* image = ReadBRN(name);
  if (!image) return false;
  g_converting = image;
  Scene* sc = ConvertBRN(image);
  g_converting = nullptr;
  Delete_Scene(image);
  if (!sc) return false;
  *destination = *sc;
  std::free(sc);
  return true;
}
