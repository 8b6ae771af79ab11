// Scene files: the writer and reader round trip, the conversion rules, bad
// files, the hierarchy order (the inspector tool: brn_e2e_test).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "engine/BRN/BRN_Author.h"
#include "engine/MISC/PREPROC.h"
#include "tests/brn_sample.h"
#include "tests/engine_state.h"
#include "tests/guest.h"

namespace {
std::vector<uint8_t> Bytes(BrnScene* s) { return Write_BRN(s); }

// An image read back and never converted: its material and light names,
// which a conversion would take over, go with it.
void DeleteReadImage(BrnScene* s) {
  for (BrnObj* o = s->Objects; o; o = o->Next) {
    for (uint32_t i = 0; i < o->NumMats; ++i) std::free(o->Mats[i].Name);
  }
  for (BrnLgt* l = s->Lights; l; l = l->Next) std::free(l->Name);
  Delete_Scene(s);
}
}  // namespace

TEST_F(BrnTest, WriterAndReaderRoundTrip) {
  BrnScene* s = SampleScene();
  std::vector<uint8_t> bytes = Bytes(s);
  std::string name = Write("A.BRN", bytes);
  BrnScene* back = nullptr;
  ASSERT_EQ(RunGuest([&] { back = ReadBRN(name.c_str()); }), 0);
  EXPECT_EQ(Bytes(back), bytes);  // the same image writes the same bytes
  ASSERT_NE(back->Objects, nullptr);
  EXPECT_STREQ(back->Objects->Name, "Ground");
  EXPECT_EQ(back->Objects->NumVerts, 25u);
  EXPECT_STREQ(back->Objects->Mats[0].Projection, "Planar Image Map");
  EXPECT_EQ(back->Lights->Range.NumKeys, 1u);
  EXPECT_EQ(back->Camera->Target, 2u);
  DeleteReadImage(back);
  // Without names: the switches say so and no chunk carries one.
  BrnScene* anon = SampleScene(false);
  std::vector<uint8_t> ab = Bytes(anon);
  std::string an = Write("B.BRN", ab);
  ASSERT_EQ(RunGuest([&] { back = ReadBRN(an.c_str()); }), 0);
  EXPECT_EQ(back->Objects->Name, nullptr);
  EXPECT_EQ(back->Objects->Mats[0].Name, nullptr);
  EXPECT_EQ(back->Lights->Name, nullptr);
  EXPECT_EQ(Bytes(back), ab);
  EXPECT_LT(ab.size(), bytes.size());
  DeleteReadImage(back);
}

TEST_F(BrnTest, ConversionRecords) {
  std::string name = Write("A.BRN", Bytes(SampleScene()));
  Scene sc{};
  ASSERT_EQ(Load(name, &sc), 0);
  EXPECT_EQ(sc.EndFrame, 200.0f);
  _TriMesh_* ground = sc.TriMeshes;
  ASSERT_NE(ground, nullptr);
  EXPECT_EQ(ground->FNum, 32u);  // 16 quads, two triangles each
  EXPECT_TRUE(ground->Flags & Obj_Shown);
  EXPECT_EQ(ground->AnimFlags, Anim_Euler);
  _TriMesh_* tower = ground->Next;
  EXPECT_EQ(tower->FNum, 8u * 2 + 6 * 2);  // sides, and two octagon caps of 6 triangles
  EXPECT_EQ(tower->PosTrack.Loop, 1u);
  EXPECT_EQ(tower->RotTrack.NumKeys, 3u);
  EXPECT_FLOAT_EQ(tower->RotTrack.Keys[1].Val.y, -1.5707963f);  // heading 90
  EXPECT_FLOAT_EQ(tower->RotTrack.Keys[1].Tension, 0.3f);
  EXPECT_FLOAT_EQ(tower->RotTrack.Keys[2].Tension, 1.0f);  // linear key
  // Materials: flags from the shading word and transparency; one texture for
  // both (same file, same scene).
  Material* stone = ground->Faces[0].Mat;
  Material* glass = tower->Faces[0].Mat;
  EXPECT_EQ(stone->Flags, Mat_Gouraud);
  EXPECT_EQ(glass->Flags, Mat_Gouraud | Mat_TwoSided | Mat_Transparent);
  ASSERT_NE(stone->Txtr, nullptr);
  EXPECT_EQ(stone->Txtr, glass->Txtr);
  EXPECT_STREQ(stone->Txtr->FileName, "Textures//stone.gif");
  EXPECT_FLOAT_EQ(stone->SurfaceA, 1.0f);  // file value 100 x 0.01
  // The omni light, its tracks and its node; the camera looks at the tower.
  _Omni_* lamp = sc.Omnies;
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->R, 255.0f);
  EXPECT_EQ(lamp->IntTrack.NumKeys, 2u);
  EXPECT_EQ(lamp->RangeTrack.Keys[0].Val.x, 300.0f);
  EXPECT_EQ(lamp->F.A, &lamp->V);
  _Camera_* cam = sc.Cameras;
  EXPECT_EQ(cam->Flags, 0u);
  EXPECT_EQ(cam->TgtTrack.Keys, tower->PosTrack.Keys);  // shares the mesh's keys
  EXPECT_EQ(cam->RollTrack.Keys[1].Val.x, 15.0f);       // degrees, as in the file
  EXPECT_EQ(cam->FOVTrack.Keys[0].Val.x, 90.0f);
  // Hierarchy: Ground, then its child Tower, then Tower's children in list order.
  std::vector<std::string> order;
  for (_Object_* n = sc.Objects; n; n = n->Next) order.emplace_back(n->Name);
  EXPECT_EQ(order, (std::vector<std::string>{"Ground", "Tower", "Sign", "Lamp"}));
  EXPECT_EQ(sc.Objects->Next->Parent, sc.Objects);
}

TEST_F(BrnTest, QuadFanPlanarMapAndTheLinearSwitch) {
  BrnScene* s = Brn_NewScene(0, 10);
  BrnObj* o = Brn_AddMesh(s, "Q");
  BrnMaterialDesc m;
  m.projection = "Planar Image Map";
  m.size[0] = m.size[1] = m.size[2] = 2;
  uint16_t mat = Brn_AddMaterial(o, m);
  for (auto [x, y] : {std::pair{1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}, {-1.0f, -1.0f}}) Brn_AddVertex(o, x, y, 0);
  Brn_AddPolygon(o, {0, 1, 2, 3}, mat);
  BrnKeyDesc k;
  k.linear = false;
  k.tension = 0.5f;
  Brn_AddKey(o, k);
  o->Keys[0].Linear = 0.999f;
  Brn_SetCamera(s, 0);
  Brn_AddCameraKey(s->Camera, k);
  std::string name = Write("Q.BRN", Write_BRN(s));
  Scene sc{};
  ASSERT_EQ(Load(name, &sc), 0);
  _TriMesh_* q = sc.TriMeshes;
  ASSERT_EQ(q->FNum, 2u);
  Vertex* v = q->Verts;
  EXPECT_EQ(q->Faces[0].A, &v[3]);
  EXPECT_EQ(q->Faces[0].B, &v[2]);
  EXPECT_EQ(q->Faces[0].C, &v[1]);
  EXPECT_EQ(q->Faces[1].A, &v[3]);
  EXPECT_EQ(q->Faces[1].B, &v[1]);
  EXPECT_EQ(q->Faces[1].C, &v[0]);
  // Vertex (1, -1, 0) of a planar map along z, size 2, centred at 0: (256, 256).
  EXPECT_EQ(q->Faces[1].U3, 256.0f);
  EXPECT_EQ(q->Faces[1].V3, 256.0f);
  EXPECT_EQ(q->PosTrack.Keys[0].Tension, 0.5f);  // 0.999 is not the linear mark
  EXPECT_EQ(sc.Cameras->Flags, 1u);              // no target: Euler angles
}

TEST_F(BrnTest, HeaderRulesAndMessages) {
  std::vector<uint8_t> good = Bytes(SampleScene());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  std::vector<uint8_t> badId = good, badVersion = good;
  badId[0] = 'b';
  float v = 0.1130001f;
  std::memcpy(&badVersion[7], &v, 4);
  uint32_t pattern;
  std::memcpy(&pattern, &good[7], 4);
  EXPECT_EQ(pattern, 0x3DE76C8Bu);
  std::vector<Case> cases = {
      {"id", badId, "Error! Incorrect ID! (brine3D)\n"},
      {"version", badVersion, "Error! Saving and loading version of file is incompatible!(0.113000/0.113000)\n"},
  };
  for (const Case& c : cases) {
    Scene sc{};
    std::string out;
    EXPECT_EQ(Load(Write("X.BRN", c.bytes), &sc, &out), 1) << c.what;
    EXPECT_EQ(out, c.message) << c.what;
  }
  Scene sc{};
  std::string out;
  EXPECT_EQ(Load("Scenes\\NONE.BRN", &sc, &out), 1);
  EXPECT_EQ(out, "Error! Unable to open Brine file\"Scenes\\NONE.BRN\"!\n");
}

TEST_F(BrnTest, UnknownTagsSkippedAndLightsThatAreNotOmni) {
  BrnScene* s = SampleScene();
  BrnLgt* spot = Brn_AddOmni(s, "Spot", 1, 2, 3);
  spot->Flags = 0x04 | 0x08;  // not omni, with two envelopes to read past
  spot->Env4.Channels = 3;
  spot->Env8.Channels = 1;
  Brn_AddIntensity(spot, 0, 1);
  std::vector<uint8_t> bytes = Bytes(s);
  // An unknown tag (no body) before the first chunk.
  size_t header = 7 + 4 + 16 + 12 + 12 + 3;
  bytes.insert(bytes.begin() + long(header), {0x34, 0x12, 0x01, 0x00});
  Scene sc{};
  ASSERT_EQ(Load(Write("T.BRN", bytes), &sc), 0);
  int omnis = 0;
  for (_Omni_* o = sc.Omnies; o; o = o->Next) ++omnis;
  EXPECT_EQ(omnis, 1);
  int nodes = 0;
  for (_Object_* n = sc.Objects; n; n = n->Next) ++nodes;
  EXPECT_EQ(nodes, 4);  // three meshes and the omni light; the spot makes none
}

TEST_F(BrnTest, EnvelopeChannels) {
  BrnScene* s = SampleScene();
  BrnEnv& e = s->Lights->Intensity;
  e.Channels = 3;
  for (uint32_t k = 0; k < e.NumKeys; ++k) {
    e.Keys[k].Values = static_cast<float*>(std::realloc(e.Keys[k].Values, 3 * sizeof(float)));
    e.Keys[k].Values[1] = 7;
    e.Keys[k].Values[2] = 8;
  }
  std::string name = Write("E.BRN", Bytes(s));
  BrnScene* back = nullptr;
  ASSERT_EQ(RunGuest([&] { back = ReadBRN(name.c_str()); }), 0);
  EXPECT_EQ(back->Lights->Intensity.Channels, 3u);
  EXPECT_EQ(back->Lights->Intensity.Keys[1].Values[2], 8.0f);
  DeleteReadImage(back);
  Scene sc{};
  ASSERT_EQ(Load(name, &sc), 0);
  EXPECT_EQ(sc.Omnies->IntTrack.Keys[1].Val.x, 0.5f);  // channel 0
}

TEST_F(BrnTest, FaceWithoutMaterialParentMismatchAndTargets) {
  BrnScene* s = SampleScene();
  s->Objects->Faces[3].Material = 1;  // Ground has one material
  Scene sc{};
  std::string out;
  EXPECT_EQ(Load(Write("M.BRN", Bytes(s)), &sc, &out), 200);
  EXPECT_EQ(out, "Error! No material for current face!\n");

  BrnScene* p = SampleScene();
  Brn_SetParent(p->Objects->Next->Next, 9);  // nowhere
  Scene sp{};
  EXPECT_EQ(Load(Write("P.BRN", Bytes(p)), &sp, &out), 0);
  EXPECT_EQ(out, "Warning! Parent mismatch!\n");
  EXPECT_EQ(sp.TriMeshes->Next->Next->Flags & Obj_Shown, Obj_Shown);

  BrnScene* t = SampleScene();
  t->Camera->Target = 7;
  Scene st{};
  EXPECT_EQ(Load(Write("C.BRN", Bytes(t)), &st, &out), 1);
  EXPECT_EQ(out, "Error! The camera's target lies beyond the scene's objects!\n");
  BrnScene* n = SampleScene();
  BrnCamera* camera = n->Camera;
  n->Camera = nullptr;
  Scene sn{};
  EXPECT_EQ(Load(Write("N.BRN", Bytes(n)), &sn, &out), 1);
  EXPECT_EQ(out, "Error! The scene file has no camera!\n");
  n->Camera = camera;
  for (BrnScene* image : {s, p, t, n}) Delete_Scene(image);
}

TEST_F(BrnTest, TextureNamesStayInsideTheDataDirectory) {
  BrnScene* s = SampleScene();
  std::free(s->Objects->Mats[0].TextureName);
  s->Objects->Mats[0].TextureName = strdup("../../../../etc/passwd");
  std::free(s->Objects->Next->Mats[0].TextureName);
  s->Objects->Next->Mats[0].TextureName = strdup("..\\Textures\\stone.gif");  // inside: allowed
  Scene sc{};
  ASSERT_EQ(Load(Write("S.BRN", Bytes(s)), &sc), 0);
  EXPECT_EQ(sc.TriMeshes->Faces[0].Mat->Txtr, nullptr);
  ASSERT_NE(sc.TriMeshes->Next->Faces[0].Mat->Txtr, nullptr);
}

TEST_F(BrnTest, DamagedFilesAreReportedNotReadPast) {
  std::vector<uint8_t> good = Bytes(SampleScene());
  size_t header = 7 + 4 + 16 + 12 + 12 + 3;
  std::vector<uint8_t> cut(good.begin(), good.begin() + long(header + 5));  // inside the first name
  std::vector<uint8_t> counts = good;
  size_t nameEnd = header + 2 + 7;  // tag, "Ground\0"
  counts[nameEnd + 4] = 0xFF;       // the material count
  counts[nameEnd + 5] = 0xFF;
  counts[nameEnd + 6] = 0xFF;
  // A 76-byte file whose first envelope promises 2^30 keys of 2^34 bytes: the
  // product wraps to 0 in 64 bits, and a reader that multiplied would ask
  // for tens of gigabytes before noticing the file is short.
  std::vector<uint8_t> wrap(good.begin(), good.begin() + 27);
  for (uint32_t v : {0x40000000u, 0xFFFFFFFBu, 0u})
    for (int b = 0; b < 4; ++b) wrap.push_back(uint8_t(v >> (8 * b)));
  wrap.resize(76, 0);
  std::vector<uint8_t> longName(good.begin(), good.begin() + long(header + 2));
  longName.insert(longName.end(), 300, 'x');
  longName.push_back(0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {{"cut", cut, "it ends inside a chunk"},
               {"counts", counts, "a count promises more data than the file holds"},
               {"envelope wrap", wrap, "a count promises more data than the file holds"},
               {"long", longName, "a string runs past 255 characters"}};
  for (const Case& c : cases) {
    Scene sc{};
    std::string out;
    EXPECT_EQ(Load(Write("D.BRN", c.bytes), &sc, &out), 1) << c.name;
    EXPECT_EQ(out, std::string("Error! Brine file \"Scenes\\D.BRN\" is damaged: ") + c.message + "!\n") << c.name;
  }
  // Fuzzed copies end in a message or load; never a crash.
  std::mt19937 rng(4);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bad = good;
    int flips = 1 + int(rng() % 5);
    for (int k = 0; k < flips; ++k) bad[rng() % bad.size()] = uint8_t(rng());
    if (round % 9 == 0) bad.resize(rng() % bad.size());
    Scene sc{};
    MatLib = nullptr;
    int code = Load(Write("F.BRN", bad), &sc);
    EXPECT_TRUE(code == 0 || code == 1 || code == 200) << round;
  }
}

TEST(Hierarchy, ReorderExample) {
  // A (root) -> B -> C, and the root D, stored as C, D, B, A.
  _Object_ A{}, B{}, C{}, D{};
  char a[] = "A", b[] = "B", c[] = "C", d[] = "D";
  A.Name = a, B.Name = b, C.Name = c, D.Name = d;
  B.Parent = &A;
  C.Parent = &B;
  C.Next = &D, D.Prev = &C, D.Next = &B, B.Prev = &D, B.Next = &A, A.Prev = &B;
  Scene sc{};
  sc.Objects = &C;
  Hierarchy_Sort(&sc);
  std::string order;
  for (_Object_* n = sc.Objects; n; n = n->Next) order += n->Name;
  EXPECT_EQ(order, "DABC");
  EXPECT_EQ(sc.Objects->Prev, nullptr);
  EXPECT_EQ(C.Next, nullptr);
  Scene one{};
  _Object_ only{};
  only.Name = a;
  one.Objects = &only;
  Hierarchy_Sort(&one);
  EXPECT_EQ(only.Next, nullptr);
  EXPECT_EQ(only.Prev, nullptr);
}

TEST(Hierarchy, ThirtyThousandObjectsKeepBothOrders) {
  // Groups of four stored child-first: S (parent R), G (parent C), R (a root),
  // C (parent R). Parent first, siblings in list order: R, S, C, G.
  FreshMachine();
  ResetEngineState();
  const int groups = 7500;
  BrnScene* s = Brn_NewScene(0, 100, true);
  const char* role = "SGRC";
  for (int g = 0; g < groups; ++g) {
    for (int k = 0; k < 4; ++k) {
      BrnObj* o = Brn_AddMesh(s, (role[k] + std::to_string(g)).c_str());
      const uint32_t base = uint32_t(4 * g);
      if (k == 0 || k == 3) Brn_SetParent(o, base + 3);
      if (k == 1) Brn_SetParent(o, base + 4);
    }
  }
  Brn_SetCamera(s, 0);
  Scene* sc = nullptr;
  ASSERT_EQ(RunGuest([&] { sc = ConvertBRN(s); }), 0);
  int i = 0;
  for (_TriMesh_* m = sc->TriMeshes; m; m = m->Next, ++i) {
    ASSERT_EQ(m->Prev == nullptr, i == 0) << i;
  }
  EXPECT_EQ(i, 4 * groups);
  i = 0;
  _Object_* prev = nullptr;
  for (_Object_* n = sc->Objects; n; prev = n, n = n->Next, ++i) {
    const int g = i / 4;
    const char want = "RSCG"[i % 4];
    ASSERT_EQ(n->Name, want + std::to_string(g)) << i;
    ASSERT_EQ(n->Prev, prev) << i;
    const std::string parent = n->Parent ? n->Parent->Name : "";
    ASSERT_EQ(parent, want == 'R' ? "" : want == 'G' ? "C" + std::to_string(g) : "R" + std::to_string(g)) << i;
  }
  EXPECT_EQ(i, 4 * groups);
  Delete_Scene(s);
}

TEST(DestroyScene, SmallMeshesKeepTheirArrays) {
  MachineConfig cfg;
  FreshMachine(cfg);
  Scene sc{};
  _TriMesh_ small{}, big{};
  small.VNum = 5, small.FNum = 5;
  small.Verts = static_cast<Vertex*>(std::calloc(5, sizeof(Vertex)));
  small.Faces = static_cast<Face*>(std::calloc(5, sizeof(Face)));
  big.VNum = 6, big.FNum = 2;
  big.Verts = static_cast<Vertex*>(std::calloc(6, sizeof(Vertex)));
  big.Faces = static_cast<Face*>(std::calloc(2, sizeof(Face)));
  small.Next = &big;
  sc.TriMeshes = &small;
  Texture withData{}, without{};
  withData.Data = static_cast<uint8_t*>(std::malloc(16));
  Material m1{}, m2{};
  m1.Scene = m2.Scene = &sc;
  m1.Txtr = &withData;
  m2.Txtr = &without;
  m1.Next = &m2;
  MatLib = &m1;
  Destroy_Scene(&sc);
  EXPECT_EQ(withData.Data, nullptr);
  EXPECT_EQ(without.Data, nullptr);
  small.Verts[4].Pos.x = 1;  // still ours (ASan would object otherwise)
  small.Faces[4].D = 1;
  std::free(small.Verts);
  std::free(small.Faces);
  MatLib = nullptr;
}
