// The scene viewer, orbit-view, on scenes made with the authoring API: its
// exit codes and where its pictures land.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/BRN/BRN_Author.h"
#include "tests/brn_shapes.h"
#include "tests/e2e.h"
#include "tests/guest.h"
#include "tests/run_tool.h"
#include "tools/png_io.h"

namespace {
class ViewerTest : public testing::Test {
 protected:
  void SetUp() override {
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
