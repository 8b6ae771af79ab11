// Preprocessing, animation, transform, lighting, sort and dispatch, cameras;
// bad scenes; and the scene viewer's pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/BRN/BRN_Author.h"
#include "engine/CAMERAS/CAMERAS.h"
#include "engine/DPMI/DPMI.h"
#include "engine/Frustrum/Frustrum.h"
#include "engine/ISR/ISR.h"
#include "engine/MISC/PREPROC.h"
#include "engine/Render/Render.h"
#include "engine/VESA/VESA.h"
#include "platform/console.h"
#include "tests/guest.h"
#include "tests/run_tool.h"
#include "tools/png_io.h"

namespace {
// ---------------------------------------------------------------- fixtures
// A mesh built in code: vertices, triangles and one material.
struct TestMesh {
  std::vector<Vertex> v;
  std::vector<Face> f;
  Material mat{};
  _TriMesh_ m{};
};

std::unique_ptr<TestMesh> MakeMesh(const std::vector<Vector>& pts, const std::vector<std::array<int, 3>>& tris) {
  auto t = std::make_unique<TestMesh>();
  t->v.resize(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) t->v[i].Pos = pts[i];
  t->f.resize(tris.size());
  for (size_t i = 0; i < tris.size(); ++i) {
    t->f[i].A = &t->v[size_t(tris[i][0])];
    t->f[i].B = &t->v[size_t(tris[i][1])];
    t->f[i].C = &t->v[size_t(tris[i][2])];
    t->f[i].Mat = &t->mat;
  }
  t->m.VNum = uint32_t(pts.size());
  t->m.FNum = uint32_t(tris.size());
  t->m.Verts = t->v.data();
  t->m.Faces = t->f.data();
  t->m.Flags = Obj_Shown;
  Matrix_Identity(t->m.Rot);
  Compute_Face_Normals(&t->m);
  Compute_Vertex_Normals(&t->m);
  Compute_Normal_Products(&t->m);
  Compute_Bounding_Sphere(&t->m);
  return t;
}

// n triangles facing a camera at the origin that looks along +z, side by
// side at depth z around (x0, 0).
std::unique_ptr<TestMesh> FacingStrip(int n, float x0, float z) {
  std::vector<Vector> pts;
  std::vector<std::array<int, 3>> tris;
  for (int i = 0; i < n; ++i) {
    float x = x0 + float(i) * 2;
    int b = int(pts.size());
    pts.push_back({x, 0, z});
    pts.push_back({x + 1, 0, z});
    pts.push_back({x, 1, z});
    tris.push_back({b, b + 1, b + 2});
  }
  return MakeMesh(pts, tris);
}

class RenderTest : public testing::Test {
 protected:
  void SetUp() override {
    MachineConfig cfg;
    cfg.memoryBytes = memory_;
    dir_ = FreshScreen(cfg);
    Init_Identities();
    MatLib = nullptr;
    for (auto& k : Keyboard) k = 0;
    cam_ = _Camera_{};
    Matrix_Identity(cam_.Rot);
    cam_.FOV = 90;
    CalcPersp(&cam_);
    View = &cam_;
    FOVX = cam_.PerspX;
    FOVY = cam_.PerspY;
    sc_ = Scene{};
    sc_.FarZ = 25000;
    lists_.assign(256, nullptr);
    scratch_.assign(256, nullptr);
    FList = lists_.data();
    SList = scratch_.data();
  }
  void TearDown() override {
    MatLib = nullptr;
    View = nullptr;
    FList = SList = nullptr;
  }
  std::string dir_;
  uint64_t memory_ = 64u << 20;
  _Camera_ cam_;
  Scene sc_;
  std::vector<Face*> lists_, scratch_;
};

bool Finite(const Matrix m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite(m[r][c])) return false;
  return true;
}

// ---------------------------------------------------------------- preprocessing
TEST_F(RenderTest, LightsOfOneColourShareOneFlare) {
  _Omni_ o[3]{};
  const float rgb[3][3] = {{255, 0, 0}, {0, 255, 0}, {255, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    o[i].R = rgb[i][0], o[i].G = rgb[i][1], o[i].B = rgb[i][2];
    if (i) o[i - 1].Next = &o[i];
  }
  sc_.Omnies = &o[0];
  ASSERT_EQ(RunGuest([&] { Init_Flares(&sc_); }), 0);
  ASSERT_NE(o[0].F.Mat, nullptr);
  EXPECT_NE(o[0].F.Mat, o[1].F.Mat);
  EXPECT_EQ(o[2].F.Mat, o[0].F.Mat);
  int made = 0;
  for (Material* m = MatLib; m; m = m->Next, ++made) EXPECT_EQ(m->Scene, &sc_);
  EXPECT_EQ(made, 2);
  ASSERT_NE(o[0].F.Mat->Txtr, nullptr);
  EXPECT_NE(o[0].F.Mat->Txtr->Data, nullptr);
}

class LowMemoryTest : public RenderTest {
 protected:
  void SetUp() override {
    memory_ = 1u << 20;
    RenderTest::SetUp();
  }
};

TEST_F(LowMemoryTest, FlareWithoutMemoryEndsWithMessage) {
  _Omni_ o{};
  o.R = 10;
  sc_.Omnies = &o;
  Console_KeepTranscript(true);
  int code = RunGuest([&] { Init_Flares(&sc_); });
  std::string out = Console_TakeTranscript();
  Console_KeepTranscript(false);
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("Error! Not enough memory for flares!\n"), std::string::npos) << out;
  EXPECT_EQ(MatLib, nullptr);
}

TEST_F(RenderTest, NormalsOfDegenerateFacesAndUnusedVertices) {
  // Face 0 a proper triangle, face 1 three points on a line; vertex 5 unused.
  auto t = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {7, 7, 7}}, {{0, 1, 2}, {1, 3, 4}});
  EXPECT_FLOAT_EQ(Vector_Length(&t->f[0].N), 1.0f);
  EXPECT_LT(Vector_Length(&t->f[1].N), 1e-6f);  // kept as computed, not normalised
  // Vertex 3 and 4 only touch the degenerate face: nothing was added to them.
  for (int i : {3, 4, 5}) EXPECT_EQ(Vector_SelfDot(&t->v[size_t(i)].Normal), 0.0f) << i;
  // Vertex 1 has the proper face's normal only.
  EXPECT_FLOAT_EQ(t->v[1].Normal.z, t->f[0].N.z);
  EXPECT_FLOAT_EQ(t->f[0].D, -Dot_Product(&t->v[0].Pos, &t->f[0].N));
  // The centroid sphere: centre (13/6, 8/6, 7/6), farthest vertex (7, 7, 7).
  EXPECT_NEAR(t->m.BSphere_Center.x, 13.0f / 6, 1e-5f);
  Vector d{7 - 13.0f / 6, 7 - 8.0f / 6, 7 - 7.0f / 6};
  EXPECT_NEAR(t->m.BSphere_Rad2, Vector_SelfDot(&d), 1e-3f);
}

TEST_F(RenderTest, LightingFlagFollowsGouraudMaterials) {
  auto t = FacingStrip(2, 0, 10);
  Compute_Lighting_Flag(&t->m);
  EXPECT_TRUE(t->m.Flags & Obj_Unlit);
  auto u = FacingStrip(2, 0, 10);
  u->mat.Flags = Mat_Gouraud;
  Compute_Lighting_Flag(&u->m);
  EXPECT_FALSE(u->m.Flags & Obj_Unlit);
}

TEST_F(RenderTest, TexelsMoveIntoAlignedBlocks) {
  // Two materials share an 8-bit texture; a 32-bit one is too big for a block.
  Texture small{}, deep{};
  small.BPP = 8;
  small.Data = static_cast<uint8_t*>(std::malloc(65536));
  for (int i = 0; i < 65536; ++i) small.Data[i] = uint8_t(i * 7);
  deep.BPP = 32;
  deep.Data = static_cast<uint8_t*>(std::malloc(65536 * 4));
  uint8_t* deepData = deep.Data;
  Material a{}, b{}, c{};
  a.Txtr = &small, b.Txtr = &deep, c.Txtr = &small;
  a.Next = &b, b.Next = &c;
  MatLib = &a;
  Materials_Remap_Aligned();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(small.Data) % 65536, 0u);
  for (int i = 0; i < 65536; i += 997) ASSERT_EQ(small.Data[i], uint8_t(i * 7)) << i;
  EXPECT_EQ(deep.Data, deepData);
  std::free(deepData);
}

// ---------------------------------------------------------------- scene files
class SceneFileTest : public RenderTest {
 protected:
  // Writes the image as a scene file and loads it as a part would.
  int Load(BrnScene* s, Scene* sc, bool preprocess, std::string* out = nullptr) {
    WriteBytes(dir_ + "/T.BRN", Write_BRN(s));
    Console_KeepTranscript(true);
    int code = RunGuest([&] {
      LoadBRN(sc, "T.BRN");
      if (preprocess) Preprocess_Scene(sc);
    });
    std::string t = Console_TakeTranscript();
    Console_KeepTranscript(false);
    if (out) *out = t;
    return code;
  }
};

BrnScene* OneBox(BrnScene* s, const char* name) {
  BrnObj* o = Brn_AddMesh(s, name);
  Brn_Box(o, 0, 0, 0, 1, 1, 1, Brn_AddMaterial(o, BrnMaterialDesc{}));
  return s;
}

void StillCamera(BrnScene* s) {
  BrnCamera* c = Brn_SetCamera(s, 0);
  BrnKeyDesc k;
  k.pos[2] = -100;
  Brn_AddCameraKey(c, k);
}

TEST_F(SceneFileTest, BadScenesEndWithMessage) {
  struct Case {
    const char* what;
    std::function<void(BrnScene*)> build;
    const char* message;
  };
  const Case cases[] = {
      {"mesh without vertices",
       [](BrnScene* s) {
         OneBox(s, "Box");
         BrnObj* e = Brn_AddMesh(s, "Empty");
         Brn_AddKey(e, BrnKeyDesc{});
       },
       "Error! Object \"Empty\" has no vertices!\n"},
      {"parents in a cycle",
       [](BrnScene* s) {
         OneBox(s, "A");
         OneBox(s, "B");
         OneBox(s, "C");
         BrnObj* a = s->Objects;
         Brn_SetParent(a, 3);
         Brn_SetParent(a->Next, 1);
         Brn_SetParent(a->Next->Next, 2);
       },
       "form a cycle!\n"},
      {"a chain that runs into a cycle names where it starts",
       [](BrnScene* s) {
         OneBox(s, "Leaf");
         OneBox(s, "Mid");
         OneBox(s, "Self");
         Brn_SetParent(s->Objects, 2);
         Brn_SetParent(s->Objects->Next, 3);
         Brn_SetParent(s->Objects->Next->Next, 3);
       },
       "Error! The parents of object \"Leaf\" form a cycle!\n"},
  };
  for (const Case& c : cases) {
    BrnScene* s = Brn_NewScene(0, 10);
    c.build(s);
    for (BrnObj* o = s->Objects; o; o = o->Next) {
      if (!o->NumKeys) Brn_AddKey(o, BrnKeyDesc{});
    }
    StillCamera(s);
    Scene sc{};
    std::string out;
    EXPECT_EQ(Load(s, &sc, true, &out), 1) << c.what;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
  }
}

TEST_F(SceneFileTest, PivotScaleAndParentComposition) {
  BrnScene* s = Brn_NewScene(0, 10);
  BrnObj* a = Brn_AddMesh(s, "Scaled");
  Brn_Box(a, 0, 0, 0, 1, 1, 1, Brn_AddMaterial(a, BrnMaterialDesc{}));
  BrnKeyDesc k;
  k.pos[0] = 1, k.pos[1] = 2, k.pos[2] = 3;
  k.scale[0] = k.scale[1] = k.scale[2] = 2;
  Brn_AddKey(a, k);
  Brn_SetPivot(a, 1, 0, 0);
  BrnObj* p = Brn_AddMesh(s, "Parent");
  Brn_Box(p, 0, 0, 0, 1, 1, 1, Brn_AddMaterial(p, BrnMaterialDesc{}));
  BrnKeyDesc kp;
  kp.pos[0] = 10;
  Brn_AddKey(p, kp);
  BrnObj* c = Brn_AddMesh(s, "Child");
  Brn_Box(c, 0, 0, 0, 1, 1, 1, Brn_AddMaterial(c, BrnMaterialDesc{}));
  BrnKeyDesc kc;
  kc.pos[0] = 1;
  Brn_AddKey(c, kc);
  Brn_SetParent(c, 2);
  BrnLgt* l = Brn_AddOmni(s, "Lamp", 255, 255, 255);
  BrnKeyDesc kl;
  kl.pos[1] = 5;
  Brn_AddLightKey(l, kl);
  Brn_SetLightParent(l, 3);
  StillCamera(s);
  Scene sc{};
  ASSERT_EQ(Load(s, &sc, false), 0);
  View = sc.Cameras;
  CurFrame = 0;
  Animate_Objects(&sc);
  _TriMesh_* scaled = sc.TriMeshes;
  _TriMesh_* child = scaled->Next->Next;
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) EXPECT_NEAR(scaled->Rot[r][col], r == col ? 2.0f : 0.0f, 1e-6f);
  EXPECT_NEAR(scaled->Pos.x, -1, 1e-5f);
  EXPECT_NEAR(scaled->Pos.y, 2, 1e-5f);
  EXPECT_NEAR(scaled->Pos.z, 3, 1e-5f);
  EXPECT_NEAR(child->Pos.x, 11, 1e-5f);
  // The light hangs from the child: (0, 5, 0) + (11, 0, 0).
  EXPECT_NEAR(sc.Omnies->Pos.x, 11, 1e-5f);
  EXPECT_NEAR(sc.Omnies->Pos.y, 5, 1e-5f);
  // The scene camera at (0, 0, -100), no target: FOVX from its 90 degrees.
  EXPECT_NEAR(FOVX, 160, 1e-3f);
  EXPECT_NEAR(sc.Cameras->Pos.z, -100, 1e-5f);
}

// ---------------------------------------------------------------- cameras
TEST_F(RenderTest, KickCameraRows) {
  struct Case {
    Vector P, T;
    float roll;
    float rows[3][3];
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 10}, 0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {{0, 0, 0}, {0, 0, 10}, 90, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
      {{5, 5, 5}, {5, 5, -5}, 0, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
  };
  for (const Case& c : cases) {
    Matrix M;
    Kick_Camera(&c.P, &c.T, c.roll, M);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(M[r][k], c.rows[r][k], 1e-6f) << c.roll << " " << r << k;
  }
}

TEST_F(RenderTest, KickCameraStraightUpOrDownStaysFinite) {
  // Straight up, straight down, and a target on the position itself.
  const Vector targets[] = {{0, 10, 0}, {0, -10, 0}, {0, 0, 0}};
  const Vector P{0, 0, 0};
  for (const Vector& T : targets) {
    Matrix M;
    Kick_Camera(&P, &T, 30, M);
    ASSERT_TRUE(Finite(M));
    // Still a rotation: unit rows at right angles.
    for (int r = 0; r < 3; ++r) {
      Vector a{M[r][0], M[r][1], M[r][2]}, b{M[(r + 1) % 3][0], M[(r + 1) % 3][1], M[(r + 1) % 3][2]};
      EXPECT_NEAR(Vector_SelfDot(&a), 1, 1e-5f);
      EXPECT_NEAR(Dot_Product(&a, &b), 0, 1e-5f);
    }
    if (T.y != 0) {
      EXPECT_NEAR(M[2][1], T.y > 0 ? 1 : -1, 1e-6f);
    }
  }
}

TEST_F(RenderTest, CalcPerspNinetyDegrees) {
  _Camera_ c{};
  c.FOV = 90;
  CalcPersp(&c);
  EXPECT_NEAR(c.PerspX, 160, 1e-3f);
  EXPECT_NEAR(c.PerspY, 120, 1e-3f);
}

class FreeCameraTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    Init_FreeCamera();
    FV = FT = Vector{0, 0, 0};
    Vel_Speed = 0.08f;
    dTime = 0;
    Euler_Angles(FC.Rot, 0.3f, 0.5f, 0.7f);  // rows unlike the unit axes
  }
};

TEST_F(FreeCameraTest, EveryKey) {
  struct Case {
    int scan;
    int row;  // FV += sign * Vel_Speed * row of Rot; -1: FT changes
    float sign;
    Vector dT;
  };
  const Case cases[] = {
      {0x4F, 0, -1, {}}, {0x51, 0, 1, {}}, {0x4E, 1, -1, {}}, {0x4A, 1, 1, {}},
      {0x2C, 2, -1, {}}, {0x1E, 2, 1, {}}, {0x47, -1, 0, {0, 0, 0.004f}}, {0x49, -1, 0, {0, 0, -0.004f}},
      {0x4B, -1, 0, {0, -0.004f, 0}}, {0x4D, -1, 0, {0, 0.004f, 0}}, {0x50, -1, 0, {-0.004f, 0, 0}},
      {0x48, -1, 0, {0.004f, 0, 0}},
  };
  for (const Case& c : cases) {
    FV = FT = Vector{0, 0, 0};
    Keyboard[c.scan] = 1;
    Dynamic_Camera();
    Keyboard[c.scan] = 0;
    for (int k = 0; k < 3; ++k) {
      float wantV = c.row >= 0 ? c.sign * 0.08f * FC.Rot[c.row][k] : 0.0f;
      EXPECT_NEAR((&FV.x)[k], wantV, 1e-7f) << std::hex << c.scan;
      EXPECT_NEAR((&FT.x)[k], (&c.dT.x)[k], 1e-7f) << std::hex << c.scan;
    }
  }
  // Comma for three frames: 8/27 of the speed; period brings 3/2 back.
  for (int i = 0; i < 3; ++i) {
    Keyboard[0x33] = 1;
    Dynamic_Camera();
  }
  Keyboard[0x33] = 0;
  EXPECT_NEAR(Vel_Speed, 0.08f * 8 / 27, 1e-7f);
  Keyboard[0x34] = 1;
  Dynamic_Camera();
  EXPECT_NEAR(Vel_Speed, 0.08f * 8 / 27 * 1.5f, 1e-7f);
}

TEST_F(FreeCameraTest, InertiaAndDamping) {
  FV = Vector{1, 2, 3};
  FT = Vector{0.1f, 0, 0};
  dTime = 2;
  Matrix before;
  Matrix_Copy(before, FC.Rot);
  Dynamic_Camera();
  EXPECT_NEAR(FC.Pos.x, 2, 1e-5f);
  EXPECT_NEAR(FC.Pos.z, -100 + 6, 1e-4f);
  EXPECT_NEAR(FV.y, 2 * std::exp(-0.04f), 1e-6f);
  EXPECT_NEAR(FT.x, 0.1f * std::exp(-0.1f), 1e-7f);
  Matrix want;
  Matrix_Copy(want, before);
  Matrix_Rotation(want, 0.2f, 0, 0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(FC.Rot[r][c], want[r][c], 1e-6f);
  // A turn of squared length exactly 1e-6 is too small to apply.
  // No float squares to exactly 1e-6: find a pair whose squares add up to it.
  Vector exact{};
  for (float x = 0.0009f; x < 0.001f && exact.x == 0; x = std::nextafter(x, 1.0f)) {
    Vector c{x, std::sqrt(1e-6f - x * x), 0};
    for (int k = 0; k < 3 && exact.x == 0; ++k, c.y = std::nextafter(c.y, 1.0f)) {
      if (Vector_SelfDot(&c) == 1e-6f) exact = c;
    }
  }
  ASSERT_EQ(Vector_SelfDot(&exact), 1e-6f);
  FT = exact;
  Matrix_Copy(before, FC.Rot);
  Dynamic_Camera();
  EXPECT_EQ(std::memcmp(before, FC.Rot, sizeof before), 0);
}

TEST_F(RenderTest, FreeCameraViewRefreshesProjectionOnly) {
  Init_FreeCamera();
  FC.FOV = 90;
  View = &FC;
  FOVX = FOVY = 0;
  Scene empty{};
  Animate_Objects(&empty);
  EXPECT_NEAR(FOVX, 160, 1e-3f);
  EXPECT_NEAR(FC.Pos.z, -100, 0);
}

// ---------------------------------------------------------------- transform
TEST_F(RenderTest, SphereClasses) {
  struct Case {
    Vector centre;  // camera space (the mesh sits there, unturned)
    float r;
    bool culled;
    uint8_t cls;  // 0x08 / 0x10 bits
  };
  const Case cases[] = {
      {{0, 0, -50}, 10, true, 0},     // behind the camera
      {{0, 0, 5}, 10, false, 0},      // reaches through the camera plane
      {{0, 0, 50}, 10, false, 0x18},  // wholly inside
      {{50, 0, 50}, 10, false, 0x08}, // across the right edge
      {{0, 50, 50}, 10, false, 0x08}, // across the bottom edge
      {{-1000, 0, 50}, 10, true, 0},  // off to the left
      {{0, 0, 26000}, 10, true, 0},   // beyond the far plane
  };
  for (const Case& c : cases) {
    auto t = FacingStrip(1, -0.5f, 0);
    t->m.Pos = c.centre;
    t->m.BSphere_Center = Vector{0, 0, 0};
    t->m.BSphere_Rad2 = c.r * c.r;
    sc_.TriMeshes = &t->m;
    Transform_Objects(&sc_);
    EXPECT_EQ(bool(t->m.Flags & Obj_Culled), c.culled) << c.centre.x << "," << c.centre.y << "," << c.centre.z;
    if (!c.culled) {
      EXPECT_EQ(t->m.Flags & 0x18, c.cls) << c.centre.x << "," << c.centre.y << "," << c.centre.z;
    }
    if (c.culled) {
      EXPECT_EQ(CAll, 0u);
    }
  }
}

TEST_F(RenderTest, NearPlaneIsZOne) {
  // A mesh at z = 5 whose sphere (radius 10) reaches behind the camera.
  const float zs[] = {1.0f, 0.5f, -3.0f, 2.0f, 1.0001f};
  std::vector<Vector> pts;
  for (float z : zs) pts.push_back({0.5f, 0, z - 5});
  auto t = MakeMesh(pts, {});
  t->m.Pos = Vector{0, 0, 5};
  t->m.BSphere_Center = Vector{0, 0, 0};
  t->m.BSphere_Rad2 = 100;
  for (auto& v : t->v) v.SX = v.SY = -7;
  sc_.TriMeshes = &t->m;
  Transform_Objects(&sc_);
  ASSERT_EQ(t->m.Flags & 0x18, 0);
  ASSERT_EQ(t->v[0].TPos.z, 1.0f);  // exactly on the plane
  for (size_t i = 0; i < std::size(zs); ++i) {
    const Vertex& v = t->v[i];
    const bool near = zs[i] <= 1.0f;
    EXPECT_FLOAT_EQ(v.TPos.z, zs[i]);
    EXPECT_EQ(bool(v.Flags & Vtx_Near), near) << zs[i];
    if (near) {
      EXPECT_EQ(v.SX, -7) << "nothing projected at " << zs[i];
    } else {
      EXPECT_FLOAT_EQ(v.SX, (FOVX * 0.5f + CntrEX * zs[i]) / zs[i]);
    }
  }
}

TEST_F(RenderTest, FlaresAndParticlesAtTheNearPlane) {
  struct Case {
    bool particle;
    float z;
    bool drawn;
  };
  const Case cases[] = {{false, 1.0f, false}, {false, 1.0001f, true}, {false, 24999, true}, {false, 25000, false},
                        {true, 1.0f, true},   {true, 0.999f, false},  {true, 30000, true}};
  for (const Case& c : cases) {
    _Omni_ o{};
    Particle p{};
    sc_.Omnies = nullptr;
    sc_.Pcls = nullptr;
    sc_.NumPcls = 0;
    if (c.particle) {
      p.F.A = p.F.B = p.F.C = &p.V;
      p.V.TPos = Vector{0, 0, c.z};
      p.Flags = 1;
      sc_.Pcls = &p;
      sc_.NumPcls = 1;
    } else {
      o.F.A = o.F.B = o.F.C = &o.V;
      o.Pos = Vector{2, 3, c.z};
      sc_.Omnies = &o;
    }
    Transform_Objects(&sc_);
    EXPECT_EQ(CAll, c.drawn ? 1u : 0u) << c.particle << " " << c.z;
    if (c.drawn) {
      EXPECT_EQ(FList[0]->SortZ, 100000.0f - c.z);
    }
    if (c.drawn && !c.particle) {
      EXPECT_FLOAT_EQ(o.V.SX, 2 * FOVX / c.z + CntrEX);
      EXPECT_FLOAT_EQ(o.V.SY, CntrEY - 3 * FOVY / c.z);
    }
  }
}

TEST_F(RenderTest, FaceSelection) {
  // A mesh at z = 500 whose sphere touches the side planes (class 08h):
  // x = 600 is right of the screen, -600 left of it.
  struct Case {
    std::vector<Vector> corners;
    bool twoSided;
    bool kept;
  };
  const Case cases[] = {
      {{{600, 0, 0}, {700, 0, 0}, {600, 100, 0}}, false, false},   // all right of the screen
      {{{-600, 0, 0}, {600, 0, 0}, {0, 100, 0}}, false, true},     // left, right, inside: the clipper's
      {{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, false, true},        // facing the camera
      {{{0, 0, 0}, {0, 100, 0}, {100, 0, 0}}, false, false},       // its back
      {{{0, 0, 0}, {0, 100, 0}, {100, 0, 0}}, true, true},         // two-sided
  };
  for (const Case& c : cases) {
    auto t = MakeMesh(c.corners, {{0, 1, 2}});
    if (c.twoSided) t->mat.Flags = Mat_TwoSided;
    t->m.Pos = Vector{0, 0, 500};
    t->m.BSphere_Center = Vector{0, 0, 0};
    t->m.BSphere_Rad2 = 400 * 400;
    sc_.TriMeshes = &t->m;
    Transform_Objects(&sc_);
    ASSERT_EQ(t->m.Flags & 0x18, 0x08);
    EXPECT_EQ(CPolys, c.kept ? 1u : 0u) << c.corners[1].x << " " << c.twoSided;
    if (c.kept) {
      EXPECT_EQ(t->f[0].SortZ, 100000.0f - 500.0f);
    }
  }
}

TEST_F(RenderTest, DrawListOrderAndCounters) {
  auto m1 = FacingStrip(10, -20, 50);
  auto m2 = FacingStrip(20, -20, 80);
  m1->m.Next = &m2->m;
  sc_.TriMeshes = &m1->m;
  _Omni_ o[3]{};
  for (int i = 0; i < 3; ++i) {
    o[i].F.A = o[i].F.B = o[i].F.C = &o[i].V;
    o[i].Pos = Vector{float(i), 0, 30};
    if (i) o[i - 1].Next = &o[i];
  }
  sc_.Omnies = &o[0];
  Particle p[6]{};
  for (int i = 0; i < 6; ++i) {
    p[i].F.A = p[i].F.B = p[i].F.C = &p[i].V;
    p[i].V.TPos = Vector{0, 0, 10};
    p[i].Flags = i == 2 ? 0 : 1;  // one is not alive
  }
  sc_.Pcls = p;
  sc_.NumPcls = 6;
  Transform_Objects(&sc_);
  EXPECT_EQ(CPolys, 30u);
  EXPECT_EQ(COmnies, 3u);
  EXPECT_EQ(CPcls, 5u);
  ASSERT_EQ(CAll, 38u);
  std::vector<Face*> want;
  for (auto& f : m1->f) want.push_back(&f);
  for (auto& f : m2->f) want.push_back(&f);
  for (auto& x : o) want.push_back(&x.F);
  for (int i = 0; i < 6; ++i)
    if (i != 2) want.push_back(&p[i].F);
  EXPECT_EQ(std::vector<Face*>(FList, FList + CAll), want);
}

// ---------------------------------------------------------------- lighting
TEST_F(RenderTest, LightingCases) {
  struct Case {
    const char* what;
    float distance;
    float normalZ;  // -1 faces the light
    float rangeSq;
    bool lights;
    uint8_t meshFlags;
    float want;  // LR; LG always (green 0) the ambient unless untouched
  };
  const Case cases[] = {
      {"10 units, clamped", 10, -1, 1, true, 0, 253},
      {"100 units", 100, -1, 1, true, 0, 35.125f},
      {"facing away", 100, 1, 1, true, 0, 16},
      {"no range", 100, -1, 0, true, 0, 16},
      {"inside the range", 100, -1, 200 * 200, true, 0, 16},
      {"no lights", 100, -1, 1, false, 0, 16},
      {"culled", 100, -1, 1, true, Obj_Culled, 77},
      {"unlit", 100, -1, 1, true, Obj_Unlit, 77},
  };
  Ambient_Factor = 16;
  Diffusive_Factor = 1500;
  for (const Case& c : cases) {
    auto t = MakeMesh({{0, 0, 0}}, {});
    t->v[0].Normal = Vector{0, 0, c.normalZ};
    t->v[0].LR = t->v[0].LG = 77;
    t->m.Pos = Vector{0, 0, c.distance};
    t->m.Flags |= c.meshFlags;
    _Omni_ o{};
    o.R = 255, o.G = 0, o.B = 255;
    o.Intensity = 1;
    o.RangeSq = c.rangeSq;
    sc_.TriMeshes = &t->m;
    sc_.Omnies = c.lights ? &o : nullptr;
    Lighting(&sc_);
    EXPECT_NEAR(t->v[0].LR, c.want, 0.02f) << c.what;
    EXPECT_EQ(t->v[0].LG, c.want == 77 ? 77 : 16) << c.what;
  }
}

// ---------------------------------------------------------------- sort
TEST_F(RenderTest, SortIsStableOnFloatBits) {
  // Equal keys keep their order; a negative key (deeper than 100000) sorts
  // after every positive one.
  const float keys[] = {5, 3, 5, -1, 3, 0, 99999.5f, -2, 5};
  const int want[] = {5, 1, 4, 0, 2, 8, 6, 3, 7};
  std::vector<Face> faces(std::size(keys));
  std::vector<Face*> list, scratch(faces.size());
  for (size_t i = 0; i < faces.size(); ++i) {
    faces[i].SortZ = keys[i];
    list.push_back(&faces[i]);
  }
  Radix_SortingASM(list.data(), scratch.data(), uint32_t(list.size()));
  for (size_t i = 0; i < faces.size(); ++i) EXPECT_EQ(list[i] - faces.data(), want[i]) << i;

  // Many keys with repeats, against a stable sort of the unsigned bits.
  std::mt19937 rng(7);
  std::vector<Face> many(5000);
  std::vector<Face*> l2, s2(many.size());
  for (auto& f : many) {
    f.SortZ = 100000.0f - float(rng() % 300) * 397.0f;
    l2.push_back(&f);
  }
  std::vector<Face*> ref = l2;
  auto bits = [](const Face* f) {
    uint32_t u;
    std::memcpy(&u, &f->SortZ, 4);
    return u;
  };
  std::stable_sort(ref.begin(), ref.end(), [&](Face* a, Face* b) { return bits(a) < bits(b); });
  Radix_SortingASM(l2.data(), s2.data(), uint32_t(l2.size()));
  EXPECT_EQ(l2, ref);
}

// ---------------------------------------------------------------- dispatch
struct FillCall {
  Face* face;
  Vertex* c[3];
};
std::vector<FillCall> g_calls;
void RecordFill(Vertex* a, Vertex* b, Vertex* c) { g_calls.push_back({DoFace, {a, b, c}}); }
void NoSetup() {}

bool Scratch(const Vertex* v) { return v >= F_VB && v < F_VB + 12; }

TEST_F(RenderTest, RenderSendsFlaggedFacesToTheClipper) {
  // Three faces at z = 10: inside, crossing the left edge, inside again;
  // then one without a filler.
  Vertex v[9]{};
  const float sx[9] = {100, 150, 120, -40, 60, 50, 200, 250, 220};
  const float sy[9] = {80, 20, 50, 100, 90, 140, 30, 60, 10};
  for (int i = 0; i < 9; ++i) {
    v[i].SX = sx[i], v[i].SY = sy[i];
    v[i].RZ = 0.1f;
    v[i].TPos = Vector{sx[i] * 10, sy[i] * 10, 10};
    v[i].Flags = sx[i] < 0 ? Vtx_Left : 0;
  }
  Face f[3]{};
  for (int i = 0; i < 3; ++i) {
    f[i].A = &v[3 * i], f[i].B = &v[3 * i + 1], f[i].C = &v[3 * i + 2];
    f[i].U1 = 10.0f * float(i), f[i].V1 = 1, f[i].U2 = 2, f[i].V2 = 3, f[i].U3 = 4, f[i].V3 = 5;
    f[i].Filler = RecordFill;
    f[i].Setup = Frust_Set_Flat;
    FList[i] = &f[i];
  }
  f[0].Setup = f[2].Setup = NoSetup;  // never clipped
  // A face without a filler (a surface depth that has none) draws nothing.
  Face none = f[0];
  none.Filler = nullptr;
  FList[3] = &none;
  Frust_SetFar(25000);
  CAll = 4;
  g_calls.clear();
  Render();
  ASSERT_GE(g_calls.size(), 3u);
  EXPECT_EQ(g_calls.front().face, &f[0]);
  EXPECT_EQ(g_calls.back().face, &f[2]);
  for (const FillCall& c : g_calls) {
    EXPECT_LE(c.c[0]->SY, c.c[1]->SY);
    EXPECT_LE(c.c[1]->SY, c.c[2]->SY);
    bool fromClipper = Scratch(c.c[0]) || Scratch(c.c[1]) || Scratch(c.c[2]);
    EXPECT_EQ(fromClipper, c.face == &f[1]);
  }
  // The unclipped faces get their own corners, top first.
  EXPECT_EQ(g_calls.front().c[0], &v[1]);
  EXPECT_EQ(g_calls.front().c[1], &v[2]);
  EXPECT_EQ(g_calls.front().c[2], &v[0]);
  // Texture coordinates of the last face drawn are in its corners.
  EXPECT_EQ(v[6].U, 20);
  EXPECT_FLOAT_EQ(v[6].UZ, 20 * 0.1f);
  EXPECT_FLOAT_EQ(v[8].VZ, 5 * 0.1f);
}

// ---------------------------------------------------------------- the viewer
class ViewerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The test target does not build the viewer itself.
    if (access((BuildDir() + "/orbit-view").c_str(), X_OK) != 0) GTEST_SKIP() << "orbit-view is not built";
    char tmpl[] = "/tmp/orbit-view-XXXXXX";
    dir_ = mkdtemp(tmpl);
    RunTool("mkdir -p '" + dir_ + "/Textures'");
  }
  std::string WriteScene(BrnScene* s, const char* name) {
    std::string path = dir_ + "/" + name;
    WriteBytes(path, Write_BRN(s));
    return path;
  }
  ToolResult View(const std::string& args) {
    return RunTool(BuildDir() + "/orbit-view --data '" + dir_ + "' " + args + " 2>&1");
  }
  std::string dir_;
};

TEST_F(ViewerTest, ExitCodes) {
  BrnScene* s = Brn_NewScene(0, 10);
  OneBox(s, "Box");
  Brn_AddKey(s->Objects, BrnKeyDesc{});
  StillCamera(s);
  std::string good = WriteScene(s, "good.brn");
  auto bytes = ReadBytes(good);
  bytes.resize(bytes.size() / 2);
  WriteBytes(dir_ + "/cut.brn", bytes);
  struct Case {
    std::string args;
    int code;
  };
  const Case cases[] = {
      {"--png '" + dir_ + "/a.png' '" + good + "'", 0},
      {"--png '" + dir_ + "/b.png' '" + dir_ + "/none.brn'", 1},
      {"--png '" + dir_ + "/c.png' '" + dir_ + "/cut.brn'", 1},
      {"--frame x '" + good + "'", 2},
      {"--bogus '" + good + "'", 2},
      {"", 2},
  };
  for (const Case& c : cases) {
    ToolResult r = View(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    if (c.code == 1) {
      EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;  // one line saying what is wrong
    } else if (c.code == 2) {
      // What is wrong, then the usage, as every program of the project does.
      EXPECT_EQ(r.out.rfind("orbit-view: ", 0), 0u) << r.out;
      EXPECT_NE(r.out.find("\nUsage: orbit-view [OPTION]... SCENE\n"), std::string::npos) << r.out;
    }
  }
  // Same arguments, same bytes.
  EXPECT_EQ(View("--png '" + dir_ + "/d.png' '" + good + "'").code, 0);
  EXPECT_EQ(ReadBytes(dir_ + "/a.png"), ReadBytes(dir_ + "/d.png"));
}

// Textured quads (texture colours survive the loaders' 6-bit palettes):
// sky alone; green in front of a larger red one; a blue quad turned away and
// a two-sided one turned away; a red light. Where each lands on the page.
TEST_F(ViewerTest, PicturesLandWhereTheProjectionPutsThem) {
  const char* colours[][2] = {{"sky", "#4080c0"}, {"red", "#c00000"}, {"green", "#00c000"}, {"blue", "#0000c0"}};
  for (auto& c : colours) {
    RunTool(std::string("convert -size 64x64 xc:'") + c[1] + "' GIF87:'" + dir_ + "/Textures/" + c[0] + ".gif'");
  }
  BrnScene* s = Brn_NewScene(0, 10);
  auto quad = [&](const char* tex, float x, float y, float z, float half, bool back, bool twoSided) {
    BrnObj* o = Brn_AddMesh(s, tex);
    BrnMaterialDesc m;
    m.smooth = false;
    m.twoSided = twoSided;
    std::string name = std::string(tex) + ".gif";
    m.texture = name.c_str();
    m.projection = "Planar Image Map";
    m.size[0] = m.size[1] = m.size[2] = 2 * half;
    m.centre[0] = x, m.centre[1] = y, m.centre[2] = z;
    uint16_t mi = Brn_AddMaterial(o, m);
    uint16_t a = uint16_t(Brn_AddVertex(o, x - half, y - half, z)), b = uint16_t(Brn_AddVertex(o, x + half, y - half, z));
    uint16_t c = uint16_t(Brn_AddVertex(o, x + half, y + half, z)), d = uint16_t(Brn_AddVertex(o, x - half, y + half, z));
    // Seen from the camera (x right, y up, looking along +z) a front face
    // runs clockwise.
    Brn_AddPolygon(o, back ? std::vector<uint16_t>{a, b, c, d} : std::vector<uint16_t>{a, d, c, b}, mi);
    Brn_AddKey(o, BrnKeyDesc{});
  };
  quad("sky", -50, 40, 100, 20, false, false);
  quad("red", 50, 40, 150, 30, false, false);
  quad("green", 50, 40, 100, 10, false, false);
  quad("blue", -50, -40, 100, 20, true, false);
  quad("blue", 0, -40, 100, 10, true, true);
  BrnLgt* l = Brn_AddOmni(s, "Lamp", 255, 40, 40);
  BrnKeyDesc kl;
  kl.pos[0] = 50, kl.pos[1] = -40, kl.pos[2] = 100;
  Brn_AddLightKey(l, kl);
  Brn_AddIntensity(l, 0, 1);
  BrnCamera* cam = Brn_SetCamera(s, 0);
  Brn_AddCameraKey(cam, BrnKeyDesc{});
  std::string path = WriteScene(s, "look.brn");
  ToolResult r = View("--image-size 2000 --png '" + dir_ + "/look.png' '" + path + "'");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "");
  int w, h;
  std::vector<uint32_t> px;
  ASSERT_TRUE(Png_ReadRGB(dir_ + "/look.png", &w, &h, &px));
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 240);
  auto at = [&](float x, float y, float z) {
    int sx = int(160 * x / z + 159.5f), sy = int(119.5f - 120 * y / z);
    return px[size_t(sy) * 320 + size_t(sx)];
  };
  auto near = [](uint32_t p, uint32_t want) {
    for (int sh : {0, 8, 16}) {
      if (std::abs(int((p >> sh) & 0xFF) - int((want >> sh) & 0xFF)) > 4) return false;
    }
    return true;
  };
  EXPECT_PRED2(near, at(-50, 40, 100), 0x4080c0u);      // the texture where the projection puts it
  EXPECT_PRED2(near, at(50, 40, 100), 0x00c000u);       // the near quad over the far one
  EXPECT_PRED2(near, at(50 + 25, 40, 150), 0xc00000u);  // the far quad around it
  EXPECT_EQ(at(-50, -40, 100), 0u);                     // turned away: not drawn
  EXPECT_PRED2(near, at(0, -40, 100), 0x0000c0u);       // turned away but two-sided
  uint32_t glow = at(50, -40, 100);                     // the light's flare
  EXPECT_GT((glow >> 16) & 0xFF, 100u);
  EXPECT_GT((glow >> 16) & 0xFF, (glow >> 8) & 0xFF);
  EXPECT_EQ(at(0, 20, 100), 0u);                        // empty space stays black
  // The free camera starts from the scene camera's view: the same picture.
  ASSERT_EQ(View("--free --image-size 2000 --png '" + dir_ + "/free.png' '" + path + "'").code, 0);
  EXPECT_EQ(ReadBytes(dir_ + "/free.png"), ReadBytes(dir_ + "/look.png"));
}

// A floor under the camera, reaching behind it and past both sides: every
// row below the horizon is covered wall to wall, through the clipper, both
// vertex-lit and textured.
TEST_F(ViewerTest, FloorAcrossTheNearPlaneHasNoGaps) {
  RunTool("convert -size 64x64 xc:'#00c000' GIF87:'" + dir_ + "/Textures/grass.gif'");
  for (bool textured : {false, true}) {
    BrnScene* s = Brn_NewScene(0, 10);
    BrnObj* o = Brn_AddMesh(s, "Floor");
    BrnMaterialDesc m;
    m.smooth = !textured;
    if (textured) {
      m.texture = "grass.gif";
      m.projection = "Planar Image Map";
      m.axis = 2;
      m.size[0] = m.size[1] = m.size[2] = 100;
    }
    Brn_Grid(o, 0, -20, 300, 1000, 1000, 20, 20, Brn_AddMaterial(o, m));
    Brn_AddKey(o, BrnKeyDesc{});
    BrnCamera* cam = Brn_SetCamera(s, 0);
    Brn_AddCameraKey(cam, BrnKeyDesc{});
    std::string path = WriteScene(s, "floor.brn");
    ASSERT_EQ(View("--png '" + dir_ + "/floor.png' '" + path + "'").code, 0);
    int w, h;
    std::vector<uint32_t> px;
    ASSERT_TRUE(Png_ReadRGB(dir_ + "/floor.png", &w, &h, &px));
    int holes = 0, sky = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        uint32_t p = px[size_t(y) * 320 + size_t(x)];
        // The span routines leave a triangle's last row undrawn, and the
        // textured ones its last column too: clipped to the screen's last
        // row and column, those stay black.
        const bool lastColumn = textured && x == 319;
        if (y >= 126 && y < 239 && !lastColumn && p == 0) ++holes;
        if (y < 119 && p != 0) ++sky;
      }
    }
    EXPECT_EQ(holes, 0) << (textured ? "textured" : "lit");
    EXPECT_EQ(sky, 0) << (textured ? "textured" : "lit");
    if (textured) {
      EXPECT_EQ(px[238 * 320 + 160], 0x00c000u);
    }
  }
}

// A child hangs from a parent that moves across the view: it goes along.
TEST_F(ViewerTest, ChildFollowsItsParent) {
  RunTool("convert -size 64x64 xc:'#0000c0' GIF87:'" + dir_ + "/Textures/blue.gif'");
  BrnScene* s = Brn_NewScene(0, 10);
  auto quad = [&](const char* name, float half) {
    BrnObj* o = Brn_AddMesh(s, name);
    BrnMaterialDesc m;
    m.smooth = false;
    m.texture = "blue.gif";
    m.projection = "Planar Image Map";
    uint16_t mi = Brn_AddMaterial(o, m);
    uint16_t a = uint16_t(Brn_AddVertex(o, -half, -half, 0)), b = uint16_t(Brn_AddVertex(o, half, -half, 0));
    uint16_t c = uint16_t(Brn_AddVertex(o, half, half, 0)), d = uint16_t(Brn_AddVertex(o, -half, half, 0));
    Brn_AddPolygon(o, {a, d, c, b}, mi);
    return o;
  };
  BrnObj* parent = quad("Cart", 0.01f);  // too small to show
  BrnKeyDesc k;
  k.pos[0] = -60, k.pos[2] = 200;
  Brn_AddKey(parent, k);
  k.frame = 10, k.pos[0] = 60;
  Brn_AddKey(parent, k);
  BrnObj* child = quad("Rider", 10);
  BrnKeyDesc kc;
  kc.pos[1] = 30;
  Brn_AddKey(child, kc);
  Brn_SetParent(child, 1);
  BrnCamera* cam = Brn_SetCamera(s, 0);
  Brn_AddCameraKey(cam, BrnKeyDesc{});
  std::string path = WriteScene(s, "child.brn");
  for (float frame : {0.0f, 10.0f}) {
    char args[64];
    std::snprintf(args, sizeof args, "--frame %g --png ", double(frame));
    ASSERT_EQ(View(args + ("'" + dir_ + "/child.png' '" + path + "'")).code, 0);
    int w, h;
    std::vector<uint32_t> px;
    ASSERT_TRUE(Png_ReadRGB(dir_ + "/child.png", &w, &h, &px));
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (px[size_t(y) * 320 + size_t(x)]) sx += x, sy += y, ++n;
      }
    }
    ASSERT_GT(n, 100);
    // The child's centre: the parent's place plus (0, 30, 0).
    const float wx = frame == 0 ? -60.0f : 60.0f;
    EXPECT_NEAR(sx / n, 159.5 + 160 * wx / 200, 1.5) << frame;
    EXPECT_NEAR(sy / n, 119.5 - 120 * 30 / 200.0, 1.5) << frame;
  }
}
}  // namespace
