// The fountain part and its effects: the jet's spawning and reuse, the spark
// filler at the page edges, frames without entries, the strike schedule,
// the segment clipper and the two line rasterizers, the vortex disc, and a
// scene short of pylon lights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "demo/fountain.h"
#include "engine/BRN/BRN.h"
#include "engine/CAMERAS/CAMERAS.h"
#include "engine/DPMI/DPMI.h"
#include "engine/Fillers/Fillers.h"
#include "engine/Frustrum/Frustrum.h"
#include "engine/ISR/ISR.h"
#include "engine/Render/Render.h"
#include "engine/VESA/VESA.h"
#include "platform/dos.h"
#include "tests/guest.h"

namespace {
int Flips = 0;
void CountFlip(VESA_Surface*) { ++Flips; }

_Camera_ Cam;

// A 320 x 240 x 32 page, a camera at the origin looking along +z with a
// 90-degree view, and flips counted instead of shown.
class Fountain : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshScreen();
    Flip = CountFlip;
    Screen->Flip = CountFlip;
    Flips = 0;
    for (auto& k : Keyboard) k = 0;
    std::memset(VPage, 0, size_t(PageSize));
    Cam = _Camera_{};
    Matrix_Identity(Cam.Rot);
    View = &Cam;
    FOVX = 160;
    FOVY = 120;
    dos_srand(1);
  }

  uint32_t Px(int x, int y) {
    uint32_t v;
    std::memcpy(&v, VPage + (size_t(y) * 320 + size_t(x)) * 4, 4);
    return v;
  }
  int NonZero() {
    int n = 0;
    for (int i = 0; i < 320 * 240; ++i) n += Px(i % 320, i / 320) != 0;
    return n;
  }
};

std::vector<Particle> Pcls(uint32_t n = Fnt_NumPcls) { return std::vector<Particle>(n); }

Vertex End(float sx, float sy, float z, float power = 2) {
  Vertex v{};
  v.SX = sx;
  v.SY = sy;
  v.TPos = Vector{sx * z, sy * z, z};
  v.RZ = 1 / z;
  v.LR = power;
  return v;
}

std::vector<std::pair<Vertex, Vertex>> Drawn;
void Record(Vertex* a, Vertex* b) { Drawn.push_back({*a, *b}); }
}  // namespace

// ---------------------------------------------------------------- jet

TEST_F(Fountain, FullJetSkipsSpawnsButCarriesTheFraction) {
  std::vector<Particle> p = Pcls();
  for (uint32_t i = 0; i < Fnt_JetCount; ++i) {
    p[i].Flags = Pcl_Alive | Pcl_Falling;
    p[i].V.Pos = Vector{float(i), 50, 0};
  }
  SwCarry = 0.75f;
  Fnt_MoveJet(p.data(), 0.02f);  // 0.6 + 0.75: one spawn due, no room
  EXPECT_NEAR(SwCarry, 0.35f, 1e-5);
  for (uint32_t i = 0; i < Fnt_JetCount; ++i) {
    ASSERT_EQ(p[i].Flags, Pcl_Alive | Pcl_Falling) << i;
    ASSERT_EQ(p[i].V.Pos.x, float(i)) << i;  // falling, no horizontal speed: nobody was respawned
  }
  Fnt_MoveJet(p.data(), 0.02f);  // 0.6 + 0.35 < 1: nothing due
  EXPECT_NEAR(SwCarry, 0.95f, 1e-5);
}

TEST_F(Fountain, JetParticleBelowGroundIsReusedTheSameFrame) {
  std::vector<Particle> p = Pcls();
  for (uint32_t i = 0; i < Fnt_JetCount; ++i) {
    p[i].Flags = Pcl_Alive | Pcl_Falling;
    p[i].V.Pos = Vector{0, 50, 100};
  }
  p[7].V.Pos.y = -0.5f;
  p[9].V.Pos.y = -2.0f;
  SwCarry = 0.5f;
  Fnt_MoveJet(p.data(), 1.0f / 60);  // 0.5 + 0.5: exactly one spawn
  // The lower index is reused: it rises from the source by its whole speed.
  EXPECT_EQ(p[7].Flags, Pcl_Alive);
  const float speed = Vector_Length(&p[7].Vel);
  EXPECT_GE(speed, 28.0f);
  EXPECT_LT(speed, 51.5f);
  EXPECT_NEAR(p[7].V.Pos.y, FntSrc.y + speed, 1e-3);
  EXPECT_LE(std::fabs(p[7].V.Pos.x - FntSrc.x), 1.0f);
  EXPECT_LE(std::fabs(p[7].V.Pos.z - FntSrc.z), 1.0f);
  EXPECT_EQ(p[7].V.LB, 127.5f);
  EXPECT_EQ(p[9].Flags, 0u);  // died, no second spawn this frame
  // Between 54 and 81 degrees above the horizon.
  const float pitch = std::asin(p[7].Vel.y / speed) * 180 / 3.14159265f;
  EXPECT_GE(pitch, 53.99f);
  EXPECT_LE(pitch, 81.01f);
}

TEST_F(Fountain, RisingJetTurnsBallisticAboveTheTop) {
  std::vector<Particle> p = Pcls();
  p[0].Flags = Pcl_Alive;
  p[0].Vel = Vector{3, 4, 0};  // speed 5
  p[0].V.Pos = Vector{0, 83.0f, 10};
  SwCarry = 0;
  Fnt_MoveJet(p.data(), 0.01f);
  EXPECT_EQ(p[0].Flags, Pcl_Alive);  // not yet above the top
  EXPECT_FLOAT_EQ(p[0].V.Pos.y, 88.0f);
  Fnt_MoveJet(p.data(), 0.01f);
  EXPECT_EQ(p[0].Flags, Pcl_Alive | Pcl_Falling);  // marked, and this frame still rises
  EXPECT_FLOAT_EQ(p[0].V.Pos.y, 93.0f);
  Fnt_MoveJet(p.data(), 0.5f);  // ballistic now: gravity, then the step
  EXPECT_FLOAT_EQ(p[0].Vel.y, 4 - 7.0f);
  EXPECT_FLOAT_EQ(p[0].V.Pos.y, 93.0f - 1.5f);
  EXPECT_FLOAT_EQ(p[0].V.Pos.x, 1.5f);
}

TEST_F(Fountain, EmitterSparksLeaveFromThreePoints120DegreesApart) {
  std::vector<Particle> p = Pcls();
  Fnt_MoveSparks(p.data(), 0, 0);  // T = 0: emitter 0 at (55, 55 * 0.3 + 35, 0)
  const Particle* block = &p[Fnt_SparkFirst];
  int at[3] = {0, 0, 0};
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(block[i].Flags, Pcl_Alive);
    ASSERT_NEAR(block[i].V.Pos.y, 55 * 0.3f + 35, 1e-4);
    float deg = std::atan2(block[i].V.Pos.z, block[i].V.Pos.x) * 180 / 3.14159265f;
    int k = std::lround(((deg < -1 ? deg + 360 : deg)) / 120);
    ASSERT_NEAR(std::hypot(block[i].V.Pos.x, block[i].V.Pos.z), 55, 1e-3);
    ++at[k % 3];
    EXPECT_NEAR(Vector_Length(&block[i].Vel), 4.5f, 1e-4);
  }
  EXPECT_EQ(at[0], 4);
  EXPECT_EQ(at[1], 4);
  EXPECT_EQ(at[2], 4);
  EXPECT_EQ(block[12].Flags, 0u);
  EXPECT_EQ(p[Fnt_SparkFirst + Fnt_SparkBlock].Flags, Pcl_Alive);      // emitter 1
  EXPECT_EQ(p[Fnt_SparkFirst + 3 * Fnt_SparkBlock].Flags, 0u);         // the spares stay dead
  // Sparks age by dt and die below zero life; the light fades with them.
  Fnt_MoveSparks(p.data(), 3.0f, 0);
  EXPECT_NEAR(block[0].V.LB, 255 * 0.5f * 0.3f, 1e-3);
  Fnt_MoveSparks(p.data(), 0.6f, 0);
  EXPECT_EQ(block[0].Flags, Pcl_Alive);  // respawned into the freed slot at once
  EXPECT_FLOAT_EQ(block[0].Life, 3.5f);
}

// ---------------------------------------------------------------- sparks

TEST_F(Fountain, SparkFillerStaysOffThePageEdges) {
  struct Case {
    float sx, sy;
    bool drawn;
  } cases[] = {{0.99f, 100, false}, {1, 100, true},      {318, 100, true},  {318.01f, 100, false},
               {100, 0.5f, false},  {100, 1, true},      {100, 238, true},  {100, 238.5f, false},
               {-5, -5, false},     {1000, 1000, false}, {318.9f, 238.9f, false}};
  for (const Case& c : cases) {
    std::memset(VPage, 0, size_t(PageSize));
    Vertex v{};
    v.SX = c.sx;
    v.SY = c.sy;
    v.LR = 10;
    v.LG = 20.9f;
    v.LB = 30;
    Particle_Rast(&v, &v, &v);
    EXPECT_EQ(NonZero(), c.drawn ? 5 : 0) << c.sx << "," << c.sy;
  }
  // The cross: light added to each neighbour, four times to the centre,
  // saturating per byte, the fourth byte left alone.
  std::memset(VPage, 0, size_t(PageSize));
  uint8_t* centre = VPage + (size_t(50) * 320 + 40) * 4;
  centre[0] = 250;
  centre[3] = 7;
  Vertex v{};
  v.SX = 40.7f;
  v.SY = 50.2f;
  v.LR = 10;
  v.LG = 20.9f;
  v.LB = 30;
  Particle_Rast(&v, &v, &v);
  EXPECT_EQ(Px(40, 50), 0x07000000u | 40u << 16 | 80u << 8 | 255u);
  for (auto [x, y] : {std::pair{39, 50}, {41, 50}, {40, 49}, {40, 51}}) EXPECT_EQ(Px(x, y), 10u << 16 | 20u << 8 | 30u);
}

// ---------------------------------------------------------------- frames

namespace {
SplineKey Key(float x, float y, float z) {
  SplineKey k{};
  k.Val = Quaternion{0, x, y, z};
  return k;
}
}  // namespace

// A scene of nothing but a camera (Euler angles) and the particle array:
// facing away from the emitters nothing enters the list.
TEST_F(Fountain, FrameWithoutEntriesIsNeitherLabelledNorShown) {
  static SplineKey pos, tgt, fov;
  pos = Key(0, 40, -1000);
  fov = Key(90, 0, 0);
  static _Camera_ cam;
  cam = _Camera_{};
  cam.Flags = 1;
  cam.PosTrack = KeyTrack{1, 0, &pos, 0};
  cam.TgtTrack = KeyTrack{1, 0, &tgt, 0};
  cam.FOVTrack = KeyTrack{1, 0, &fov, 0};
  static Scene sc;
  sc = Scene{};
  sc.Cameras = &cam;
  sc.EndFrame = 100;
  sc.FarZ = 5000;
  Initialize_Particles(&sc);
  FntSc = &sc;
  LightningFlag = 7;
  Timer = 10;
  Fountain_Begin();
  struct Case {
    float heading;  // radians
    bool shown;
  } cases[] = {{3.14159265f, false}, {0, true}};
  for (const Case& c : cases) {
    tgt = Key(c.heading, 0, 0);
    Flips = 0;
    std::strcpy(MSGStr, "untouched");
    Timer += 2;
    EXPECT_EQ(Fountain_Frame(Timer.load()), c.shown);
    EXPECT_EQ(Flips, c.shown ? 1 : 0);
    if (c.shown) {
      EXPECT_GT(CPcls, 0u);
      EXPECT_EQ(std::string(MSGStr), "Rendered 0 Polys,0 Omnis and " + std::to_string(CPcls) + " pcls.\n");
    } else {
      EXPECT_EQ(CAll, 0u);
      EXPECT_STREQ(MSGStr, "untouched");
    }
  }
  // The held light: a flash reserved every frame, never a bolt, and the
  // reservation cleared by the frame that consumed it.
  LightningFlag = 6;
  Timer = 3700;
  for (int frame = 0; frame < 3; ++frame) {
    Timer += 2;
    ASSERT_TRUE(Fountain_Frame(Timer.load()));
    EXPECT_EQ(LightningFlag, 6);
    EXPECT_EQ(Rsv_LState, 0);
    EXPECT_EQ(Rsv_LPow, -1);
    EXPECT_FLOAT_EQ(Ambient_Factor, 63.0f);
  }
  Free_DrawLists();
  // Escape ends the part without ending the program: it tidies up, takes its
  // length off the clock and returns.
  Keyboard[Key_Escape] = 1;
  Timer = 1234;
  EXPECT_EQ(RunGuest([] { Run_Fountain(); }), 0);
  EXPECT_EQ(Timer.load(), 1234 - FNTPartTime);
  Keyboard[Key_Escape] = 0;
  FntSc = nullptr;
}

TEST_F(Fountain, ParticleFillersAndMaterials) {
  Scene sc{};
  Initialize_Particles(&sc);
  ASSERT_EQ(sc.NumPcls, Fnt_NumPcls);
  for (uint32_t i : {0u, 1u, 499u}) {
    EXPECT_EQ(sc.Pcls[i].F.Filler, The_Seven_UP_HALFSIZE) << i;
    EXPECT_EQ(sc.Pcls[i].F.Mat, &PclT[i % 2]) << i;
    EXPECT_EQ(sc.Pcls[i].V.Pos.y, FntHead.y) << i;
  }
  for (uint32_t i : {500u, 1999u, 2000u, 2999u}) {
    EXPECT_EQ(sc.Pcls[i].F.Filler, Particle_Rast) << i;
    EXPECT_EQ(sc.Pcls[i].F.Mat, nullptr) << i;
    EXPECT_EQ(sc.Pcls[i].V.Pos.y, FntHead.y - 3) << i;
    EXPECT_EQ(sc.Pcls[i].F.A, &sc.Pcls[i].V) << i;
  }
  ASSERT_NE(PclT[1].Txtr->Data, nullptr);
  EXPECT_EQ(PclT[1].Txtr->BPP, 32u);
}

// Every vertex facing a light gets intensity / distance^2 of its colour, with
// no cosine; a light without range adds nothing; channels stop at 253.
TEST_F(Fountain, FountainLighting) {
  Vertex v[3]{};
  v[0].Pos = Vector{0, 0, 0};
  v[0].Normal = Vector{0, 1, 0};  // light 10 straight above
  v[1].Pos = Vector{10, 0, 0};
  v[1].Normal = Vector{0, 1, 0};  // at 45 degrees, distance^2 200: no cosine factor
  v[2].Pos = Vector{0, 0, 0};
  v[2].Normal = Vector{0, -1, 0};  // facing away
  _TriMesh_ mesh{};
  mesh.VNum = 3;
  mesh.Verts = v;
  Matrix_Identity(mesh.Rot);
  mesh.Pos = Vector{0, 0, 0};
  _Omni_ lights[2]{};
  lights[0].Pos = Vector{0, 10, 0};
  lights[0].R = 100;
  lights[0].G = 50;
  lights[0].B = 400;
  lights[0].Intensity = 100;
  lights[0].RangeSq = 1;
  lights[0].Next = &lights[1];
  lights[1] = lights[0];  // the same light without a range
  lights[1].RangeSq = 0;
  lights[1].Next = nullptr;
  Scene sc{};
  sc.TriMeshes = &mesh;
  sc.Omnies = lights;
  Ambient_Factor = 32;
  FntLighting(&sc);
  EXPECT_NEAR(v[0].LR, 32 + 100, 0.1f);
  EXPECT_NEAR(v[0].LG, 32 + 50, 0.1f);
  EXPECT_EQ(v[0].LB, 253.0f);
  EXPECT_NEAR(v[1].LR, 32 + 100 * 100 / 200.0f, 0.1f);
  EXPECT_EQ(v[2].LR, 32.0f);
  mesh.Flags = Obj_Unlit;  // left as it was
  v[2].LR = 7;
  FntLighting(&sc);
  EXPECT_EQ(v[2].LR, 7.0f);
}

// ---------------------------------------------------------------- lightning

TEST_F(Fountain, StrikeSchedule) {
  for (int i = 0; i < 6; ++i) Pylon[i] = Vector{float(100 * i), 200, -50};
  struct Case {
    int state;
    int32_t tick;
    int power;  // 0: nothing happens
  } cases[] = {{0, 500, 0},   {0, 501, 45},  {1, 1501, 50}, {2, 2201, 55}, {3, 2700, 0},
               {3, 2701, 60}, {4, 3201, 65}, {5, 3501, 70}, {7, 4000, 0}};
  for (const Case& c : cases) {
    LightningFlag = c.state;
    Rsv_LState = 0;
    Ambient_Factor = 32;
    dTime = 2;
    Timer = c.tick;
    Handle_Lightning(Timer.load());
    if (!c.power) {
      EXPECT_EQ(Rsv_LState, 0) << c.state;
      EXPECT_EQ(LightningFlag, c.state);
      continue;
    }
    EXPECT_EQ(LightningFlag, c.state + 1);
    EXPECT_EQ(Rsv_LState, 1);
    EXPECT_EQ(Rsv_LPow, c.power);
    const Vector& P = Pylon[c.state];
    EXPECT_FLOAT_EQ(Rsv_LSrc.y, P.y + 1000);
    EXPECT_LE(std::fabs(Rsv_LSrc.x - P.x), 75.0f);
    EXPECT_LE(std::fabs(Rsv_LSrc.z - P.z), 75.0f);
    EXPECT_EQ(Rsv_LTarg.x, P.x);
    EXPECT_EQ(Rsv_LTarg.y, 0.0f);
    EXPECT_EQ(Rsv_LTarg.z, P.z);
    EXPECT_EQ(Ambient_Factor, 255.0f);
  }
  // State 6: from 3600 a flash without a bolt every frame, over after 3900.
  struct Held {
    int32_t tick;
    int reserved, next;
  } held[] = {{3600, 0, 6}, {3601, 1, 6}, {3800, 1, 6}, {3900, 1, 6}, {3901, 1, 7}};
  for (const Held& h : held) {
    LightningFlag = 6;
    Rsv_LState = 0;
    Timer = h.tick;
    Handle_Lightning(Timer.load());
    EXPECT_EQ(Rsv_LState, h.reserved) << h.tick;
    EXPECT_EQ(LightningFlag, h.next) << h.tick;
    if (h.reserved) {
      EXPECT_EQ(Rsv_LPow, -1);
    }
  }
  // The flash decays towards the night's level.
  LightningFlag = 7;
  Ambient_Factor = 255;
  dTime = 10;
  Handle_Lightning(Timer.load());
  EXPECT_NEAR(Ambient_Factor, 223 * std::exp(-0.2f) + 32, 1e-3);
}

TEST_F(Fountain, SegmentClipper) {
  struct Case {
    const char* what;
    Vertex a, b;
    int calls;
    float ax, ay, bx, by;  // the ends handed on (ordered as the clipper orders them)
  } cases[] = {
      {"inside", End(10, 20, 5), End(100, 200, 7), 1, 10, 20, 100, 200},
      {"left cut", End(-10, 20, 5), End(30, 60, 5), 1, 0, 30, 30, 60},
      {"wholly left", End(-10, 20, 5), End(-1, 60, 5), 0, 0, 0, 0, 0},
      {"right cut", End(300, 20, 5), End(339, 20, 5), 1, 300, 20, 319, 20},
      {"top cut", End(10, -20, 5), End(10, 20, 5), 1, 10, 0, 10, 20},
      {"bottom cut", End(0, 200, 5), End(80, 280, 5), 1, 0, 200, 39, 239},
      {"wholly below", End(0, 240, 5), End(80, 280, 5), 0, 0, 0, 0, 0},
      {"behind", End(10, 20, 0.5f), End(10, 20, -3), 0, 0, 0, 0, 0},
  };
  for (Case& c : cases) {
    Drawn.clear();
    Bivex_Frustrum_Perspective(&c.a, &c.b, Record);
    ASSERT_EQ(int(Drawn.size()), c.calls) << c.what;
    if (!c.calls) continue;
    EXPECT_NEAR(Drawn[0].first.SX, c.ax, 1e-3) << c.what;
    EXPECT_NEAR(Drawn[0].first.SY, c.ay, 1e-3) << c.what;
    EXPECT_NEAR(Drawn[0].second.SX, c.bx, 1e-3) << c.what;
    EXPECT_NEAR(Drawn[0].second.SY, c.by, 1e-3) << c.what;
  }
  // Crossing z = 1: the visible end and the projection of the crossing.
  Vector pa{-0.5f, 1, 0}, pb{1, -1, 3};
  Vertex a, b;
  Fnt_SegmentEnd(&a, &pa, 4);
  Fnt_SegmentEnd(&b, &pb, 1);
  Drawn.clear();
  Bivex_Frustrum_Perspective(&a, &b, Record);
  ASSERT_EQ(Drawn.size(), 1u);
  // The crossing is a third of the way, at (0, 1/3, 1).
  EXPECT_NEAR(Drawn[0].first.SX, 160, 1e-3);
  EXPECT_NEAR(Drawn[0].first.SY, 80, 1e-3);
  EXPECT_NEAR(Drawn[0].first.LR, 3, 1e-4);
  EXPECT_NEAR(Drawn[0].second.SX, 160 + 160 / 3.0f, 1e-3);
  EXPECT_NEAR(Drawn[0].second.SY, 160, 1e-3);
}

TEST_F(Fountain, ClipperStopsOnNotANumber) {
  Vertex a = End(-10, 20, 5), b = End(30, 60, 5);
  a.SX = -INFINITY;  // the cut rate is -inf / -inf
  int code = RunGuest([&] { UFP1(&a, &b, Record); });
  EXPECT_EQ(code, 1);
  // A not-a-number end passes every comparison; the rasterizer draws nothing.
  Vertex n = End(10, 20, 5);
  n.SX = NAN;
  Vertex m = End(100, 120, 5);
  Lightning_Line(&n, &m);
  EXPECT_EQ(NonZero(), 0);
}

TEST_F(Fountain, OnePixelSegmentIsOneWhitePixel) {
  for (LineRoutine line : {Lightning_Line, Spark_Line}) {
    std::memset(VPage, 0, size_t(PageSize));
    Vertex a = End(10.2f, 20.4f, 5), b = End(9.6f, 19.5f, 5);
    line(&a, &b);
    EXPECT_EQ(NonZero(), 1);
    EXPECT_EQ(Px(10, 20), 0x00FFFFFFu);
  }
}

TEST_F(Fountain, DiagonalUsesTheMostlyVerticalRule) {
  // W = D = 10: every new pixel at (x, y) is white with the glow on its row
  // (f = g = 64 on an exact diagonal).
  Vertex a = End(10, 10, 5), b = End(20, 20, 5);
  Lightning_Line(&a, &b);
  EXPECT_EQ(Px(10, 10), 0x00FFFFFFu);
  EXPECT_EQ(Px(9, 10), 0u);  // the first pixel has no glow
  for (int k = 1; k <= 10; ++k) {
    int x = 10 + k, y = 10 + k;
    EXPECT_EQ(Px(x, y), 0x00FFFFFFu) << k;
    EXPECT_EQ(Px(x - 2, y), 32u << 16 | 4u << 8 | 2u) << k;
    EXPECT_EQ(Px(x - 1, y), 32u << 16 | 16u << 8 | 8u) << k;
    EXPECT_EQ(Px(x + 1, y), 32u << 16 | 16u << 8 | 8u) << k;
    EXPECT_EQ(Px(x + 2, y), 8u << 16 | 4u << 8 | 2u) << k;
  }
  EXPECT_EQ(NonZero(), 11 + 10 * 4);
  // Spark_Line on the same diagonal: the vertical rule's warm centre.
  std::memset(VPage, 0, size_t(PageSize));
  Spark_Line(&a, &b);
  EXPECT_EQ(Px(15, 15), 96u << 16 | 48u << 8 | 24u);
  EXPECT_EQ(Px(14, 15), 8u << 16 | 4u << 8 | 2u);
  // One step flatter (W > D): white pixels only.
  std::memset(VPage, 0, size_t(PageSize));
  Vertex c = End(20, 15, 5);
  Lightning_Line(&a, &c);
  EXPECT_EQ(NonZero(), 11);
}

TEST_F(Fountain, GlowAtThePageBorderStaysOnThePage) {
  // A vertical bolt along the left or right column: its glow reaches two
  // pixels to each side; the outside half is skipped, not wrapped onto the
  // neighbouring row's other end.
  struct Case {
    float x;
    int inside, other;
  } cases[] = {{0, 1, 318}, {319, 318, 0}};
  for (const Case& c : cases) {
    std::memset(VPage, 0, size_t(PageSize));
    Vertex a = End(c.x, 0, 5), b = End(c.x, 239, 5);
    Lightning_Line(&a, &b);
    EXPECT_EQ(Px(int(c.x), 100), 0x00FFFFFFu);
    EXPECT_NE(Px(c.inside, 100), 0u);
    for (int y = 0; y < 240; ++y) {
      ASSERT_EQ(Px(c.other, y), 0u) << c.x << " row " << y;
      ASSERT_EQ(Px(c.other + 1, y), 0u) << c.x << " row " << y;
    }
  }
  std::memset(VPage, 0, size_t(PageSize));
  Vertex a = End(0, 0, 5), b = End(319, 0, 5);
  Spark_Line(&a, &b);  // a horizontal spark on the top row
  EXPECT_NE(Px(100, 1), 0u);
}

TEST_F(Fountain, BoltOnAPylonAtTheOriginStillDraws) {
  // A scene with only three omni lights: one pylon found, the rest at the origin.
  static _Omni_ o[3];
  static SplineKey k[3];
  for (int i = 0; i < 3; ++i) {
    o[i] = _Omni_{};
    k[i] = Key(float(10 * i), 200, 30);
    o[i].PosTrack = KeyTrack{1, 0, &k[i], 0};
    o[i].Next = i < 2 ? &o[i + 1] : nullptr;
  }
  Scene sc{};
  sc.Omnies = &o[0];
  for (auto& p : Pylon) p = Vector{9, 9, 9};
  Fnt_FindPylons(&sc);
  EXPECT_EQ(Pylon[0].x, 20.0f);
  EXPECT_EQ(Pylon[0].y, 200.0f);
  for (int i = 1; i < 6; ++i) {
    EXPECT_EQ(Pylon[i].x, 0.0f);
    EXPECT_EQ(Pylon[i].y, 0.0f);
    EXPECT_EQ(Pylon[i].z, 0.0f);
  }
  // Struck anyway: a bolt from 1000 up to the origin, seen from the side.
  Cam.Pos = Vector{0, 500, -900};
  LightningFlag = 1;
  Timer = 1501;
  Handle_Lightning(Timer.load());
  ASSERT_EQ(Rsv_LState, 1);
  Lightning_Bolt(Rsv_LSrc, Rsv_LTarg, Rsv_LPow);
  EXPECT_GT(NonZero(), 100);
}

// ---------------------------------------------------------------- vortex

TEST_F(Fountain, VortexTexelsOutsideTheDiscAreZero) {
  std::vector<uint8_t> texels(65536 * 4);
  VorTexture.Data = texels.data();
  for (uint32_t i = 0; i < 65536; ++i) VorBuf[i] = 0x00FF8040u | (i & 0xFF);
  for (int32_t t : {4401, 4777}) {
    Timer = t;
    Vortex_Distort(Timer.load());
    const uint32_t* tx = reinterpret_cast<const uint32_t*>(texels.data());
    int inside = 0;
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        bool out = (x - 128) * (x - 128) + (y - 128) * (y - 128) > 16384;
        if (out) {
          ASSERT_EQ(tx[y * 256 + x], 0u) << x << "," << y;
        }
        inside += !out && tx[y * 256 + x] != 0;
      }
    }
    EXPECT_GT(inside, 50000);
    // On the circle itself the texel stays.
    EXPECT_NE(tx[0 * 256 + 128], 0u);
    EXPECT_NE(tx[128 * 256 + 0], 0u);
  }
  VorTexture.Data = nullptr;
  EXPECT_FLOAT_EQ(Fnt_VortexScale(4550), 0.5f);
  EXPECT_FLOAT_EQ(Fnt_VortexScale(4700), 1.0f);
  EXPECT_FLOAT_EQ(Fnt_VortexScale(4701), 1.0f);
}

// ---------------------------------------------------------------- the scene

namespace {
// A world point through the scene camera at the current frame; false when
// it is behind the camera.
bool Project(const Vector& p, float* sx, float* sy) {
  Vector d{p.x - View->Pos.x, p.y - View->Pos.y, p.z - View->Pos.z};
  const Matrix& M = View->Rot;
  Vector c{M[0][0] * d.x + M[0][1] * d.y + M[0][2] * d.z, M[1][0] * d.x + M[1][1] * d.y + M[1][2] * d.z,
           M[2][0] * d.x + M[2][1] * d.y + M[2][2] * d.z};
  if (c.z < 1) return false;
  *sx = FOVX * c.x / c.z + float(CntrX);
  *sy = float(CntrY) - FOVY * c.y / c.z;
  return true;
}

bool InPicture(const Vector& p) {
  float x, y;
  return Project(p, &x, &y) && x >= 0 && x < 320 && y >= 0 && y < 240;
}

// The share of the picture inside the vortex disc of radius r round
// Vortex_Center (in its own horizontal plane), sampled on a 64 x 48 grid.
float VortexShare(float r) {
  std::vector<std::pair<float, float>> ring;
  for (int i = 0; i < 96; ++i) {
    float a = 2 * 3.14159265f * float(i) / 96, x, y;
    if (!Project(Vector{Vortex_Center.x + r * std::cos(a), Vortex_Center.y, Vortex_Center.z + r * std::sin(a)}, &x, &y))
      return 0;
    ring.push_back({x, y});
  }
  int inside = 0;
  for (int gy = 0; gy < 48; ++gy) {
    for (int gx = 0; gx < 64; ++gx) {
      float px = (float(gx) + 0.5f) * 5, py = (float(gy) + 0.5f) * 5;
      bool in = false;
      for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        auto [xi, yi] = ring[i];
        auto [xj, yj] = ring[j];
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
      }
      inside += in;
    }
  }
  return float(inside) / (64 * 48);
}

// How steeply the ray through picture point (sx, sy) climbs (world y of the
// ray whose depth along the view is 1): below zero it looks down.
float RayRise(float sx, float sy) {
  const Matrix& M = View->Rot;
  return M[0][1] * (sx - float(CntrX)) / FOVX + M[1][1] * (float(CntrY) - sy) / FOVY + M[2][1];
}
}  // namespace

// The shipped scene's camera: at each strike the struck pylon stands in the
// picture from its foot to its top, with the sky above it where the bolt
// comes down; the growing vortex covers a third of the picture at two thirds
// of its size and half of it at its full size. Between the jet and the
// vortex's first frame the camera looks down on the basin with no sky in
// the picture, while the shots either side look up into it: the cuts into
// and out of that look read as new pictures.
TEST(FountainScene, CameraFramesTheStrikesAndTheVortex) {
  std::string dir = FreshScreen();
  std::string cmd = "cp -r '" + DataDir() + "/Scenes' '" + DataDir() + "/Textures' '" + dir + "/'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Scene* sc = static_cast<Scene*>(std::calloc(1, sizeof(Scene)));
  ASSERT_EQ(RunGuest([&] { LoadBRN(sc, "Scenes\\Fountain.BRN"); }), 0);
  Fnt_FindPylons(sc);
  View = sc->Cameras;
  ASSERT_NE(View, nullptr);
  auto at = [&](int32_t t) {
    CurFrame = (sc->EndFrame - sc->StartFrame) * float(t) / float(FNTPartTime) + sc->StartFrame;
    Animate_Objects(sc);
  };
  for (int i = 0; i < Show::Strikes; ++i) {
    at(Show::StrikeAt[i] + 1);
    const Vector& top = Pylon[i];
    EXPECT_TRUE(InPicture(top)) << "pylon " << i;
    EXPECT_TRUE(InPicture(Vector{top.x, 5, top.z})) << "pylon " << i;
    EXPECT_TRUE(InPicture(Vector{top.x, top.y + 60, top.z})) << "pylon " << i;
  }
  // In time order from here on: the tracks' key cache only moves forward.
  const int32_t down = Show::VortexFrom - Show::TicksPerBar;
  at(down - 1);
  EXPECT_GT(RayRise(160, 120), 0);
  for (int32_t t = down; t < Show::VortexFrom; t += 20) {
    at(t);
    for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {319, 239}}) {
      EXPECT_LT(RayRise(float(x), float(y)), 0) << t << " corner " << x << "," << y;
    }
  }
  at(Show::VortexFrom);
  EXPECT_GT(RayRise(160, 120), 0);
  const int32_t third = Show::VortexFrom + (Show::VortexFull - Show::VortexFrom) * 2 / 3;
  struct Case {
    int32_t t;
    float least;
  } cases[] = {{third, 1 / 3.0f}, {Show::VortexFull + 100, 0.5f}, {Show::FountainLength - 2, 0.5f}};
  for (const Case& c : cases) {
    at(c.t);
    EXPECT_GE(VortexShare(150 * Fnt_VortexScale(c.t)), c.least) << c.t;
  }
  View = nullptr;
  MatLib = nullptr;
  DPMI_Core = nullptr;
  DPMI_Main = nullptr;
}
