// Noise, flares and the grid texture mapper.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/ImgGenr/ImgGenr.h"
#include "tests/levels.h"

// frand1d(0) is pinned two ways: 1376312589 / 2^30 is about 1.2818, so 1 minus it gives the
// -0.2818 checked next. Noise1D(3.25) sits a quarter of the way from frand1d(3) to frand1d(4),
// which is plain linear interpolation between integer samples.
TEST(Noise, FrandAndNoise) {
  EXPECT_NEAR(frand1d(0), 1.0 - 1376312589.0 / 1073741824.0, 1e-6);
  EXPECT_NEAR(frand1d(0), -0.2818, 1e-4);
  // Every 7th integer from -1000 to 993, negatives included, is checked against the half-open
  // range (-1, 1].
  for (int n = -1000; n < 1000; n += 7) {
    float v = frand1d(n);
    EXPECT_GT(v, -1.0f);
    EXPECT_LE(v, 1.0f);
  }
  EXPECT_FLOAT_EQ(Noise1D(3.0f), frand1d(3));
  EXPECT_NEAR(Noise1D(3.25f), frand1d(3) + (frand1d(4) - frand1d(3)) * 0.25f, 1e-6);
  // NoiseTbl is read only after NoiseTblRdy reports it filled; entry 150 must hold Noise1D(1.5).
  Make_Noise();
  ASSERT_TRUE(NoiseTblRdy);
  EXPECT_FLOAT_EQ(NoiseTbl[150], Noise1D(1.5f));
}

namespace {
// The 0xAA fill shows which bytes the generator leaves alone. The flare is drawn in place over the
// 256 x 256, 4-byte buffer, and that buffer is returned.
std::vector<uint8_t> Flare(float r, float g, float b) {
  std::vector<uint8_t> px(256 * 256 * 4, 0xAA);
  Image img{256, 256, px.data(), 0};
  Generate_Flare_Image(&img, r, g, b);
  return px;
}
// Row-major address of pixel (x, y) in a 256-wide buffer of 4-byte pixels.
const uint8_t* At(const std::vector<uint8_t>& px, int x, int y) { return &px[(size_t(y) * 256 + size_t(x)) * 4]; }
}  // namespace

TEST(Flare, WhiteCentreGlowAndRays) {
  std::vector<uint8_t> f = Flare(0.25f, 0.5f, 1.0f);
  EXPECT_EQ(std::memcmp(At(f, 128, 128), "\xFF\xFF\xFF\x00", 4), 0);  // w = 4.4 at d = 0
  // Blue-tinted: the glow is bluer than it is red.
  const uint8_t* p = At(f, 128 + 40, 128);
  // Blue is tinted at 1.0 and red at 0.25, so byte 0 exceeding byte 2 means byte 0 carries blue.
  EXPECT_GT(p[0], p[2]);
  EXPECT_EQ(At(f, 200, 10)[3], 0xAA);  // the fourth byte is not written
  // Colourless rays only: tint 0 leaves grey, brightest near the centre.
  std::vector<uint8_t> rays = Flare(0, 0, 0);
  // Byte 0 is summed over 64 points on a ring of radius 20 and on one of radius 120, which stays
  // within 8 .. 248. Each near point must also be grey, with three equal bytes.
  double nearSum = 0, farSum = 0;
  for (int a = 0; a < 64; ++a) {
    double t = a * 2 * 3.14159265 / 64;
    const uint8_t* n = At(rays, 128 + int(20 * std::cos(t)), 128 + int(20 * std::sin(t)));
    const uint8_t* fa = At(rays, 128 + int(120 * std::cos(t)), 128 + int(120 * std::sin(t)));
    EXPECT_EQ(n[0], n[1]);
    EXPECT_EQ(n[1], n[2]);
    nearSum += n[0];
    farSum += fa[0];
  }
  EXPECT_GT(nearSum, 4 * farSum);
  // Beyond d = 40.2 (134 pixels out) a tinted flare has no glow: it equals
  // the colourless one there.
  std::vector<uint8_t> tinted = Flare(1, 1, 1);
  for (int x = 128 + 135; x < 256; ++x) EXPECT_EQ(std::memcmp(At(tinted, x, 20), At(rays, x, 20), 3), 0) << x;
}

namespace {
// A 256 x 256 texture whose texel (c, r) is r << 16 | c << 8 | 0x5A, fourth byte 0x77.
std::vector<uint32_t> CoordTexture() {
  // Each output pixel of a mapper then tells which texture row and column it sampled.
  std::vector<uint32_t> t(65536);
  for (uint32_t r = 0; r < 256; ++r) {
    for (uint32_t c = 0; c < 256; ++c) t[r * 256 + c] = 0x77000000u | r << 16 | c << 8 | 0x5A;
  }
  return t;
}

// Builds a row-major grid of pointsX x pointsY points. u and v come from the grid indices, and all
// three weights are w, which defaults to 0x8000.
std::vector<AGridPoint> Grid(int pointsX, int pointsY, int32_t (*u)(int, int), int32_t (*v)(int, int),
                             int32_t w = 0x8000) {
  std::vector<AGridPoint> g;
  for (int y = 0; y < pointsY; ++y) {
    for (int x = 0; x < pointsX; ++x) g.push_back(AGridPoint{u(x, y), v(x, y), w, w, w});
  }
  return g;
}
}  // namespace

// With u and v stepping 2048 per point, 33 points make 32 cells of 8 pixels across 256. Each pixel
// then steps 2048 / 8 = 256 units, exactly one texel, so the output equals the texture.
TEST(GridMapper, IdentityAndThe320Repeat) {
  std::vector<uint32_t> tex = CoordTexture();
  Image img{256, 256, reinterpret_cast<uint8_t*>(tex.data()), 0};
  auto g = Grid(33, 33, [](int x, int) { return 2048 * x; }, [](int, int y) { return 2048 * y; });
  std::vector<uint32_t> out(65536);
  Grid_Texture_Mapper(g.data(), &img, reinterpret_cast<uint8_t*>(out.data()));
  EXPECT_EQ(out, tex);
  // 41 x 31 points give 40 x 30 cells of 8 pixels, which is 320 x 240. u runs to 40 x 2048 =
  // 81920, past 65536, so columns 256..319 wrap to 0..63, hence x & 255.
  auto g2 = Grid(41, 31, [](int x, int) { return 2048 * x; }, [](int, int y) { return 2048 * y; });
  std::vector<uint32_t> out2(320 * 240);
  Grid_Texture_Mapper_320(g2.data(), &img, reinterpret_cast<uint8_t*>(out2.data()));
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(out2[size_t(y * 320 + x)], tex[size_t(y * 256 + (x & 255))]) << x << "," << y;
  }
}

TEST(GridMapper, WrapFlatCellsAndRounding) {
  std::vector<uint32_t> tex = CoordTexture();
  Image img{256, 256, reinterpret_cast<uint8_t*>(tex.data()), 0};
  std::vector<uint32_t> out(65536);
  struct Case {
    int32_t u, v;
    uint32_t col, row;
  } cases[] = {{65536 + 256, 0, 1, 0}, {-256, 0, 255, 0}, {0, 65536 + 512, 0, 2}, {0, -256, 0, 255}};
  for (const Case& c : cases) {
    // Equal points give each cell zero gradient, so every pixel reads the texel at (u, v). Units
    // are 1/256 texel and wrap modulo 65536: 65536 + 256 reads column 1, and -256 reads column
    // 255.
    std::vector<AGridPoint> g(33 * 33, AGridPoint{c.u, c.v, 0, 0, 0});  // every cell flat: one texel
    Grid_Texture_Mapper(g.data(), &img, reinterpret_cast<uint8_t*>(out.data()));
    for (uint32_t px : out) ASSERT_EQ(px, tex[c.row * 256 + c.col]);
  }
  // Row steps round toward minus infinity: a right edge 1/256 texel to the
  // left makes u fall by 1/256 per pixel; 1/256 to the right leaves it.
  std::vector<AGridPoint> g(33 * 33, AGridPoint{0x1000, 0, 0, 0, 0});
  // Only point 1, the first cell's top-right corner, moves. Pixel 0 reads u = 0x1000, column 0x10;
  // pixel 1 reads 0x0FFF, column 0x0F.
  g[1].U = 0x1000 - 1;
  Grid_Texture_Mapper(g.data(), &img, reinterpret_cast<uint8_t*>(out.data()));
  EXPECT_EQ((out[0] >> 8) & 0xFF, 0x10u);
  EXPECT_EQ((out[1] >> 8) & 0xFF, 0x0Fu);  // 0x1000 - 1 already reads column 0x0F
  g[1].U = 0x1000 + 1;
  Grid_Texture_Mapper(g.data(), &img, reinterpret_cast<uint8_t*>(out.data()));
  // With +1 the per-pixel step is 1/8 unit, which rounds down to 0, so all 8 pixels of the cell's
  // first row stay at column 0x10.
  for (int k = 0; k < 8; ++k) EXPECT_EQ((out[size_t(k)] >> 8) & 0xFF, 0x10u);
}

TEST(GridMapper, ShadingWeights) {
  std::vector<uint32_t> tex(65536);
  for (size_t i = 0; i < 65536; ++i) tex[i] = 0xEE000000u | uint32_t(200) << 16 | uint32_t(127) << 8 | 100u;
  Image img{256, 256, reinterpret_cast<uint8_t*>(tex.data()), 0};
  std::vector<uint32_t> out(320 * 240);
  struct Case {
    int32_t w;
    uint32_t want;
  } cases[] = {{0x8000, 0x00C87F64u},   // unchanged bytes, fourth byte 0
               {0x00FF, 0x00000000u},   // 0 ... 255: black
               {0xFFFF, 0x00FFFDC7u}};  // x 255/128: 200 -> 255, 127 -> 253, 100 -> 199
  // Each case sets one weight for all three channels over the whole 41 x 31 grid. Every 37th
  // output pixel is then checked.
  for (const Case& c : cases) {
    auto g = Grid(41, 31, [](int x, int) { return 2048 * x; }, [](int, int y) { return 2048 * y; }, c.w);
    Grid_Texture_Mapper_MMX(g.data(), &img, reinterpret_cast<uint8_t*>(out.data()));
    for (size_t i = 0; i < out.size(); i += 37) ASSERT_EQ(out[i], c.want) << std::hex << c.w;
  }
  // Per channel: red weighted by R, green by G, blue by B.
  auto g = Grid(41, 31, [](int, int) { return 0; }, [](int, int) { return 0; });
  // Here red is at 0x8000 (x1), green at 0x4000 (x1/2) and blue at 0. The expected bytes are
  // therefore 200, 127 x 64 >> 7 = 63, and 0.
  for (AGridPoint& p : g) p = AGridPoint{0, 0, 0x8000, 0x4000, 0x0000};
  Grid_Texture_Mapper_MMX(g.data(), &img, reinterpret_cast<uint8_t*>(out.data()));
  EXPECT_EQ(out[999], uint32_t(200) << 16 | uint32_t(127 * 64 >> 7) << 8 | 0u);
}

TEST(GridMapper, EveryLevelDrawsThePortableBytes) {
  std::vector<uint32_t> tex(65536);
  std::mt19937 rng(3);
  for (uint32_t& t : tex) t = rng();
  Image img{256, 256, reinterpret_cast<uint8_t*>(tex.data()), 0};
  for (int round = 0; round < 20; ++round) {
    // Each round draws fresh random points. The 320 x 256 x 4 buffer is large enough for both the
    // 256 x 256 and the 320 x 240 output.
    std::vector<AGridPoint> g(41 * 33);
    for (AGridPoint& p : g) {
      // Anything: wild values wrap, weights cross the 16-bit boundary.
      p = AGridPoint{int32_t(rng()), int32_t(rng()), int32_t(rng() >> (round % 17)), int32_t(rng() % 0x20000),
                     int32_t(rng())};
    }
    for (int variant = 0; variant < 3; ++variant) {
      SCOPED_TRACE(testing::Message() << "variant " << variant << " round " << round);
      ExpectSameBytesAtEveryLevel([&] {
        std::vector<uint8_t> out(320 * 256 * 4);
        if (variant == 0) Grid_Texture_Mapper(g.data(), &img, out.data());
        if (variant == 1) Grid_Texture_Mapper_320(g.data(), &img, out.data());
        if (variant == 2) Grid_Texture_Mapper_MMX(g.data(), &img, out.data());
        return out;
      });
      // Stops at the first failing variant so one fault does not flood the log.
      if (HasFailure()) return;
    }
  }
}
