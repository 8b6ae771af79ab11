// The city part: the ripple's tables, index ranges and loop; the part's
// length and frames; the mirrored pass; a scene without water and the
// normal end. (The shipped scene, and Escape in a whole run: show_e2e_test.)
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/city.h"
#include "engine/BRN/BRN_Author.h"
#include "engine/CAMERAS/CAMERAS.h"
#include "engine/Frustrum/Frustrum.h"
#include "engine/ISR/ISR.h"
#include "engine/Render/Orbit.h"
#include "engine/Render/Render.h"
#include "engine/VESA/VESA.h"
#include "platform/console.h"
#include "tests/guest.h"
#include "tests/parts.h"

namespace {
// The page geometry the ripple reads (no video unit needed).
void PageOf(int32_t x, int32_t y) {
  XRes = x;
  YRes = y;
  PageSize = x * y * 4;
  VESA_BPSL = x * 4;
}

// ---------------------------------------------------------------- tables

TEST(CityRipple, TableValues) {
  FreshMachine();
  PageOf(320, 240);
  Init_Distort();
  // trunc(sin(i * 0.01) * 1.5) and trunc(cos(i * 0.01) * 3).
  struct Case {
    int32_t i;
    int s, c;
  } cases[] = {
      {0, 0, 3},      {50, 0, 2},     {100, 1, 1},   {157, 1, 0},     {200, 1, -1},  {314, 0, -2},
      {471, -1, 0},   {-100, -1, 1},  {-314, 0, -2}, {-876, 0, -2},    {2321, -1, -1}, {2130, 0, -2},
      {628, 0, 2},  // cos(6.28) * 3 is just below 3
  };
  for (const Case& k : cases) {
    EXPECT_EQ(SOTbl[k.i], k.s) << k.i;
    EXPECT_EQ(COTbl[k.i], k.c) << k.i;
  }
  EXPECT_EQ(SOTbl[-1080], 1);  // the sine table reaches further down
  // At 320 x 240 the tables have the layout the part was made with.
  EXPECT_EQ(SOTbl - STbl, 5 * 320);
  EXPECT_EQ(COTbl - CTbl, 3 * 320);
  int32_t lo, hi;
  City_STableRange(320, 240, &lo, &hi);
  EXPECT_EQ(lo, -5 * 320);
  EXPECT_EQ(hi, 10 * 320);
  City_CTableRange(320, 240, &lo, &hi);
  EXPECT_EQ(lo, -3 * 320);
  EXPECT_EQ(hi, 10 * 320);
  Free_Distort();
}

TEST(CityRipple, IndexRangesAt320x240) {
  FreshMachine();
  PageOf(320, 240);
  Init_Distort();
  int32_t sLo = INT32_MAX, sHi = INT32_MIN, cLo = INT32_MAX, cHi = INT32_MIN, srcLo = INT32_MAX, srcHi = INT32_MIN;
  for (int32_t t : {0, 1, 2, 418, 419, 837, 4000}) EXPECT_LT(City_DistortPhase(t), 628) << t;
  EXPECT_EQ(City_DistortPhase(419), 0);  // (419 * 3) >> 1 = 628
  for (int32_t phase = 0; phase < 628; ++phase) {
    int32_t s = 0;
    for (int32_t j = -120; j <= 118; ++j) {
      for (int32_t k = -160; k < 160; ++k, ++s) {
        int32_t ci = City_CIndex(k, j, phase), si = City_SIndex(k, j, phase);
        cLo = std::min(cLo, ci);
        cHi = std::max(cHi, ci);
        sLo = std::min(sLo, si);
        sHi = std::max(sHi, si);
        int32_t src = s + COTbl[ci] - (k >> 3) + (SOTbl[si] - (j >> 3)) * 320;
        srcLo = std::min(srcLo, src);
        srcHi = std::max(srcHi, src);
      }
    }
  }
  EXPECT_EQ(sLo, -1080);
  EXPECT_EQ(sHi, 2321);
  EXPECT_EQ(cLo, -876);
  EXPECT_EQ(cHi, 2130);
  EXPECT_GE(srcLo, 0);
  EXPECT_LT(srcHi, 320 * 240);
  Free_Distort();
}

// The written loop, pixel by pixel, against the part's.
TEST(CityRipple, MatchesTheWrittenLoop) {
  FreshMachine();
  PageOf(320, 240);
  Init_Distort();
  std::vector<uint32_t> page(320 * 240), copy;
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint32_t(i * 2654435761u);
  VPage = reinterpret_cast<uint8_t*>(page.data());
  for (int32_t t : {1, 333, 3999}) {
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint32_t(i * 2654435761u);
    copy = page;
    Timer = t;
    Run_Distort(Timer.load());
    int32_t phase = ((t * 3) >> 1) % 628, s = 0;
    size_t at = 0;
    for (int32_t j = -120; j <= 118; ++j) {
      for (int32_t k = -160; k <= 159; ++k, ++s, ++at) {
        int32_t dx = COTbl[2 * (2 * k + phase - j)] - (k >> 3);
        int32_t dy = SOTbl[2 * phase + 3 * k + 5 * j] - (j >> 3);
        ASSERT_EQ(page[at], copy[size_t(s + dx + dy * 320)]) << t << " " << k << " " << j;
      }
    }
    for (size_t x = 0; x < 320; ++x) ASSERT_EQ(page[239 * 320 + x], copy[239 * 320 + x]);  // the last row
  }
  VPage = nullptr;
  Timer = 0;
  Free_Distort();
}

// Pages the part never meets: no read outside the copy or the tables (the
// sanitizer build checks every access), a uniform page stays uniform.
TEST(CityRipple, AnyPageSizeStaysInside) {
  FreshMachine();
  struct Size {
    int32_t x, y;
  } sizes[] = {{1, 1}, {2, 2}, {7, 5}, {16, 2}, {2, 64}, {63, 47}, {64, 48}, {65, 49}, {640, 480}, {320, 200}};
  for (const Size& z : sizes) {
    PageOf(z.x, z.y);
    Init_Distort();
    std::vector<uint32_t> page(size_t(z.x) * size_t(z.y), 0x00336699u);
    VPage = reinterpret_cast<uint8_t*>(page.data());
    for (int32_t t : {0, 200, 417}) {
      Timer = t;
      Run_Distort(Timer.load());
    }
    for (uint32_t p : page) ASSERT_EQ(p, 0x00336699u) << z.x << "x" << z.y;
    Free_Distort();
  }
  VPage = nullptr;
  Timer = 0;
}

// ---------------------------------------------------------------- timing

TEST(CityTiming, PartTimeAndFrames) {
  struct Case {
    float start, end;
    int32_t ticks;
  } cases[] = {
      {0, 1000, 4000},  // the shipped scene: 40 s
      {3, 1003, 4000}, {0, 1, 4}, {10, 10.1f, 0}, {0, 0.5f, 2}, {5, 5, 0}, {0, 4294967295.0f, INT32_MAX},
  };
  for (const Case& c : cases) {
    int32_t n = City_PartTime(c.start, c.end);
    EXPECT_EQ(n, c.ticks) << c.start << " .. " << c.end;
    // Every tick the loop can show gives a frame inside the range, short of
    // the last one.
    int32_t last = std::min(n, 100000);
    for (int32_t t = 1; t < last; ++t) {
      float f = City_CurFrame(c.start, c.end, t, n);
      ASSERT_LT(f, c.end) << t;
      ASSERT_GE(f, c.start) << t;
    }
  }
  EXPECT_FLOAT_EQ(City_CurFrame(0, 1000, 3999, 4000), 999.75f);
  EXPECT_FLOAT_EQ(City_CurFrame(0, 1000, 1, 4000), 0.25f);
}

// ---------------------------------------------------------------- frames
// Hand-made records: a mesh, its face, a camera.
struct Rig {
  Material twoSided{}, oneSided{};
  Vertex v[3]{};
  Face f{};
  _TriMesh_ m{};
  void Build(const Vector (&p)[3], bool both, Vector pos) {
    for (int i = 0; i < 3; ++i) v[i].Pos = p[i];
    twoSided.Flags = Mat_TwoSided;
    f = Face{};
    f.A = &v[0];
    f.B = &v[1];
    f.C = &v[2];
    f.Mat = both ? &twoSided : &oneSided;
    // The engine's face normal (A - B) x (C - A) and plane constant.
    Vector ab{p[0].x - p[1].x, p[0].y - p[1].y, p[0].z - p[1].z}, ca{p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
    Cross_Product(&ab, &ca, &f.N);
    Vector_Norm(&f.N);
    f.D = -Dot_Product(&p[0], &f.N);
    m = _TriMesh_{};
    m.VNum = 3;
    m.FNum = 1;
    m.Verts = v;
    m.Faces = &f;
    Matrix_Identity(m.Rot);
    m.Pos = pos;
    m.BSphere_Center = Vector{(p[0].x + p[1].x + p[2].x) / 3, (p[0].y + p[1].y + p[2].y) / 3,
                              (p[0].z + p[1].z + p[2].z) / 3};
    for (const Vector& q : p) {
      Vector d{q.x - m.BSphere_Center.x, q.y - m.BSphere_Center.y, q.z - m.BSphere_Center.z};
      m.BSphere_Rad2 = std::max(m.BSphere_Rad2, Vector_SelfDot(&d));
    }
    m.Flags = Obj_Shown;
  }
};

// A mesh standing on the water (its plane y = 0 is the water's): the mirrored
// pass puts its vertices where the normal pass puts the same mesh modelled
// upside down, the true reflection; the water itself is never in the list;
// a face is kept or dropped as the viewer sees the real mesh.
TEST_F(CityParts, MirrorOfAMeshStandingOnTheWater) {
  _Camera_ cam{};
  Vector eye{5, 30, -40}, at{0, 0, 120};
  Kick_Camera(&eye, &at, 0, cam.Rot);
  cam.Pos = eye;
  View = &cam;
  FOVX = 160;
  FOVY = 120;
  Face* list[8];
  Face* scratch[8];
  FList = list;
  SList = scratch;

  Rig tower, image, water, hidden;
  tower.Build({{-10, 0, 0}, {10, 0, 0}, {0, 25, 5}}, true, {3, 0, 100});
  image.Build({{-10, 0, 0}, {10, 0, 0}, {0, -25, 5}}, true, {3, 0, 100});
  water.Build({{-500, 0, -500}, {500, 0, -500}, {0, 0, 500}}, true, {0, 0, 0});
  hidden.Build({{-10, 0, 0}, {10, 0, 0}, {0, 25, 5}}, true, {3, 0, 100});
  hidden.m.Flags = 0;  // hidden by the part: not in the mirror either
  tower.m.Next = &water.m;
  water.m.Next = &hidden.m;
  Scene sc{};
  sc.TriMeshes = &tower.m;
  sc.FarZ = 2500;
  _Object_ waterNode{};
  waterNode.Type = Obj_TypeMesh;
  waterNode.Data = &water.m;
  RflObj = &waterNode;

  Reflected_Transform(&sc);
  EXPECT_EQ(CAll, 1u);
  EXPECT_EQ(FList[0], &tower.f);
  EXPECT_TRUE(water.m.Flags & Obj_Culled);
  EXPECT_TRUE(hidden.m.Flags & Obj_Culled);
  Vector mirrored[3];
  for (int i = 0; i < 3; ++i) mirrored[i] = tower.v[i].TPos;

  Scene ref{};
  ref.TriMeshes = &image.m;
  ref.FarZ = 2500;
  Transform_Objects(&ref);
  ASSERT_EQ(CAll, 1u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(mirrored[i].x, image.v[i].TPos.x, 1e-2f) << i;
    EXPECT_NEAR(mirrored[i].y, image.v[i].TPos.y, 1e-2f) << i;
    EXPECT_NEAR(mirrored[i].z, image.v[i].TPos.z, 1e-3f) << i;
  }
  // The apex lies below the horizon line of its base: a reflection.
  EXPECT_GT(tower.v[2].SY, tower.v[0].SY);

  // A one-sided roof facing up, seen from above: its mirror image faces away
  // from the viewer, but the pass asks the real roof, which faces the viewer.
  Rig roof;
  roof.Build({{-10, 20, 0}, {10, 20, 0}, {0, 20, 10}}, false, {0, 0, 100});
  ASSERT_GT(roof.f.N.y, 0.9f);
  sc.TriMeshes = &roof.m;
  roof.m.Next = nullptr;
  Reflected_Transform(&sc);
  EXPECT_EQ(CPolys, 1u);
  // Turned over, the roof faces down, away from the viewer, and is dropped.
  roof.Build({{-10, 20, 0}, {0, 20, 10}, {10, 20, 0}}, false, {0, 0, 100});
  ASSERT_LT(roof.f.N.y, -0.9f);
  Reflected_Transform(&sc);
  EXPECT_EQ(CPolys, 0u);
  FList = SList = nullptr;
}

// A city scene of the author's own without water: one warning at load, then
// it plays without the mirror, and ends normally.
TEST_F(CityParts, ASceneWithoutWaterPlaysWithAWarning) {
  BrnScene* s = Brn_NewScene(0, 40);
  BrnObj* o = Brn_AddMesh(s, "box.lwo");
  BrnMaterialDesc m;
  Brn_Box(o, 0, 10, 60, 20, 20, 20, Brn_AddMaterial(o, m));
  Brn_AddKey(o, BrnKeyDesc{});
  BrnCamera* c = Brn_SetCamera(s, 0);
  Brn_AddCameraKey(c, BrnKeyDesc{});
  mkdir((dir_ + "/Scenes").c_str(), 0755);
  WriteBytes(dir_ + "/Scenes/CITY.BRN", Write_BRN(s));
  for (BrnObj* ob = s->Objects; ob; ob = ob->Next)
    for (uint32_t i = 0; i < ob->NumMats; ++i) std::free(ob->Mats[i].Name);
  Delete_Scene(s);

  Console_KeepTranscript(true);
  ASSERT_EQ(RunGuest([] { Initialize_City(); }), 0);
  std::string out = Console_TakeTranscript();
  Console_KeepTranscript(false);
  EXPECT_EQ(out, "Warning! No \"water.lwo\" in the city scene: playing it without the reflection.\n");
  EXPECT_EQ(CTPartTime, 160);

  City_Setup();
  EXPECT_EQ(RflObj, nullptr);
  for (int32_t t = 1; t < CTPartTime; t += 13) EXPECT_TRUE(City_Frame(t)) << t;
  EXPECT_EQ(CAll, CPolys);  // the box's faces that face the camera
  EXPECT_GT(CAll, 0u);
  Free_DrawLists();

  // The whole part at its end: Timer is reduced by the length, the lists
  // are gone, the program goes on.
  Timer = CTPartTime + 5;
  EXPECT_EQ(RunGuest([] { Run_City(); }), 0);
  EXPECT_EQ(Timer.load(), 5);
  EXPECT_EQ(FList, nullptr);
  EXPECT_EQ(SList, nullptr);
}

}  // namespace
