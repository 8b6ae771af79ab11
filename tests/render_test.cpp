// Preprocessing, animation, transform, lighting, sort and dispatch, cameras;
// bad scenes (the scene viewer's pictures: render_e2e_test).
#include <gtest/gtest.h>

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
#include "tests/brn_shapes.h"
#include "tests/engine_state.h"
#include "tests/guest.h"
#include "tests/screen.h"

namespace {
// ---------------------------------------------------------------- fixtures
// A mesh built in code: vertices, triangles and one material.
struct TestMesh {
  // Owns the vertices. Each face holds raw pointers into this vector and m.Verts points at its
  // data, so it must not be resized once MakeMesh has filled it.
  std::vector<Vertex> v;
  std::vector<Face> f;
  // A single material shared by every face of the mesh; tests set its Flags (Mat_Gouraud,
  // Mat_TwoSided) after the mesh is built.
  Material mat{};
  // The engine-facing mesh, which borrows v, f and mat. TestMesh lives on the heap behind a
  // unique_ptr, so these addresses stay fixed for as long as the test keeps it.
  _TriMesh_ m{};
};

// Builds the mesh and runs the engine's precomputation in order: face normals, vertex normals,
// normal products, bounding sphere. Tests that place a mesh by hand often overwrite the sphere
// afterwards.
std::unique_ptr<TestMesh> MakeMesh(const std::vector<Vector>& pts, const std::vector<std::array<int, 3>>& tris) {
  auto t = std::make_unique<TestMesh>();
  t->v.resize(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) t->v[i].Pos = pts[i];
  t->f.resize(tris.size());
  for (size_t i = 0; i < tris.size(); ++i) {
    // Indices are not checked, so each one must be below pts.size(). v is sized before any address
    // is taken, so these pointers stay valid.
    t->f[i].A = &t->v[size_t(tris[i][0])];
    t->f[i].B = &t->v[size_t(tris[i][1])];
    t->f[i].C = &t->v[size_t(tris[i][2])];
    t->f[i].Mat = &t->mat;
  }
  t->m.VNum = uint32_t(pts.size());
  t->m.FNum = uint32_t(tris.size());
  t->m.Verts = t->v.data();
  t->m.Faces = t->f.data();
  // Obj_Shown is the only flag. Pos stays zero from the value-initialised m, and the identity Rot
  // makes mesh coordinates world coordinates until a test moves the mesh.
  t->m.Flags = Obj_Shown;
  Matrix_Identity(t->m.Rot);
  // Face normals come first. NormalsOfDegenerateFacesAndUnusedVertices checks that each vertex
  // normal then carries only the normals of the proper faces touching it.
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
    // Triangles sit 2 apart and are 1 wide, so they never overlap. For example, n = 2 and x0 = 0
    // gives spans 0..1 and 2..3 at depth z.
    float x = x0 + float(i) * 2;
    int b = int(pts.size());
    pts.push_back({x, 0, z});
    pts.push_back({x + 1, 0, z});
    pts.push_back({x, 1, z});
    // The winding is the one the face test keeps for a camera looking along +z;
    // DrawListOrderAndCounters expects every strip triangle to be kept.
    tris.push_back({b, b + 1, b + 2});
  }
  return MakeMesh(pts, tris);
}

// Resets all engine globals and builds a fresh screen. It then points View at a camera at the
// origin with identity rotation and a 90 degree FOV, so FOVX is 160 and FOVY is 120. The face
// lists get 256 slots each.
class RenderTest : public testing::Test {
 protected:
  void SetUp() override {
    MachineConfig cfg;
    // memory_ is read here, so a subclass must set it before calling RenderTest::SetUp, as
    // LowMemoryTest does.
    cfg.memoryBytes = memory_;
    ResetEngineState();
    dir_ = FreshScreen(cfg);
    Init_Identities();
    cam_ = _Camera_{};
    Matrix_Identity(cam_.Rot);
    cam_.FOV = 90;
    CalcPersp(&cam_);
    View = &cam_;
    FOVX = cam_.PerspX;
    FOVY = cam_.PerspY;
    // FarZ of 25000 is the far limit the cases below depend on: a sphere at 26000 is culled, and a
    // flare at 25000 is not drawn.
    sc_ = Scene{};
    sc_.FarZ = 25000;
    // Every test must put fewer than 256 entries in the draw list; the largest here,
    // DrawListOrderAndCounters, uses 38.
    lists_.assign(256, nullptr);
    scratch_.assign(256, nullptr);
    FList = lists_.data();
    SList = scratch_.data();
  }
  // Resetting again keeps globals such as MatLib, View and FList, which point into this fixture,
  // from reaching the next test.
  void TearDown() override { ResetEngineState(); }
  std::string dir_;
  uint64_t memory_ = 64u << 20;
  _Camera_ cam_;
  Scene sc_;
  std::vector<Face*> lists_, scratch_;
};

// Checks only the 3×3 rotation part.
bool Finite(const Matrix m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite(m[r][c])) return false;
  return true;
}

// ---------------------------------------------------------------- preprocessing
TEST_F(RenderTest, LightsOfOneColourShareOneFlare) {
  _Omni_ o[3]{};
  // Lights 0 and 2 share a colour and light 1 differs, so two flare materials are expected for
  // three lights.
  const float rgb[3][3] = {{255, 0, 0}, {0, 255, 0}, {255, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    o[i].R = rgb[i][0], o[i].G = rgb[i][1], o[i].B = rgb[i][2];
    if (i) o[i - 1].Next = &o[i];
  }
  sc_.Omnies = &o[0];
  // RunGuest returns the guest's exit code; 0 means Init_Flares finished without ending the
  // program.
  ASSERT_EQ(RunGuest([&] { Init_Flares(&sc_); }), 0);
  ASSERT_NE(o[0].F.Mat, nullptr);
  EXPECT_NE(o[0].F.Mat, o[1].F.Mat);
  EXPECT_EQ(o[2].F.Mat, o[0].F.Mat);
  int made = 0;
  // Walks MatLib to count the materials made; each one must record the scene it was made for.
  for (Material* m = MatLib; m; m = m->Next, ++made) EXPECT_EQ(m->Scene, &sc_);
  EXPECT_EQ(made, 2);
  ASSERT_NE(o[0].F.Mat->Txtr, nullptr);
  EXPECT_NE(o[0].F.Mat->Txtr->Data, nullptr);
}

class LowMemoryTest : public RenderTest {
 protected:
  void SetUp() override {
    // 1 MiB is passed to FreshScreen by the base SetUp, which is too little for a flare texture.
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
  // The failed flare leaves no material behind in MatLib.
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
  // D makes N·P + D zero for any point P on the face's plane.
  EXPECT_FLOAT_EQ(t->f[0].D, -Dot_Product(&t->v[0].Pos, &t->f[0].N));
  // The centroid sphere: centre (13/6, 8/6, 7/6), farthest vertex (7, 7, 7).
  EXPECT_NEAR(t->m.BSphere_Center.x, 13.0f / 6, 1e-5f);
  Vector d{7 - 13.0f / 6, 7 - 8.0f / 6, 7 - 7.0f / 6};
  // BSphere_Rad2 is the squared distance from the centroid to the farthest vertex, (7, 7, 7), so
  // it is compared against that squared length.
  EXPECT_NEAR(t->m.BSphere_Rad2, Vector_SelfDot(&d), 1e-3f);
}

TEST_F(RenderTest, LightingFlagFollowsGouraudMaterials) {
  auto t = FacingStrip(2, 0, 10);
  Compute_Lighting_Flag(&t->m);
  // The default material has no flags, so the mesh is marked unlit; a Gouraud material clears the
  // mark.
  EXPECT_TRUE(t->m.Flags & Obj_Unlit);
  auto u = FacingStrip(2, 0, 10);
  u->mat.Flags = Mat_Gouraud;
  Compute_Lighting_Flag(&u->m);
  EXPECT_FALSE(u->m.Flags & Obj_Unlit);
}

// The 8-bit texture is 65536 bytes, one aligned block. The shared texture must be moved only once
// with its texels intact, and the 32-bit one is left where it was.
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
  // A step of 997 samples points spread across the whole block.
  for (int i = 0; i < 65536; i += 997) ASSERT_EQ(small.Data[i], uint8_t(i * 7)) << i;
  EXPECT_EQ(deep.Data, deepData);
  // The deep texture was not moved, so the test still owns its buffer and frees it.
  std::free(deepData);
}

// ---------------------------------------------------------------- scene files
class SceneFileTest : public RenderTest {
 protected:
  // Writes the image as a scene file and loads it as a part would.
  int Load(BrnScene* s, Scene* sc, bool preprocess, std::string* out = nullptr) {
    // Writes the file into the screen's directory under the name LoadBRN is then given, and
    // captures the transcript so the error text can be checked.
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

TEST_F(SceneFileTest, BadScenesEndWithMessage) {
  struct Case {
    const char* what;
    std::function<void(BrnScene*)> build;
    const char* message;
  };
  // Brn_SetParent takes a 1-based object index. In the cycle case, A→C, B→A and C→B. In the third,
  // Leaf→Mid→Self→Self, and the message must name Leaf, where the chain starts.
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
    // Every object gets at least one key, so the only fault each case has is the one it builds.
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
  // With scale 2 and pivot (1, 0, 0), the position becomes key position minus scale times pivot: x
  // = 1 − 2·1 = −1.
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
  // Parent index 2 is "Parent", so the child's x is 10 + 1 = 11.
  Brn_SetParent(c, 2);
  BrnLgt* l = Brn_AddOmni(s, "Lamp", 255, 255, 255);
  BrnKeyDesc kl;
  kl.pos[1] = 5;
  Brn_AddLightKey(l, kl);
  Brn_SetLightParent(l, 3);
  StillCamera(s);
  Scene sc{};
  ASSERT_EQ(Load(s, &sc, false), 0);
  // Animate_Objects takes the projection from View, so View must point at the loaded camera first.
  View = sc.Cameras;
  CurFrame = 0;
  Animate_Objects(&sc);
  _TriMesh_* scaled = sc.TriMeshes;
  // TriMeshes keeps file order: Scaled, Parent, Child.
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
      // Pairs (r, r+1 mod 3) cover all three pairs of rows, so unit length plus zero dot products
      // means an orthonormal matrix.
      Vector a{M[r][0], M[r][1], M[r][2]}, b{M[(r + 1) % 3][0], M[(r + 1) % 3][1], M[(r + 1) % 3][2]};
      EXPECT_NEAR(Vector_SelfDot(&a), 1, 1e-5f);
      EXPECT_NEAR(Dot_Product(&a, &b), 0, 1e-5f);
    }
    if (T.y != 0) {
      // Looking straight up or down, row 2 still points at the target.
      EXPECT_NEAR(M[2][1], T.y > 0 ? 1 : -1, 1e-6f);
    }
  }
}

TEST_F(RenderTest, CalcPerspNinetyDegrees) {
  _Camera_ c{};
  c.FOV = 90;
  CalcPersp(&c);
  // With a 90 degree FOV the factors are 160 and 120, half of a 320×240 screen.
  EXPECT_NEAR(c.PerspX, 160, 1e-3f);
  EXPECT_NEAR(c.PerspY, 120, 1e-3f);
}

class FreeCameraTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    Init_FreeCamera();
    // Zero velocity and turn, with dTime 0, means Dynamic_Camera applies key changes without
    // moving or damping between them.
    FV = FT = Vector{0, 0, 0};
    Vel_Speed = 0.08f;
    dTime = 0;
    // Rows unlike the unit axes make a key that uses the wrong row of Rot show up in FV.
    Euler_Angles(FC.Rot, 0.3f, 0.5f, 0.7f);  // rows unlike the unit axes
  }
};

TEST_F(FreeCameraTest, EveryKey) {
  struct Case {
    int scan;
    // A positive row means the key adds sign·Vel_Speed times that row of Rot to FV. A turn key
    // instead adds ±0.004 to one component of FT.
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
    // Reset for each case so every key is measured alone.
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
  // Position moves by the undamped FV times dTime: x = 1·2 = 2, and z = −100 + 3·2 = −94, starting
  // from Init_FreeCamera's z of −100.
  EXPECT_NEAR(FC.Pos.x, 2, 1e-5f);
  EXPECT_NEAR(FC.Pos.z, -100 + 6, 1e-4f);
  // Damping comes after the move: FV scales by exp(−0.02·dTime) and FT by exp(−0.05·dTime). With
  // dTime 2 that is exp(−0.04) and exp(−0.1).
  EXPECT_NEAR(FV.y, 2 * std::exp(-0.04f), 1e-6f);
  EXPECT_NEAR(FT.x, 0.1f * std::exp(-0.1f), 1e-7f);
  Matrix want;
  Matrix_Copy(want, before);
  // The turn applied is FT times dTime, 0.2 about the first axis, using the undamped FT.
  Matrix_Rotation(want, 0.2f, 0, 0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(FC.Rot[r][c], want[r][c], 1e-6f);
  // A turn of squared length exactly 1e-6 is too small to apply.
  // No float squares to exactly 1e-6: find a pair whose squares add up to it.
  Vector exact{};
  // Walks x upward one float at a time from 0.0009. For each x it tries y = sqrt(1e−6 − x²) and
  // the next two floats above it, stopping at the first exact pair.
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
  // The threshold is strict: a squared turn length equal to 1e−6 leaves the matrix unchanged bit
  // for bit.
  EXPECT_EQ(std::memcmp(before, FC.Rot, sizeof before), 0);
}

TEST_F(RenderTest, FreeCameraViewRefreshesProjectionOnly) {
  Init_FreeCamera();
  FC.FOV = 90;
  View = &FC;
  FOVX = FOVY = 0;
  Scene empty{};
  // An empty scene still refreshes FOVX from View, but FC's position stays exactly where
  // Init_FreeCamera put it.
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
    // The sphere is recentred on the mesh position with radius r. With the camera at the origin
    // and unturned, world space is camera space.
    t->m.BSphere_Center = Vector{0, 0, 0};
    t->m.BSphere_Rad2 = c.r * c.r;
    sc_.TriMeshes = &t->m;
    Transform_Objects(&sc_);
    EXPECT_EQ(bool(t->m.Flags & Obj_Culled), c.culled) << c.centre.x << "," << c.centre.y << "," << c.centre.z;
    if (!c.culled) {
      // 0x18 means wholly inside, so the mesh is accepted without further tests. 0x08 means it
      // crosses a side plane. 0 means it reaches through the near plane, so each vertex is tested.
      EXPECT_EQ(t->m.Flags & 0x18, c.cls) << c.centre.x << "," << c.centre.y << "," << c.centre.z;
    }
    if (c.culled) {
      // A culled mesh adds nothing to the draw list.
      EXPECT_EQ(CAll, 0u);
    }
  }
}

TEST_F(RenderTest, NearPlaneIsZOne) {
  // A mesh at z = 5 whose sphere (radius 10) reaches behind the camera.
  const float zs[] = {1.0f, 0.5f, -3.0f, 2.0f, 1.0001f};
  std::vector<Vector> pts;
  // Mesh-space z is shifted by −5, so with Pos.z = 5 each camera-space z equals zs[i] exactly; the
  // first is exactly 1.0.
  for (float z : zs) pts.push_back({0.5f, 0, z - 5});
  auto t = MakeMesh(pts, {});
  t->m.Pos = Vector{0, 0, 5};
  t->m.BSphere_Center = Vector{0, 0, 0};
  t->m.BSphere_Rad2 = 100;
  // −7 is a sentinel; it survives only on vertices the transform does not project.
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
      // With x = 0.5 the projection is FOVX·0.5/z + CntrEX. For z = 2 that gives 40 + CntrEX.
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
  // A flare needs 1 < z < 25000. A particle needs z ≥ 1 and has no far limit, so it is drawn at
  // 30000.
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
      // A particle's TPos is already in camera space; an omni's Pos is transformed first.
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
      // SortZ is 100000 − z.
      EXPECT_EQ(FList[0]->SortZ, 100000.0f - c.z);
    }
    if (c.drawn && !c.particle) {
      EXPECT_FLOAT_EQ(o.V.SX, 2 * FOVX / c.z + CntrEX);
      // Screen y grows downward, so a positive world y is subtracted from CntrEY.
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
    // A radius of 400 at z = 500 crosses the side planes, so each face is tested. At this depth
    // the 90 degree view reaches x = ±500, so 600 is off the right.
    t->m.BSphere_Rad2 = 400 * 400;
    sc_.TriMeshes = &t->m;
    Transform_Objects(&sc_);
    ASSERT_EQ(t->m.Flags & 0x18, 0x08);
    EXPECT_EQ(CPolys, c.kept ? 1u : 0u) << c.corners[1].x << " " << c.twoSided;
    if (c.kept) {
      // All corners sit at z 500, so the key is 100000 − 500.
      EXPECT_EQ(t->f[0].SortZ, 100000.0f - 500.0f);
    }
  }
}

TEST_F(RenderTest, DrawListOrderAndCounters) {
  auto m1 = FacingStrip(10, -20, 50);
  auto m2 = FacingStrip(20, -20, 80);
  // Meshes link through Next and are walked in list order.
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
    // Particle 2 has Flags 0 and is skipped: 10 + 20 faces, 3 omnies and 5 particles make CAll 38.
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
  // Draw list order is the faces of each mesh in turn, then omnies, then live particles in array
  // order.
  EXPECT_EQ(std::vector<Face*>(FList, FList + CAll), want);
}

// A box of half size 100 round (0, 0, 500), made with its corners scaled
// by `grow` and the mesh's matrix shrinking them back: a scaled mesh must
// keep the faces and take the light its world shape does.
TEST_F(RenderTest, ScaledMeshesKeepAndLightTheirWorldFaces) {
  struct Case {
    const char* what;
    Vector grow;
  } cases[] = {{"unscaled", {1, 1, 1}}, {"uniform", {4, 4, 4}}, {"small units", {100, 100, 100}},
               {"non-uniform", {2, 4, 0.5f}}};
  // With no ambient, LR comes only from the light at (0, 0, 100), which faces the box's near side
  // at world z 400.
  Ambient_Factor = 0;
  Diffusive_Factor = 1500;
  _Omni_ light{};
  light.R = 255;
  light.Intensity = 50;
  light.RangeSq = 1;
  light.Pos = Vector{0, 0, 100};
  std::vector<size_t> keptFirst;
  float litFirst = 0;
  for (const Case& c : cases) {
    std::vector<Vector> pts;
    for (int i = 0; i < 8; ++i) {
      pts.push_back({(i & 1 ? 100 : -100) * c.grow.x, (i & 2 ? 100 : -100) * c.grow.y, (i & 4 ? 100 : -100) * c.grow.z});
    }
    // Two triangles a side, wound the way the face test keeps the side
    // towards the camera at the origin.
    auto t = MakeMesh(pts, {{0, 1, 2}, {1, 3, 2}, {4, 6, 5}, {5, 6, 7}, {0, 4, 1}, {1, 4, 5},
                            {2, 3, 6}, {3, 7, 6}, {0, 2, 4}, {2, 6, 4}, {1, 5, 3}, {3, 5, 7}});
    t->m.Pos = Vector{0, 0, 500};
    // The diagonal 1/grow undoes the corner scaling, so every case has the same world box. For
    // grow (2, 4, 0.5), x = −200 maps back to −100.
    t->m.Rot[0][0] = 1 / c.grow.x;
    t->m.Rot[1][1] = 1 / c.grow.y;
    t->m.Rot[2][2] = 1 / c.grow.z;
    sc_.TriMeshes = &t->m;
    sc_.Omnies = &light;
    Transform_Objects(&sc_);
    std::vector<size_t> kept;
    // Subtracting f.data() from a FList entry gives the face's index in the mesh.
    for (uint32_t i = 0; i < CPolys; ++i) kept.push_back(size_t(FList[i] - t->f.data()));
    std::sort(kept.begin(), kept.end());
    Lighting(&sc_);
    // Vertex 0 is (−100, −100, −100)·grow in mesh space, a corner of the near side.
    const float lit = t->v[0].LR;  // a corner of the side facing the light
    if (keptFirst.empty()) {
      keptFirst = kept;
      litFirst = lit;
      EXPECT_EQ(kept, (std::vector<size_t>{0, 1})) << "only the near side shows";
      EXPECT_GT(lit, 1);
    } else {
      EXPECT_EQ(kept, keptFirst) << c.what;
      // Light is compared only where grow.x equals grow.z; the non-uniform case checks just the
      // kept faces.
      if (c.grow.x == c.grow.z) {
        EXPECT_NEAR(lit, litFirst, litFirst * 1e-3f) << c.what;
      }
    }
  }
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
  // At 10 units LR is clamped to 253. Facing away, a RangeSq of 0, a RangeSq larger than the
  // squared distance (40000 against 10000), or no light leave the ambient 16. Culled and unlit
  // meshes keep the 77 written beforehand.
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
  // Every lit vertex gets at least this ambient; the light has green 0, so LG is exactly 16.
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
  // Keys rise as unsigned bits: 0, 3, 3, 5, 5, 5, 99999.5, then −1 and −2, whose set sign bits
  // make them largest. Equal keys keep their input order.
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
    // k runs to 299, and 299·397 = 118703, so every k from 252 up gives a negative key. The random
    // run also covers the sign bit.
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
// Reads DoFace at call time, so the record names the face Render was drawing.
void RecordFill(Vertex* a, Vertex* b, Vertex* c) { g_calls.push_back({DoFace, {a, b, c}}); }
// A setup that does nothing, given to faces the test expects never to be clipped.
void NoSetup() {}

// A corner inside the first 12 entries of F_VB came from the clipper's buffer, not from the face's
// own vertices.
bool Scratch(const Vertex* v) { return v >= F_VB && v < F_VB + 12; }

TEST_F(RenderTest, RenderSendsFlaggedFacesToTheClipper) {
  // Three faces at z = 10: inside, crossing the left edge, inside again;
  // then one without a filler.
  Vertex v[9]{};
  const float sx[9] = {100, 150, 120, -40, 60, 50, 200, 250, 220};
  const float sy[9] = {80, 20, 50, 100, 90, 140, 30, 60, 10};
  for (int i = 0; i < 9; ++i) {
    v[i].SX = sx[i], v[i].SY = sy[i];
    // RZ 0.1 is 1/z at depth 10, and TPos is the screen position times 10 to match.
    v[i].RZ = 0.1f;
    v[i].TPos = Vector{sx[i] * 10, sy[i] * 10, 10};
    // Only v[3] lies left of the screen, so face 1 alone carries Vtx_Left.
    v[i].Flags = sx[i] < 0 ? Vtx_Left : 0;
  }
  Face f[3]{};
  for (int i = 0; i < 3; ++i) {
    f[i].A = &v[3 * i], f[i].B = &v[3 * i + 1], f[i].C = &v[3 * i + 2];
    // U1 = 10·i gives the last face U 20, so its corner's UZ should be 20·0.1 = 2.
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
  // CAll tells Render how many FList entries to draw.
  CAll = 4;
  g_calls.clear();
  Render();
  // At least three calls, since the clipper may split face 1 into several.
  ASSERT_GE(g_calls.size(), 3u);
  EXPECT_EQ(g_calls.front().face, &f[0]);
  EXPECT_EQ(g_calls.back().face, &f[2]);
  for (const FillCall& c : g_calls) {
    // Each call's corners come sorted by SY from top to bottom.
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

}  // namespace
