// The intro: its integer phase ramp and fade weights, the plane and credit
// grid points, the cross-fade. (Whole headless runs of the program:
// show_e2e_test.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "demo/glat.h"
#include "engine/Render/Orbit.h"
#include "tests/guest.h"
#include "tests/levels.h"

TEST(Intro, PhaseRampAtTheEdges) {
  struct Case {
    int32_t t;
    int phase;
    float s;
  } cases[] = {{0, 1, 0},        {1, 1, 2},        {1100, 1, 1309},  // 2750000 / 2100
               {1101, 2, 2},     {2300, 2, 1363},  // 3000000 / 2200
               {2301, 3, 2},     {3499, 3, 1363}};  // 2997500 / 2199
  for (const Case& c : cases) {
    int phase = 0;
    EXPECT_EQ(Glato_PhaseRamp(c.t, &phase), c.s) << c.t;
    EXPECT_EQ(phase, c.phase) << c.t;
  }
}

TEST(Intro, CrossFadeWeights) {
  EXPECT_EQ(Glato_FadeWeight(3200), -1);  // no fade yet
  EXPECT_EQ(Glato_FadeWeight(3201), 0);   // 256 / 300 truncated
  EXPECT_EQ(Glato_FadeWeight(3350), 128);
  EXPECT_EQ(Glato_FadeWeight(3499), 255);
}

TEST(Intro, CrossFadeBytes) {
  FreshMachine();
  // 3 x 32 + 16 + 4 bytes: the 32-byte loop (AVX2), the 16-byte loop (SSE2)
  // and the byte tail all run, at every level the machine has.
  PageSize = 116;
  std::vector<uint8_t> a(116), b(116), out(116);
  for (int i = 0; i < 116; ++i) {
    a[size_t(i)] = uint8_t(200 + i % 50);
    b[size_t(i)] = uint8_t(i * 37);
  }
  for (Cpu_Level level : LevelsHere()) {
    SCOPED_TRACE(Cpu_LevelName(level));
    LevelLimit limit(level);
    for (uint32_t k : {0u, 1u, 64u, 255u, 256u}) {
      Cross_Fade(a.data(), b.data(), out.data(), k);
      for (size_t i = 0; i < 116; ++i) ASSERT_EQ(out[i], uint8_t((a[i] * (256 - k) + b[i] * k) >> 8)) << k << " " << i;
    }
    std::vector<uint8_t> same = a;
    Cross_Fade(same.data(), b.data(), same.data(), 64);  // out may be a
    for (size_t i : {size_t(10), size_t(100), size_t(115)}) EXPECT_EQ(same[i], uint8_t((a[i] * 192 + b[i] * 64) >> 8));
  }
  PageSize = 0;
}

TEST(Intro, HorizonRayReusesX2) {
  Matrix flat;  // every ray level with the planes: D.y is exactly 0
  Matrix_Form(flat, 1, 0, 0, 0, 0, 0, 0, 0, 1);
  Vector O{0, 0, 0};
  float X1 = 7, X2 = -3;
  AGridPoint p = Glato_PlanePoint(flat, &O, 200, 50, 0, &X1, &X2);
  EXPECT_EQ(X1, 0);
  EXPECT_EQ(X2, -3);  // kept from the previous point
  // X2 < X1: the point is O + D * X2 with D = (40, 0, 256) normalised.
  float n = std::sqrt(40.0f * 40 + 256.0f * 256), Px = -3 * 40 / n, Pz = -3 * 256 / n;
  EXPECT_EQ(p.U, int32_t((std::cos(Pz) * 0.5f + Px) * 0.5f * 65536));
  EXPECT_EQ(p.V, int32_t((std::sin(Px) * 0.5f + Pz) * 0.5f * 65536));
  X2 = 5;
  p = Glato_PlanePoint(flat, &O, 200, 50, 0, &X1, &X2);  // X2 >= X1 = 0: the point is O itself
  EXPECT_EQ(p.U, int32_t((std::cos(0.0f) * 0.5f + 0) * 0.5f * 65536));
  EXPECT_EQ(p.R, 255 * 254);  // at distance 0: full brightness
  // An ordinary ray: the planes at y = +1 and y = -1.
  Matrix id;
  Matrix_Identity(id);
  Glato_PlanePoint(id, &O, 160, 228, 0, &X1, &X2);  // D = (0, 128, 256) / |.|
  float len = std::sqrt(128.0f * 128 + 256.0f * 256);
  EXPECT_NEAR(X1, len / 128, 1e-4);
  EXPECT_NEAR(X2, -len / 128, 1e-4);
}

TEST(Intro, CreditCoordinatesAreHeldAtTheEdge) {
  AGridPoint p;
  // The first turn maps (u, v) to (u S + v C, u C - v S): with S 0 and C 1,
  // (u, 0) becomes (0, u); the swirl by 0 then swaps the pair back.
  Glato_CreditPoint(&p, 1e6f, 0, 0, 1, 1, 0);  // far beyond the texture
  EXPECT_EQ(p.U, 65535);
  EXPECT_EQ(p.V, 32767);
  Glato_CreditPoint(&p, -1e6f, 0, 0, 1, 1, 0);
  EXPECT_EQ(p.U, 0);
  Glato_CreditPoint(&p, 0, 0, 0, 1, 1, 0);  // the centre
  EXPECT_EQ(p.U, 32767);
  EXPECT_EQ(p.V, 32767);
  Glato_CreditPoint(&p, 100, 0, 0, 1, 10, 0);  // scale 10
  EXPECT_EQ(p.U, 32767 + 1000);
  EXPECT_EQ(p.V, 32767);
}

// The grids filled in bulk hold what the point functions give, point by
// point in grid order, bit for bit: the intro's frames depend on it. Angles,
// origins and frame counts as the show reaches them and beyond; the swirl's
// zoom follows s only below 700 (Code) and 400 (Gfx) and is kept after.
// In the default rounding, where every spelling of a sum gives the same bits;
// the show rounds upward, and there the capture's frames are the check.
TEST(Intro, FilledGridsEqualThePointByPointOnes) {
  struct Case {
    float s, rx, ry, rz;
    Vector origin;
    int32_t frames;
  } cases[] = {{0, 0, 0, 0, {0, 0, 0}, 0},
               {399, -1.2f, 0.7f, 0.4f, {5, -0.5f, -40}, 4000},
               {655, 2.5f, 2.5f, 0, {0, 0, 2.5f}, 250},
               {1250, 7.5f, 7.5f, 0, {0, 0, 7.5f}, 750},
               {2083, 16.5f, 16.5f, 0, {0, 0.3f, 16.5f}, 1650}};
  GlatoState g{};
  for (AGridPoint** grid : {&g.G0, &g.G1, &g.G2, &g.G3}) *grid = new AGridPoint[41 * 31];
  std::vector<AGridPoint> want(41 * 31 * 4);
  float codeRS = 0, gfxRS = 0;
  for (const Case& c : cases) {
    Frames = c.frames;
    Glato_SetAngles(c.rx, c.ry, c.rz);
    Glato_FillGrids(&g, c.s, &c.origin);
    Matrix M;
    Euler_Angles(M, c.rx, c.ry, c.rz);
    if (c.s < 700) codeRS = c.s * 0.0005f * 0.5f;
    if (c.s < 400) gfxRS = c.s * 0.00001f;
    const float cR = c.s * 0.0005f * 0.1f, gR = -c.s * 0.000001f * 0.05f;
    float X1 = 0, X2 = 0;
    for (int y = 0, j = 0; y <= 240; y += 8) {
      for (int x = 0; x <= 320; x += 8, ++j) {
        want[size_t(j)] = Glato_PlanePoint(M, &c.origin, x, y, c.s * 0.1f / 28.65f, &X1, &X2);
        float dx = float(x - 160), dy = float(y - 120), rho = std::sqrt(dx * dx + dy * dy);
        float su = dx * 204.8f, sv = dy * 327.68f, pc = rho / 200 + c.s / 100, pg = rho / 120 - c.s / 100;
        Glato_CreditPoint(&want[size_t(1271 + j)], su * (-5 * codeRS), sv * (-5 * codeRS), std::sin(cR), std::cos(cR),
                          1, pc);
        Glato_CreditPoint(&want[size_t(2542 + j)], su * (20 * gfxRS), sv * (20 * gfxRS), std::sin(gR), std::cos(gR), 10,
                          pg);
        Glato_CreditPoint(&want[size_t(3813 + j)], su * (-5 * codeRS), sv * (-5 * codeRS), std::sin(cR), std::cos(cR),
                          1, -pc);
      }
    }
    const AGridPoint* got[] = {g.G0, g.G1, g.G2, g.G3};
    for (int l = 0; l < 4; ++l) {
      for (int j = 0; j < 1271; ++j) {
        const AGridPoint &a = got[l][j], &b = want[size_t(l * 1271 + j)];
        ASSERT_TRUE(a.U == b.U && a.V == b.V && a.R == b.R && a.G == b.G && a.B == b.B)
            << "s " << c.s << " layer " << l << " point " << j << ": " << a.U << "," << a.V << "," << a.R << " vs "
            << b.U << "," << b.V << "," << b.R;
      }
    }
  }
  for (AGridPoint* grid : {g.G0, g.G1, g.G2, g.G3}) delete[] grid;
  Frames = 0;
  Glato_SetAngles(0, 0, 0);
}
