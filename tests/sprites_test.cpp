// The flare and particle scalers, and the filler selection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/Fillers/Fillers.h"
#include "engine/Frustrum/Frustrum.h"
#include "engine/Render/Orbit.h"
#include "engine/VESA/VESA.h"
#include "tests/levels.h"

namespace {

constexpr int Guard = 4096;
constexpr uint8_t GuardByte = 0xA5;

// A 320 x 240 page at the given bytes per pixel, with guard bytes around it.
struct TestPage {
  std::vector<uint8_t> mem;
  int cpp;
  explicit TestPage(int bytes, uint8_t fill = 0) : cpp(bytes) {
    mem.assign(size_t(320 * 240 * bytes + 2 * Guard), GuardByte);
    std::memset(mem.data() + Guard, fill, size_t(320 * 240 * bytes));
    XRes = 320;
    YRes = 240;
    XRes_1 = 319;
    YRes_1 = 239;
    CPP = bytes;
    BPP = bytes == 4 ? 32 : 8;
    BPP_Shift = bytes == 4 ? 2 : 0;
    VESA_BPSL = 320 * bytes;
    PageSize = 320 * 240 * bytes;
    VPage = mem.data() + Guard;
  }
  uint8_t* Pixel(int x, int y) { return VPage + (y * 320 + x) * cpp; }
  uint32_t At(int x, int y) {
    uint32_t v;
    std::memcpy(&v, Pixel(x, y), 4);
    return v;
  }
  bool GuardsIntact() const {
    for (int i = 0; i < Guard; ++i) {
      if (mem[size_t(i)] != GuardByte || mem[mem.size() - 1 - size_t(i)] != GuardByte) return false;
    }
    return true;
  }
  std::vector<uint8_t> Bytes() const { return {mem.begin() + Guard, mem.end() - Guard}; }
};

// Texel (row, col): blue = col, green = row, red = row ^ col (at least 1),
// byte 3 = 0x80.
std::vector<uint8_t> Texture32() {
  std::vector<uint8_t> t(256 * 256 * 4);
  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < 256; ++c) {
      uint8_t* p = &t[size_t(r * 256 + c) * 4];
      p[0] = uint8_t(c);
      p[1] = uint8_t(r);
      p[2] = uint8_t((r ^ c) | 1);
      p[3] = 0x80;
    }
  }
  return t;
}
uint32_t Texel(const std::vector<uint8_t>& t, int r, int c) {
  uint32_t v;
  std::memcpy(&v, &t[size_t(r * 256 + c) * 4], 4);
  return v;
}

uint32_t AddSat(uint32_t d, uint32_t t, bool all4) {
  uint32_t o = 0;
  for (int k = 0; k < 4; ++k) {
    uint32_t a = d >> (8 * k) & 255, b = t >> (8 * k) & 255;
    uint32_t s = k == 3 && !all4 ? a : std::min(255u, a + b);
    o |= s << (8 * k);
  }
  return o;
}

// What a box of half-size r at (cx, cy) makes of a page: every page pixel
// inside the unclipped box takes the texel at its offset from the box corner.
uint32_t Model(const std::vector<uint8_t>& t, int cx, int cy, int r, int x, int y, uint32_t dst, bool all4) {
  int64_t x0 = cx - r, y0 = cy - r, w = 2 * r;
  if (x < x0 || x >= x0 + w || y < y0 || y >= y0 + w) return dst;
  uint32_t s = uint32_t((1u << 28) / uint32_t(w));
  int col = int((uint32_t(x - x0) * s) >> 20 & 255), row = int((uint32_t(y - y0) * s) >> 20 & 255);
  return AddSat(dst, Texel(t, row, col), all4);
}

struct Sprite {
  _Omni_ omni{};
  Material mat{};
  Texture tex{};
  Scene scene{};
  explicit Sprite(std::vector<uint8_t>& data, uint32_t bpp = 32) {
    tex.Data = data.data();
    tex.BPP = bpp;
    mat.Txtr = &tex;
    omni.F.A = omni.F.B = omni.F.C = &omni.V;
    omni.F.Mat = &mat;
    omni.Intensity = 1.0f;
    scene.Omnies = &omni;
    CurScene = &scene;
    DoFace = &omni.F;
  }
  ~Sprite() {
    CurScene = nullptr;
    DoFace = nullptr;
  }
  void At(float sx, float sy, float rz) {
    omni.V.SX = sx;
    omni.V.SY = sy;
    omni.V.RZ = rz;
  }
  void Draw(FillerRoutine f) { f(&omni.V, &omni.V, &omni.V); }
};

// Bounding box of the pixels that differ from fill; count of them.
struct Extent {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, n = 0;
};
Extent Changed(TestPage& p, uint32_t fill) {
  Extent e;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (p.At(x, y) == fill) continue;
      e.x0 = std::min(e.x0, x);
      e.y0 = std::min(e.y0, y);
      e.x1 = std::max(e.x1, x);
      e.y1 = std::max(e.y1, y);
      ++e.n;
    }
  }
  return e;
}

}  // namespace

// Over white a flare changes no colour byte; over black it is the texture;
// over grey the bytes saturate. Seven_UP keeps byte 3, the packed variant
// saturates it too.
TEST(Sprites, FlareOverWhiteBlackAndGrey) {
  std::vector<uint8_t> tex = Texture32();
  for (bool all4 : {false, true}) {
    for (uint8_t fill : {uint8_t(0xFF), uint8_t(0x00), uint8_t(0x90)}) {
      TestPage p(4, fill);
      // A byte 3 that is not the colour fill shows whether it is kept.
      for (int i = 0; i < 320 * 240; ++i) VPage[i * 4 + 3] = 0x11;
      const uint32_t before = p.At(0, 0);
      (all4 ? Seven_UP_MMX : Seven_UP)(160, 120, 64, 64, tex.data(), VPage);
      // Half-size 64: the box is 96..223 x 56..183 and samples every 2nd texel.
      for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
          uint32_t want = before;
          if (x >= 96 && x < 224 && y >= 56 && y < 184) want = AddSat(before, Texel(tex, 2 * (y - 56), 2 * (x - 96)), all4);
          ASSERT_EQ(p.At(x, y), want) << x << "," << y << " fill " << int(fill) << " all4 " << all4;
        }
      }
      if (fill == 0xFF) { EXPECT_EQ(p.At(150, 150) & 0xFFFFFF, 0xFFFFFFu); }
      EXPECT_TRUE(p.GuardsIntact());
    }
  }
}

// Boxes clipped on any side draw exactly the on-page part of the unclipped
// box, the texture offset following the clipping; a box whose right (bottom)
// end is XRes (YRes) is drawn whole; one beginning at XRes or YRes draws
// nothing.
TEST(Sprites, ClippedBoxesAgainstTheModel) {
  std::vector<uint8_t> tex = Texture32();
  struct Case {
    const char* name;
    int cx, cy, r;
    int pixels;  // how many page pixels the box covers
  } cases[] = {
      {"inside", 100, 100, 10, 400},          {"left", 5, 100, 30, 35 * 60},
      {"right", 310, 100, 30, 40 * 60},       {"top", 100, 7, 30, 37 * 60},
      {"bottom", 100, 230, 30, 60 * 40},      {"all four", 160, 120, 333, 320 * 240},
      {"corner", -20, -30, 57, 37 * 27},      {"far corner", 300, 220, 37, 57 * 57},
      {"right end at XRes", 300, 100, 20, 1600}, {"bottom end at YRes", 100, 220, 20, 1600},
      {"begins at XRes", 330, 100, 10, 0},    {"begins at YRes", 100, 250, 10, 0},
      {"ends left of page", -10, 100, 10, 0}, {"huge", 160, 120, 1 << 29, 320 * 240},
  };
  for (const Case& c : cases) {
    for (bool all4 : {false, true}) {
      TestPage p(4, 0x20);
      const uint32_t before = p.At(0, 0);
      (all4 ? Seven_UP_MMX : Seven_UP)(c.cx, c.cy, c.r, c.r, tex.data(), VPage);
      int drawn = 0;
      for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
          uint32_t want = Model(tex, c.cx, c.cy, c.r, x, y, before, all4);
          ASSERT_EQ(p.At(x, y), want) << c.name << " " << x << "," << y;
          drawn += want != before;
        }
      }
      EXPECT_EQ(drawn, c.pixels) << c.name;
      EXPECT_TRUE(p.GuardsIntact()) << c.name;
    }
  }
}

// The particle box is always 8 x 8 and samples every 32nd texel of every
// 32nd row.
TEST(Sprites, HalfSizeParticleBox) {
  std::vector<uint8_t> tex = Texture32();
  Sprite s(tex);
  s.At(100.9f, 50.2f, 123.0f);  // position truncated; size ignores RZ
  TestPage p(4);
  s.Draw(The_Seven_UP_HALFSIZE);
  Extent e = Changed(p, 0);
  EXPECT_EQ(e.n, 64);
  EXPECT_EQ(e.x0, 96);
  EXPECT_EQ(e.y0, 46);
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p.At(96 + i, 46 + j) & 0xFFFFFF, Texel(tex, 32 * j, 32 * i) & 0xFFFFFF);
  }
}

// Box sizes of the flare fillers: The_Seven_UP scales by the light's
// intensity (or the particle factor for records that are not lights), draws
// nothing for a negative one; The_MMX_Scalar ignores it.
TEST(Sprites, FlareSizes) {
  std::vector<uint8_t> tex = Texture32();
  struct Case {
    const char* name;
    FillerRoutine f;
    bool light;
    float intensity, particle;
    int side;  // 0: nothing drawn
  } cases[] = {
      {"light x2", The_Seven_UP, true, 2.0f, 0.0f, 80},
      {"light x0.5", The_Seven_UP, true, 0.5f, 3.0f, 20},
      {"light negative", The_Seven_UP, true, -0.5f, 1.0f, 0},
      {"light x0.09", The_Seven_UP, true, 0.09f, 1.0f, 0},  // trunc(10 x 0.09) = 0
      {"particle x3", The_Seven_UP, false, 2.0f, 3.0f, 120},
      {"particle x0", The_Seven_UP, false, 2.0f, 0.0f, 0},
      {"mmx x2", The_MMX_Scalar, true, 2.0f, 0.0f, 40},
      {"mmx negative", The_MMX_Scalar, true, -0.5f, 0.0f, 40},
  };
  for (const Case& c : cases) {
    Sprite s(tex);
    Face other{};
    other.Mat = &s.mat;
    if (!c.light) DoFace = &other;
    s.omni.Intensity = c.intensity;
    CParticle_ISize = c.particle;
    ImageSize = 1000.0f;
    s.At(160.5f, 120.5f, 0.0105f);  // s = trunc(10.5) = 10
    TestPage p(4);
    s.Draw(c.f);
    Extent e = Changed(p, 0);
    EXPECT_EQ(e.n, c.side * c.side) << c.name;
    if (c.side) {
      EXPECT_EQ(e.x0, 160 - c.side / 2) << c.name;
      EXPECT_EQ(e.y1, 120 + c.side / 2 - 1) << c.name;
    }
  }
  CParticle_ISize = 0.0f;
}

TEST(Sprites, NothingWithoutATexture) {
  std::vector<uint8_t> tex = Texture32();
  for (int which = 0; which < 3; ++which) {
    Sprite s(tex);
    s.At(160, 120, 0.05f);
    if (which == 0) s.omni.F.Mat = nullptr;
    if (which == 1) s.mat.Txtr = nullptr;
    if (which == 2) s.tex.BPP = 16;  // not 32-bit texels: reading 256 KB would overrun it
    TestPage p(4);
    s.Draw(The_Seven_UP);
    s.Draw(The_MMX_Scalar);
    s.Draw(The_Seven_UP_HALFSIZE);
    EXPECT_EQ(Changed(p, 0).n, 0) << which;
  }
}

TEST(Sprites, Spirit16LeavesThePage) {
  std::vector<uint8_t> tex = Texture32();
  Sprite s(tex);
  s.At(160, 120, 0.05f);
  TestPage p(2, 0x5A);
  std::vector<uint8_t> before = p.Bytes();
  s.Draw(Spirit_16);
  EXPECT_EQ(p.Bytes(), before);
}

// 8-bit sprites: the texel replaces the pixel over an inclusive box of
// 2r + 1 pixels, the 8.8 step 32640 / r running texel 0 to 255; clipped on
// every side with the texture offset following.
TEST(Sprites, DarkSprite) {
  std::vector<uint8_t> tex(65536);
  for (int i = 0; i < 65536; ++i) tex[size_t(i)] = uint8_t((i >> 8) * 7 + (i & 255) * 3 + 1);
  struct Case {
    const char* name;
    float sx, sy, rz;
  } cases[] = {{"inside", 100.7f, 80.2f, 2.0f},   {"left", 3, 80, 2.0f},      {"top right", 315, 4, 2.0f},
               {"bottom", 50, 236, 3.3f},          {"huge", 160, 120, 1000.0f}, {"too small", 100, 80, 0.19f},
               {"off the page", -12, 80, 2.0f},    {"negative", 100, 80, -2.0f}};
  for (const Case& c : cases) {
    Sprite s(tex, 8);
    s.At(c.sx, c.sy, c.rz);
    TestPage p(1, 0);
    s.Draw(Dark_Sprite);
    const int x = int(c.sx), y = int(c.sy), r = int(c.rz * 5.0f);
    const int step = r > 0 ? 32640 / r : 0;
    for (int py = 0; py < 240; ++py) {
      for (int px = 0; px < 320; ++px) {
        uint8_t want = 0;
        if (r > 0 && std::abs(px - x) <= r && std::abs(py - y) <= r)
          want = tex[size_t(((py - y + r) * step >> 8) * 256 + ((px - x + r) * step >> 8))];
        ASSERT_EQ(*p.Pixel(px, py), want) << c.name << " " << px << "," << py;
      }
    }
    EXPECT_TRUE(p.GuardsIntact()) << c.name;
  }
  // The far corner of a whole box is texel (255, 255).
  Sprite s(tex, 8);
  s.At(100, 80, 2.0f);
  TestPage p(1, 0);
  s.Draw(Dark_Sprite);
  EXPECT_EQ(*p.Pixel(110, 90), tex[65535]);
}

// The packed saturating add and the portable byte loop agree byte for byte.
TEST(Sprites, WideAndPortablePathsAgree) {
  std::vector<uint8_t> tex = Texture32();
  std::mt19937 rng(3);
  for (size_t i = 0; i < tex.size(); ++i) tex[i] = uint8_t(rng());
  std::uniform_int_distribution<int> cx(-100, 420), cy(-100, 340), r(1, 200);
  for (int i = 0; i < 150; ++i) {
    SCOPED_TRACE(testing::Message() << "sprite " << i);
    const int x = cx(rng), y = cy(rng), h = r(rng), w = r(rng);
    const bool all4 = i & 1;
    ExpectSameBytesAtEveryLevel([&] {
      TestPage p(4);
      std::mt19937 fill{uint32_t(i)};
      for (size_t k = 0; k < size_t(320 * 240 * 4); ++k) p.mem[Guard + k] = uint8_t(fill());
      VPage = p.mem.data() + Guard;
      (all4 ? Seven_UP_MMX : Seven_UP)(x, y, w, h, tex.data(), VPage);
      return p.Bytes();
    });
    if (HasFailure()) return;
  }
}

// Random sprites with any position and size, NaN and infinities included:
// nothing is written outside the page.
TEST(Sprites, FuzzStaysOnThePage) {
  std::vector<uint8_t> tex32 = Texture32();
  std::vector<uint8_t> tex8(65536, 0x77);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float odd[] = {nan, inf, -inf, 3e38f, -3e38f, 2147483648.0f, -2147483904.0f, 1e9f, 0.0f, 319.999f, 320.0f, 240.0f};
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(-500, 800), rz(-2, 5);
  std::uniform_int_distribution<int> pick(0, std::size(odd) - 1), coin(0, 3);
  const FillerRoutine f32[] = {The_Seven_UP, The_MMX_Scalar, The_Seven_UP_HALFSIZE};
  int drawn = 0;
  for (int i = 0; i < 3000; ++i) {
    const bool eight = i % 4 == 3;
    Sprite s(eight ? tex8 : tex32, eight ? 8 : 32);
    float v[3] = {pos(rng), pos(rng), rz(rng)};
    for (float& x : v) {
      if (coin(rng) == 0) x = odd[pick(rng)];
    }
    s.At(v[0], v[1], v[2]);
    s.omni.Intensity = coin(rng) ? 1.5f : odd[pick(rng)];
    ImageSize = coin(rng) ? 100.0f : odd[pick(rng)];
    TestPage p(eight ? 1 : 4, 0);
    s.Draw(eight ? Dark_Sprite : f32[i % 3]);
    ASSERT_TRUE(p.GuardsIntact()) << i;
    drawn += std::any_of(p.mem.begin() + Guard, p.mem.end() - Guard, [](uint8_t b) { return b != 0; });
  }
  EXPECT_GT(drawn, 300);
  ImageSize = 1000.0f;
}

// ---------------------------------------------------------------- selection

TEST(Selection, EveryRowOfTheTable) {
  Texture tx{};
  struct Case {
    int bpp, mmx;
    bool T, G, X;
    FillerRoutine filler;
    SetupRoutine setup;
  } cases[] = {
      {8, 0, true, true, true, The_Bilinear, Frust_Set_UV},
      {8, 1, false, true, false, Flat_Poly_8Bit, Frust_Set_Flat},
      {15, 0, true, false, true, The_BiHi, Frust_Set_UV},
      {16, 1, true, true, false, The_BiHi, Frust_Set_UV},
      {16, 0, false, true, true, Flat_Poly_ManyBits, Frust_Set_Flat},
      {15, 1, false, false, false, Flat_Poly_ManyBits, Frust_Set_Flat},
      {32, 1, false, false, true, Flat_Poly_ManyBits, Frust_Set_Flat},
      {32, 0, false, false, false, Flat_Poly_ManyBits, Frust_Set_Flat},
      {32, 1, false, true, true, The_Specular_TGouraud, Frust_Set_L},
      {32, 0, false, true, true, The_Specular_TGouraud, Frust_Set_L},
      {32, 1, false, true, false, The_MMX_Gouraud, Frust_Set_L},
      {32, 0, false, true, false, The_Specular_Gouraud, Frust_Set_L},
      {32, 1, true, true, true, The_BiTTrue, Frust_Set_UV},
      {32, 0, true, false, true, The_BiTTrue, Frust_Set_UV},
      {32, 1, true, true, false, The_BiGMMXTrue, Frust_Set_UVL},
      {32, 0, true, true, false, The_BiGTrue, Frust_Set_UVL},
      {32, 1, true, false, false, The_BiTrue, Frust_Set_UV},
      {32, 0, true, false, false, The_BiTrue, Frust_Set_UV},
      {24, 1, true, true, false, Spirit_16, Frust_Set_UVL},  // no row: unchanged
      {12, 0, false, false, false, Spirit_16, Frust_Set_UVL},
  };
  const int saved_bpp = BPP, saved_mmx = MMXState;
  for (const Case& c : cases) {
    BPP = c.bpp;
    MMXState = c.mmx;
    // Two meshes: the face under test comes second in its mesh, after an
    // untextured first face, so the first-face rule leaves it alone.
    Material first{}, m{};
    m.Txtr = c.T ? &tx : nullptr;
    m.Flags = uint8_t((c.G ? Mat_Gouraud : 0) | (c.X ? Mat_Transparent : 0) | Mat_TwoSided);
    Face faces[2] = {};
    faces[0].Mat = &first;
    faces[1].Mat = &m;
    for (Face& f : faces) {
      f.Filler = Spirit_16;  // sentinels that no row chooses for a face
      f.Setup = Frust_Set_UVL;
    }
    _TriMesh_ mesh{};
    mesh.FNum = 2;
    mesh.Faces = faces;
    _Omni_ o1{}, o2{};
    o1.Next = &o2;
    o1.F.Filler = o2.F.Filler = The_Bilinear;
    Scene sc{};
    sc.TriMeshes = &mesh;
    sc.Omnies = &o1;
    Assign_Fillers(&sc);
    std::string name = std::to_string(c.bpp) + " mmx" + std::to_string(c.mmx) + (c.T ? " T" : "") + (c.G ? " G" : "") +
                       (c.X ? " X" : "");
    EXPECT_EQ(faces[1].Filler, c.filler) << name;
    EXPECT_EQ(faces[1].Setup, c.setup) << name;
    EXPECT_EQ(m.Flags & Mat_Gouraud, c.G ? Mat_Gouraud : 0) << name;
    EXPECT_EQ(mesh.Flags & Obj_Unlit, 0) << name;
    FillerRoutine flare = c.bpp == 8 ? Dark_Sprite
                          : c.bpp == 15 || c.bpp == 16 ? Spirit_16
                          : c.bpp == 32 ? (c.mmx ? The_MMX_Scalar : The_Seven_UP)
                                        : The_Bilinear;
    EXPECT_EQ(o1.F.Filler, flare) << name;
    EXPECT_EQ(o2.F.Filler, flare) << name;
  }
  BPP = saved_bpp;
  MMXState = saved_mmx;
}

// Below 32 bits a mesh whose first face is textured is drawn unlit, and that
// face's material loses Mat_Gouraud (so its faces get no lit filler).
TEST(Selection, UnlitRuleBelow32Bits) {
  Texture tx{};
  struct Case {
    int bpp;
    bool first_textured;
    bool unlit;
  } cases[] = {{8, true, true}, {16, true, true}, {24, true, true}, {32, true, false}, {8, false, false}};
  const int saved_bpp = BPP;
  for (const Case& c : cases) {
    BPP = c.bpp;
    Material lit{}, other{};
    lit.Txtr = c.first_textured ? &tx : nullptr;
    lit.Flags = Mat_Gouraud | Mat_TwoSided;
    other.Txtr = &tx;
    other.Flags = Mat_Gouraud;
    Face faces[3] = {};
    faces[0].Mat = &lit;
    faces[1].Mat = &other;
    faces[2].Mat = &lit;
    _TriMesh_ mesh{};
    mesh.FNum = 3;
    mesh.Faces = faces;
    mesh.Flags = Obj_Shown;
    Scene sc{};
    sc.TriMeshes = &mesh;
    Assign_Fillers(&sc);
    EXPECT_EQ((mesh.Flags & Obj_Unlit) != 0, c.unlit) << c.bpp;
    EXPECT_EQ(lit.Flags, c.unlit ? Mat_TwoSided : Mat_Gouraud | Mat_TwoSided) << c.bpp;
    EXPECT_EQ(other.Flags, Mat_Gouraud) << c.bpp;  // only the first face's material
    EXPECT_TRUE(mesh.Flags & Obj_Shown);
  }
  BPP = saved_bpp;
}
