// The flat, Gouraud and textured fillers.
#include "engine/Fillers/Fillers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/VESA/VESA.h"
#include "tests/levels.h"

namespace {
// A drawing surface made current the way VESA_Surface2Global would, with
// guard bytes before and after the page that no filler may touch.
class Page {
 public:
  static constexpr size_t kGuard = 4096;
  static constexpr uint8_t kGuardByte = 0xA5;

  Page(int xres, int yres, int bpp) : bytes_(size_t(xres) * yres * size_t((bpp + 1) / 8)) {
    mem_ = static_cast<uint8_t*>(std::aligned_alloc(64, bytes_ + 2 * kGuard));
    std::memset(mem_, kGuardByte, bytes_ + 2 * kGuard);
    std::memset(mem_ + kGuard, 0, bytes_);
    yoffs_.resize(size_t(yres));
    for (int y = 0; y < yres; ++y) yoffs_[size_t(y)] = y * xres;
    XRes = xres, YRes = yres, XRes_1 = xres - 1, YRes_1 = yres - 1;
    BPP = bpp, CPP = (bpp + 1) / 8, VESA_BPSL = xres * CPP, PageSize = int32_t(bytes_);
    VPage = mem_ + kGuard;
    YOffs = yoffs_.data();
  }
  ~Page() {
    std::free(mem_);
    VPage = nullptr;
    YOffs = nullptr;
  }
  uint8_t* Data() const { return mem_ + kGuard; }
  uint32_t Px(int x, int y) const {
    uint32_t p;
    std::memcpy(&p, Data() + (size_t(y) * size_t(XRes) + size_t(x)) * 4, 4);
    return p;
  }
  void Fill(uint32_t p) {
    for (size_t i = 0; i < bytes_; i += 4) std::memcpy(Data() + i, &p, 4);
  }
  std::vector<uint8_t> Copy() const { return {Data(), Data() + bytes_}; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (mem_[i] != kGuardByte || mem_[kGuard + bytes_ + i] != kGuardByte) return false;
    }
    return true;
  }

 private:
  size_t bytes_;
  uint8_t* mem_;
  std::vector<int32_t> yoffs_;
};

Vertex Vtx(float sx, float sy, float light = 0, float u = 0, float v = 0, float rz = 1) {
  Vertex p{};
  p.SX = sx, p.SY = sy;
  p.LR = p.LG = p.LB = light;
  p.RZ = rz, p.UZ = u * rz, p.VZ = v * rz;
  return p;
}

// A face over three vertices with a material and, if given, its texture.
struct Scene1 {
  Vertex v[3];
  Texture tex{};
  Material mat{};
  Face face{};
  Scene1(Vertex a, Vertex b, Vertex c, uint8_t* texels = nullptr) : v{a, b, c} {
    tex.Data = texels;
    tex.BPP = 32;
    mat.Txtr = texels ? &tex : nullptr;
    face.A = &v[0], face.B = &v[1], face.C = &v[2];
    face.Mat = &mat;
    DoFace = &face;
  }
  ~Scene1() { DoFace = nullptr; }
  void Draw(FillerRoutine f) { f(&v[0], &v[1], &v[2]); }
};

// Texel (u, v) = blue u, green v, red u ^ v, each with its lowest bit clear
// where the 32-bit routines need that (u and v themselves are recovered from
// the blue and green bytes as long as they are read from an unhalved pixel).
std::vector<uint8_t> CoordTexture32() {
  std::vector<uint8_t> t(65536 * 4);
  for (int v = 0; v < 256; ++v)
    for (int u = 0; u < 256; ++u) {
      uint8_t* p = &t[size_t(v * 256 + u) * 4];
      p[0] = uint8_t(u), p[1] = uint8_t(v), p[2] = uint8_t((u ^ v) & 0xFE), p[3] = 0;
    }
  return t;
}
std::vector<uint8_t> EvenTexture32() {
  std::vector<uint8_t> t = CoordTexture32();
  for (auto& b : t) b &= 0xFE;
  return t;
}

SpanCorner Rec(int x, int y, std::initializer_list<float> a) {
  SpanCorner c{};
  c.x = x, c.y = y;
  std::copy(a.begin(), a.end(), c.a);
  return c;
}

// The columns of row y whose pixel differs from `bg`: first and last, or -1.
std::pair<int, int> RowExtent(const Page& p, int y, uint32_t bg) {
  int first = -1, last = -1;
  for (int x = 0; x < XRes; ++x) {
    if (p.Px(x, y) != bg) {
      if (first < 0) first = x;
      last = x;
    }
  }
  return {first, last};
}
}  // namespace

// ---------------------------------------------------------------- flat

TEST(Flat, FillByteIsPointThirtyTwoOfTheRedSumOfTheFacesOwnCorners) {
  Page page(320, 240, 32);
  Scene1 s(Vtx(100, 100, 253), Vtx(90, 110, 253), Vtx(110, 120, 253));
  s.v[0].LG = s.v[0].LB = 0;  // only red counts
  s.Draw(Flat_Poly_ManyBits);
  EXPECT_EQ(page.Px(100, 110), 0xF2F2F2F2u);  // 759 x 0.32 = 242.88
  // A clipped piece keeps its face's colour.
  Vertex piece[3] = {Vtx(10, 10, 0), Vtx(10, 20, 0), Vtx(20, 20, 0)};
  Flat_Poly_ManyBits(&piece[0], &piece[1], &piece[2]);
  EXPECT_EQ(page.Px(11, 19), 0xF2F2F2F2u);
  EXPECT_TRUE(page.GuardsIntact());
}

TEST(Flat, RowsAndEndsOfTheEdgeWalk) {
  struct Case {
    const char* name;
    Vertex a, b, c;
    std::vector<std::tuple<int, int, int>> rows;  // y, first, last (-1: empty)
  };
  const Case cases[] = {
      // Upper half: left edge A->B (-1 per row), right end one beyond A->C
      // (0.5 per row); lower half from the values reached. The bottom row is drawn.
      {"two halves",
       Vtx(100, 100),
       Vtx(90, 110),
       Vtx(110, 120),
       {{99, -1, -1}, {100, 100, 101}, {110, 90, 106}, {120, 110, 111}, {121, -1, -1}}},
      // Corners rounded to the nearest pixel; all on one row: min to max.
      {"single row", Vtx(10.2f, 49.6f), Vtx(30.7f, 50.1f), Vtx(20, 50.4f), {{49, -1, -1}, {50, 10, 31}, {51, -1, -1}}},
      // Flat top: the top row from min to max without the extra pixel, then
      // straight into the lower half.
      {"flat top", Vtx(10, 10), Vtx(30, 10), Vtx(10, 30), {{10, 10, 30}, {11, 10, 29}, {30, 10, 10}, {31, -1, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(320, 240, 32);
    Scene1 s(c.a, c.b, c.c);
    s.v[0].LR = 100;  // fill byte 32
    s.Draw(Flat_Poly_ManyBits);
    for (auto [y, first, last] : c.rows) {
      auto ext = RowExtent(page, y, 0);
      EXPECT_EQ(ext.first, first) << "row " << y;
      EXPECT_EQ(ext.second, last) << "row " << y;
    }
  }
}

TEST(Flat, RightEndBeyondTheLastColumnIsClampedToThePage) {
  // The upper half's right end lies one beyond the edge x = 319: column 320
  // would be the next row's first pixel, and past the page on the last row.
  Page page(320, 240, 32);
  Scene1 s(Vtx(319, 230, 253), Vtx(319, 239, 253), Vtx(300, 239, 253));
  s.Draw(Flat_Poly_ManyBits);
  EXPECT_EQ(page.Px(319, 239), 0xF2F2F2F2u);
  for (int y = 231; y < 240; ++y) EXPECT_EQ(page.Px(0, y), 0u) << y;
  EXPECT_TRUE(page.GuardsIntact());
}

TEST(Flat, EightBitWritesOneBytePerPixel) {
  Page page(320, 240, 8);
  Scene1 s(Vtx(10, 10, 253), Vtx(10, 20, 253), Vtx(20, 20, 253));
  s.Draw(Flat_Poly_8Bit);
  EXPECT_EQ(page.Data()[15 * 320 + 10], 242);
  EXPECT_EQ(page.Data()[15 * 320 + 16], 242);  // one beyond the edge x = 15
  EXPECT_EQ(page.Data()[15 * 320 + 17], 0);
  EXPECT_EQ(page.Data()[20 * 320 + 20], 242);
  EXPECT_TRUE(page.GuardsIntact());
}

// ---------------------------------------------------------------- walker and Gouraud

TEST(Gouraud, SpanValuesAreEightEightRoundedUp) {
  // Row 0 runs from the top corner (x 0) to the middle corner (x 3): W = 4.
  Page page(320, 240, 32);
  SpanCorner rec[3] = {Rec(0, 0, {0.999f, 0, 10}), Rec(3, 0, {100.999f, 0, 10}), Rec(0, 8, {0, 0, 10})};
  RGBGouraud(rec, page.Data());
  // red: start ceil(255.74) = 256, step ceil(25600 / 4) = 6400; blue constant 10.
  const uint32_t expect[] = {0x01000A, 0x1A000A, 0x33000A, 0x4C000A, 0};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(page.Px(x, 0), expect[x]) << x;
}

TEST(Gouraud, WalkerRows) {
  // Triangles of uniform light 100; which rows and columns the walker gives.
  struct Case {
    const char* name;
    SpanCorner c[3];
    std::vector<std::tuple<int, int, int>> rows;  // y, first, last (-1: empty)
  };
  const Case cases[] = {
      // Bottom row (30) undrawn; the long edge is the left one.
      {"right angle",
       {Rec(10, 10, {}), Rec(50, 10, {}), Rec(50, 30, {})},
       {{9, -1, -1}, {10, 10, 50}, {29, 48, 50}, {30, -1, -1}}},
      // Records in any order: sorted by y first.
      {"unsorted", {Rec(50, 30, {}), Rec(50, 10, {}), Rec(10, 10, {})}, {{10, 10, 50}, {29, 48, 50}, {30, -1, -1}}},
      // Clipped to the last row of the page: that row stays untouched.
      {"down to row 239",
       {Rec(100, 200, {}), Rec(150, 239, {}), Rec(60, 239, {})},
       {{200, 100, 100}, {238, 61, 148}, {239, -1, -1}}},
      {"zero height", {Rec(10, 10, {}), Rec(50, 10, {}), Rec(30, 10, {})}, {{10, -1, -1}}},
      {"middle on the long edge (w = 0)",
       {Rec(10, 10, {}), Rec(20, 20, {}), Rec(30, 30, {})},
       {{10, -1, -1}, {15, -1, -1}, {20, -1, -1}}},
      // Short side top->mid covers one row, then the walker moves to mid->bot.
      {"short first edge",
       {Rec(10, 10, {}), Rec(40, 11, {}), Rec(20, 30, {})},
       {{10, 10, 10}, {11, 10, 40}, {12, 11, 38}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(320, 240, 32);
    SpanCorner rec[3] = {c.c[0], c.c[1], c.c[2]};
    for (auto& r : rec) r.a[0] = r.a[1] = r.a[2] = 100;
    RGBGouraud(rec, page.Data());
    for (auto [y, first, last] : c.rows) {
      auto ext = RowExtent(page, y, 0);
      EXPECT_EQ(ext.first, first) << "row " << y;
      EXPECT_EQ(ext.second, last) << "row " << y;
    }
    EXPECT_TRUE(page.GuardsIntact());
  }
}

TEST(Gouraud, ColumnRIsWrittenByRGBGouraudOnlyAndTheWrappersAgree) {
  // Right edge vertical at x 50.
  Page a(320, 240, 32);
  a.Fill(0x00404040);
  Scene1 s(Vtx(10, 10, 200), Vtx(50, 10, 200), Vtx(50, 40, 200));
  s.Draw(The_Specular_Gouraud);
  for (int y = 10; y < 40; ++y) EXPECT_EQ(a.Px(50, y), 0x00C8C8C8u) << y;
  auto lit = a.Copy();
  a.Fill(0x00404040);
  s.Draw(The_MMX_Gouraud);
  EXPECT_EQ(a.Copy(), lit);

  a.Fill(0x00404040);
  s.Draw(The_Specular_TGouraud);
  for (int y = 10; y < 40; ++y) {
    EXPECT_EQ(a.Px(50, y), 0x00404040u) << y;
    EXPECT_EQ(a.Px(49, y), 0x00646464u) << y;  // 64 x 200 >> 7 = 100
  }
}

TEST(Gouraud, TGouraudModulatesByIntensityOver128) {
  struct Case {
    float light;
    uint32_t before, after;
  };
  const Case cases[] = {
      {128, 0x7F10FFA0, 0x0010FFA0},  // unchanged but byte 3, which becomes 0
      {0, 0x0010FFA0, 0x00000000},    // black
      {253, 0x001064A0, 0x001FC5FF},  // 16 x 253 >> 7 = 31, 100 -> 197, 160 -> 316 -> 255
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.light);
    Page page(320, 240, 32);
    page.Fill(c.before);
    Scene1 s(Vtx(20, 20, c.light), Vtx(200, 60, c.light), Vtx(60, 200, c.light));
    s.Draw(The_Specular_TGouraud);
    EXPECT_EQ(page.Px(90, 90), c.after);
    EXPECT_EQ(page.Px(90, 10), c.before);
    EXPECT_EQ(page.Px(20, 200), c.before);
  }
}

// ---------------------------------------------------------------- textured

TEST(Textured, SeventeenPixelsAreAChunkOf16AndAnExactlyDividedChunkOf1) {
  // Row 0 runs from x 0 to x 17. Per 16 pixels RZ falls from 1 by 0.5 and
  // UZ rises from 1/32 by 4157/128 (all exact in floats): U0 = 8 and pixel 16
  // is divided exactly, U1 = 256 x 2 x 4161/128 = 16644, u = 65. Stepping on
  // from the first chunk would give 8 + 16 x 1039 = 16632, u = 64.
  Page page(320, 240, 32);
  auto tex = CoordTexture32();
  SpanCorner rec[3] = {Rec(0, 0, {1, 0.03125f, 0}), Rec(17, 0, {0.46875f, 34.53759765625f, 0}), Rec(0, 8, {1, 0, 0})};
  P_Texture_32(tex.data(), rec, page.Data());
  // First chunk: du = (16644 - 8) >> 4 = 1039 per pixel.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(page.Px(k, 0) & 0xFF, uint32_t((8 + 1039 * k) >> 8)) << k;
  EXPECT_EQ(page.Px(16, 0) & 0xFF, 65u);
  EXPECT_EQ(page.Px(17, 0), 0u);  // column R is never drawn
}

TEST(Textured, CoordinatesWrapAt256WithEveryTexelSize) {
  struct Case {
    float u, v;
    int col, row;
  };
  const Case coords[] = {{260.5f, 3.5f, 4, 3}, {-1.5f, 2, 254, 2}, {255.99f, 511, 255, 255}, {256, -256, 0, 0}};
  struct Filler {
    FillerRoutine fn;
    int bpp;
  };
  const Filler fillers[] = {{The_Bilinear, 8}, {The_BiHi, 16}, {The_BiTrue, 32}};
  for (const Filler& f : fillers) {
    const int cpp = (f.bpp + 1) / 8;
    // Texel (u, v) holds u + 3v in its first byte, v in the second.
    std::vector<uint8_t> tex(65536 * size_t(cpp));
    for (int i = 0; i < 65536; ++i) {
      tex[size_t(i) * cpp] = uint8_t((i & 255) + 3 * (i >> 8));
      if (cpp > 1) tex[size_t(i) * cpp + 1] = uint8_t(i >> 8);
    }
    for (const Case& c : coords) {
      SCOPED_TRACE(testing::Message() << f.bpp << " bits, u " << c.u << " v " << c.v);
      Page page(320, 240, f.bpp);
      Scene1 s(Vtx(20, 20, 0, c.u, c.v, 0.25f), Vtx(100, 40, 0, c.u, c.v, 0.25f), Vtx(40, 100, 0, c.u, c.v, 0.25f),
               tex.data());
      s.Draw(f.fn);
      const uint8_t* px = page.Data() + (50 * 320 + 50) * cpp;
      EXPECT_EQ(px[0], uint8_t(c.col + 3 * c.row));
      if (cpp > 1) {
        EXPECT_EQ(px[1], uint8_t(c.row));
      }
      EXPECT_TRUE(page.GuardsIntact());
    }
  }
}

TEST(Textured, ConstantRZMapsAffinely) {
  // RZ 0.5 everywhere, u from 0 at x 0 to 128 at x 64: every chunk step is
  // the same 512, so pixel k samples column 2k.
  Page page(320, 240, 32);
  auto tex = CoordTexture32();
  SpanCorner rec[3] = {Rec(0, 0, {0.5f, 0, 0}), Rec(64, 0, {0.5f, 64, 0}), Rec(0, 8, {0.5f, 0, 0})};
  P_Texture_32(tex.data(), rec, page.Data());
  for (int k = 0; k < 64; ++k) EXPECT_EQ(page.Px(k, 0) & 0xFF, uint32_t(2 * k)) << k;
}

TEST(Textured, HalfTransparentAndLitPixels) {
  auto tex = EvenTexture32();
  const uint32_t t = [&] {
    uint32_t p;
    std::memcpy(&p, &tex[size_t(7 * 256 + 40) * 4], 4);
    return p;
  }();
  const uint32_t half = (t >> 1) & 0x7F7F7F7F;
  struct Case {
    const char* name;
    FillerRoutine fn;
    uint32_t page;
    float light;
    uint32_t expect;
  };
  const Case cases[] = {
      {"PT over black", The_BiTTrue, 0x00000000, 0, half},
      {"PT over white", The_BiTTrue, 0xFFFFFFFF, 0, half + 0x7F7F7F7F},
      {"PG at intensity 0", The_BiGTrue, 0x00123456, 0, half},
      {"PG at intensity 100", The_BiGTrue, 0x00123456, 100, half + 0x00323232},
      {"GMMX at 64", The_BiGMMXTrue, 0x00123456, 64, half & 0x00FFFFFF},  // x 64 >> 7 halves the texel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(320, 240, 32);
    page.Fill(c.page);
    Scene1 s(Vtx(20, 20, c.light, 40.5f, 7.5f), Vtx(100, 40, c.light, 40.5f, 7.5f), Vtx(40, 100, c.light, 40.5f, 7.5f),
             tex.data());
    s.Draw(c.fn);
    EXPECT_EQ(page.Px(50, 50), c.expect);
    EXPECT_EQ(page.Px(10, 10), c.page);
  }
}

TEST(Textured, NoTextureOrTooNarrowATextureDrawsNothing) {
  Page page(320, 240, 32);
  const auto blank = page.Copy();
  const FillerRoutine fillers[] = {The_Bilinear, The_BiHi, The_BiTrue, The_BiTTrue, The_BiGTrue, The_BiGMMXTrue};
  for (FillerRoutine f : fillers) {
    Scene1 s(Vtx(20, 20, 100), Vtx(100, 40, 100), Vtx(40, 100, 100));  // material without texture
    s.Draw(f);
    s.mat.Txtr = &s.tex;  // texture record without texels
    s.Draw(f);
    s.face.Mat = nullptr;
    s.Draw(f);
  }
  // 16-bit texels under the 32-bit routines: reading them would run off the end.
  std::vector<uint8_t> narrow(65536 * 2, 0x77);
  for (FillerRoutine f : {The_BiTrue, The_BiTTrue, The_BiGTrue, The_BiGMMXTrue}) {
    Scene1 s(Vtx(20, 20, 100), Vtx(100, 40, 100), Vtx(40, 100, 100), narrow.data());
    s.tex.BPP = 16;
    s.Draw(f);
  }
  EXPECT_EQ(page.Copy(), blank);
}

// ---------------------------------------------------------------- wide paths

TEST(Wide, VectorPathsDrawExactlyWhatThePortablePathDraws) {
  struct Span {
    const char* name;
    void (*fn)(const uint8_t*, SpanCorner*, uint8_t*);
    bool lightOnly;  // attributes are three intensities
  };
  auto gouraud = [](const uint8_t*, SpanCorner* c, uint8_t* p) { RGBGouraud(c, p); };
  auto tgouraud = [](const uint8_t*, SpanCorner* c, uint8_t* p) { RGBTGouraudMMX(c, p); };
  const Span spans[] = {{"RGBGouraud", gouraud, true},
                        {"RGBTGouraudMMX", tgouraud, true},
                        {"P_Texture_32", P_Texture_32, false},
                        {"PT_Texture_32", PT_Texture_32, false},
                        {"PG_Texture_32", PG_Texture_32, false}};
  auto tex = EvenTexture32();
  std::vector<uint8_t> background(320 * 240 * 4);
  for (size_t i = 0; i < background.size(); ++i) background[i] = uint8_t(i * 2654435761u >> 13);
  Page page(320, 240, 32);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(-40, 360), light(0, 253), rz(0.001f, 1), uv(-600, 600);
  for (const Span& sp : spans) {
    SCOPED_TRACE(sp.name);
    for (int i = 0; i < 80; ++i) {
      SCOPED_TRACE(testing::Message() << "triangle " << i);
      SpanCorner rec[3];
      for (auto& r : rec) {
        r.x = int32_t(pos(rng)), r.y = int32_t(pos(rng) * 0.7f);
        float z = rz(rng);
        r.a[0] = z, r.a[1] = uv(rng) * z, r.a[2] = uv(rng) * z;
        for (int k = 3; k < 6; ++k) r.a[k] = light(rng) * 0.5f;
        if (sp.lightOnly) r.a[0] = light(rng), r.a[1] = light(rng), r.a[2] = light(rng);
      }
      ExpectSameBytesAtEveryLevel([&] {
        std::memcpy(page.Data(), background.data(), background.size());
        SpanCorner copy[3] = {rec[0], rec[1], rec[2]};
        sp.fn(tex.data(), copy, page.Data());
        return page.Copy();
      });
      if (HasFailure()) return;
    }
  }
}

namespace {
// The textured spans at every level over the same background: the vector
// paths must leave exactly the page the portable path leaves, and none may
// touch the guard bytes around it.
void ExpectTexturedPathsAgree(void (*span)(const uint8_t*, SpanCorner*, uint8_t*), const uint8_t* tex,
                              const SpanCorner (&rec)[3], Page& page, const std::vector<uint8_t>& background) {
  ExpectSameBytesAtEveryLevel([&] {
    std::memcpy(page.Data(), background.data(), background.size());
    SpanCorner copy[3] = {rec[0], rec[1], rec[2]};
    span(tex, copy, page.Data());
    EXPECT_TRUE(page.GuardsIntact()) << Cpu_LevelName(Cpu_Use());
    return page.Copy();
  });
}
}  // namespace

TEST(Wide, TexturedRowsOfEveryLengthAndPositionMatchThePortablePath) {
  // Triangles whose rows grow from 0 to 40 pixels and shrink again, placed
  // across the left and right borders and over the last row, on the full
  // page and on one narrower than the 320-pixel rows the spans address.
  struct Span {
    const char* name;
    void (*fn)(const uint8_t*, SpanCorner*, uint8_t*);
  };
  const Span spans[] = {{"P_Texture_32", P_Texture_32}, {"PT_Texture_32", PT_Texture_32}, {"PG_Texture_32", PG_Texture_32}};
  auto tex = EvenTexture32();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> rz(0.002f, 1), uv(-900, 900), light(0, 126);
  for (int xres : {320, 160}) {
    const int yres = xres == 320 ? 240 : 100;
    Page page(xres, yres, 32);
    std::vector<uint8_t> background(page.Copy().size());
    for (size_t i = 0; i < background.size(); ++i) background[i] = uint8_t(i * 2654435761u >> 11);
    for (const Span& sp : spans) {
      for (int x0 : {-57, -40, -17, -16, -15, -8, -1, 0, 1, 7, 100, xres - 41, xres - 24, xres - 16, xres - 9, xres - 1}) {
        for (int w : {1, 7, 8, 9, 15, 16, 17, 24, 33, 40}) {
          SCOPED_TRACE(testing::Message() << sp.name << " page " << xres << " x0 " << x0 << " w " << w);
          const int y0 = int(rng() % 2) ? yres - w : 3;  // the second kind runs over the last row
          SpanCorner rec[3] = {Rec(x0, y0, {}), Rec(x0 + w, y0 + w, {}), Rec(x0, y0 + 2 * w, {})};
          for (auto& r : rec) {
            const float z = rz(rng);
            r.a[0] = z, r.a[1] = uv(rng) * z, r.a[2] = uv(rng) * z;
            for (int k = 3; k < 6; ++k) r.a[k] = light(rng);
          }
          ExpectTexturedPathsAgree(sp.fn, tex.data(), rec, page, background);
        }
      }
    }
  }
}

TEST(Wide, TexturedPathsAgreeOnExtremeAttributes) {
  // Not a number, infinities, values whose products leave the 32-bit range
  // and tiny depths: the vector conversions must saturate exactly as the
  // scalar one does, and every path draw the same.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float values[] = {nan, inf, -inf, 1e30f, -1e30f, 1e-30f, -1e-30f, 0.0f, 8388607.5f, -8388608.0f,
                          2147483520.0f, 1e-6f, 3.0e9f, -3.0e9f, 0.5f, 1.0f, 255.99f};
  auto tex = EvenTexture32();
  Page page(320, 240, 32);
  std::vector<uint8_t> background(page.Copy().size());
  for (size_t i = 0; i < background.size(); ++i) background[i] = uint8_t(i * 40503u >> 7);
  std::mt19937 rng(77);
  auto pick = [&] { return values[rng() % (sizeof values / sizeof values[0])]; };
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(testing::Message() << "triangle " << i);
    SpanCorner rec[3];
    for (auto& r : rec) {
      r.x = int32_t(rng() % 400) - 40, r.y = int32_t(rng() % 300) - 30;
      for (float& a : r.a) a = rng() % 3 ? pick() : std::uniform_real_distribution<float>(-2, 2)(rng);
    }
    ExpectTexturedPathsAgree(P_Texture_32, tex.data(), rec, page, background);
    ExpectTexturedPathsAgree(PT_Texture_32, tex.data(), rec, page, background);
    ExpectTexturedPathsAgree(PG_Texture_32, tex.data(), rec, page, background);
  }
}

// ---------------------------------------------------------------- bad input

TEST(Fuzz, RandomTrianglesNeverWriteOutsideThePage) {
  // Corners from the page, far off it, huge, not a number; zero heights;
  // attributes anywhere. Every filler, on surfaces of each depth and one
  // narrower than the 320-pixel rows the span routines address.
  struct Surface {
    int xres, yres, bpp;
    std::vector<FillerRoutine> fillers;
  };
  const Surface surfaces[] = {
      {320,
       240,
       32,
       {Flat_Poly_ManyBits, The_Specular_Gouraud, The_MMX_Gouraud, The_Specular_TGouraud, The_BiTrue, The_BiTTrue,
        The_BiGTrue, The_BiGMMXTrue}},
      {320, 240, 8, {Flat_Poly_8Bit, Flat_Poly_ManyBits, The_Bilinear}},
      {320, 240, 16, {Flat_Poly_ManyBits, The_BiHi}},
      {160, 100, 32, {Flat_Poly_ManyBits, The_Specular_Gouraud, The_Specular_TGouraud, The_BiTrue, The_BiGTrue}},
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  std::mt19937 rng(1999);
  auto coord = [&](float extent) -> float {
    switch (rng() % 10) {
      case 0:
        return nan;
      case 1:
        return (rng() & 1) ? inf : -inf;
      case 2:
        return float(int32_t(rng())) * 1000.0f;  // huge
      case 3:
        return float(int(rng() % 20000) - 10000);  // far off
      case 4:
        return float(int(rng() % 3) - 1) + extent * (rng() & 1);  // on the borders
      default:
        return std::uniform_real_distribution<float>(-50, extent + 50)(rng);
    }
  };
  auto attr = [&]() -> float {
    switch (rng() % 8) {
      case 0:
        return nan;
      case 1:
        return -1e30f;
      case 2:
        return 1e30f;
      case 3:
        return 0;
      default:
        return std::uniform_real_distribution<float>(-300, 600)(rng);
    }
  };
  for (const Surface& sf : surfaces) {
    const int cpp = (sf.bpp + 1) / 8;
    std::vector<uint8_t> tex(65536 * size_t(cpp), 0x5A);  // exactly one texture: ASan sees any read past it
    for (int i = 0; i < 1500; ++i) {
      Page page(sf.xres, sf.yres, sf.bpp);
      Vertex v[3];
      for (auto& p : v) {
        p = Vtx(coord(float(sf.xres)), coord(float(sf.yres)), attr(), attr(), attr(), attr());
        p.LG = attr(), p.LB = attr();
        if (rng() % 4 == 0) p.SY = v[0].SY;  // zero heights
      }
      if (rng() % 3) std::sort(v, v + 3, [](const Vertex& a, const Vertex& b) { return a.SY < b.SY; });
      Scene1 s(v[0], v[1], v[2], tex.data());
      for (FillerRoutine f : sf.fillers) s.Draw(f);
      // The span routines straight, with records no wrapper would make.
      if (sf.bpp == 32) {
        SpanCorner rec[3];
        for (auto& r : rec) {
          r.x = int32_t(uint32_t(rng() % 4 ? rng() % 700 : rng()) - 200u);
          r.y = int32_t(uint32_t(rng() % 4 ? rng() % 500 : rng()) - 100u);
          for (float& a : r.a) a = attr();
        }
        RGBGouraud(rec, page.Data());
        RGBTGouraudMMX(rec, page.Data());
        P_Texture_32(tex.data(), rec, page.Data());
        PT_Texture_32(tex.data(), rec, page.Data());
        PG_Texture_32(tex.data(), rec, page.Data());
      }
      ASSERT_TRUE(page.GuardsIntact()) << sf.xres << "x" << sf.yres << "x" << sf.bpp << " triangle " << i;
    }
  }
}
