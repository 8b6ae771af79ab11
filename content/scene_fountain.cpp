// scene_fountain.cpp -- the fountain scene: a night plaza of flagstones with a
// round basin and its fountain in the middle, benches and lamp posts around
// it, six lightning pylons on a wide circle and a square of houses behind,
// under the sky of fountain_sky.cpp, flown through by the camera of
// fountain_camera.cpp. Lights: the first lights the fountain from above its
// bowl, the second hangs in a lamp post; the third to eighth sit on the pylon
// tops (the strike points) as small red warning lights that light nothing;
// after them the other three lamps. The textures are painted a little dark:
// the part brightens them when it loads them.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "content/fountain_camera.h"
#include "content/fountain_kit.h"
#include "content/fountain_sky.h"
#include "content/image_writers.h"
#include "content/scene_kit.h"
#include "content/scenes.h"
#include "show/Timeline.h"

using namespace Fountain;

namespace {
// ---------------------------------------------------------------- textures

// Distance to the nearest joint of a brick bond: rows of height h, bricks of
// width w, every other row shifted by half a brick. Also names the brick.
float Joint(int x, int y, int w, int h, int* id) {
  int row = y / h;
  int xs = (x + (row & 1) * w / 2) % 256;
  int col = xs / w;
  *id = row * 64 + col;
  int dx = std::min(xs % w, w - 1 - xs % w), dy = std::min(y % h, h - 1 - y % h);
  return float(std::min(dx, dy));
}

// Flagstones: large slabs in a half-offset bond with dark joints, each slab
// its own tone, worn by noise.
RgbImage Tex_Paving() {
  Canvas c(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      int id;
      float j = Joint(x, y, 64, 64, &id);
      float tone = 0.78f + 0.3f * Hash01(id, 7, 1);
      float n = Fbm(float(x), float(y), 4, 11, 8);
      float grit = Hash01(x, y, 3) * 0.06f;
      float v = (0.30f + 0.18f * n + grit) * tone;
      float edge = j < 2 ? 0.35f : (j < 3 ? 0.7f : 1.0f);
      Put(c, x, y, v * 1.05f * edge, v * 1.0f * edge, v * 0.92f * edge);
    }
  }
  return c.ToRgb();
}

// Pale sandstone blocks for the basin and the fountain.
RgbImage Tex_Stone() {
  Canvas c(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      int id;
      float j = Joint(x, y, 64, 32, &id);
      float n = Fbm(float(x), float(y), 5, 21, 8);
      float v = (0.46f + 0.2f * n + 0.06f * Hash01(id, 1, 2)) * (j < 1.5f ? 0.45f : 1.0f);
      Put(c, x, y, v * 1.1f, v * 1.0f, v * 0.82f);
    }
  }
  return c.ToRgb();
}

// Night water: deep blue with moving-looking ripple highlights.
RgbImage Tex_Water() {
  Canvas c(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      float u = float(x) * 2 * Pi / 256, v = float(y) * 2 * Pi / 256;
      float w = std::sin(u * 3 + std::sin(v * 2) * 1.5f) * 0.5f + std::sin(v * 5 + std::sin(u * 2) * 2) * 0.5f;
      float hi = std::pow(Clamp01(w * 0.5f + 0.5f), 6.0f);
      float n = Fbm(float(x), float(y), 3, 31, 8);
      Put(c, x, y, 0.04f + 0.25f * hi, 0.12f + 0.1f * n + 0.35f * hi, 0.28f + 0.15f * n + 0.45f * hi);
    }
  }
  return c.ToRgb();
}

// A facade of 4 x 4 windows; some windows lit warm, the rest dark glass.
RgbImage Tex_Facade(float wr, float wg, float wb, int seed, bool tall) {
  Canvas c(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      int cx = x / 64, cy = y / 64, lx = x % 64, ly = y % 64;
      float n = Fbm(float(x), float(y), 4, seed, 8);
      int brickId;
      float bj = Joint(x, y, 16, 8, &brickId);
      float wall = (0.75f + 0.35f * n + 0.1f * Hash01(brickId, seed, 5)) * (bj < 1 ? 0.75f : 1.0f);
      float r = wr * wall, g = wg * wall, b = wb * wall;
      int x0 = tall ? 20 : 12, x1 = tall ? 44 : 52, y0 = tall ? 8 : 16, y1 = tall ? 56 : 48;
      if (lx >= x0 - 3 && lx < x1 + 3 && ly >= y0 - 3 && ly < y1 + 3) {  // the frame
        r = g = b = 0.1f;
      }
      if (lx >= x0 && lx < x1 && ly >= y0 && ly < y1) {
        bool lit = Hash01(cx, cy, seed * 3 + 1) < 0.35f;
        float t = float(ly - y0) / float(y1 - y0);
        if (lit) {
          r = 0.95f - 0.2f * t;
          g = 0.72f - 0.2f * t;
          b = 0.32f - 0.1f * t;
        } else {
          r = 0.05f + 0.06f * t;
          g = 0.07f + 0.07f * t;
          b = 0.12f + 0.1f * t;
        }
        if (lx == (x0 + x1) / 2 || ly == (y0 + y1) / 2) r = g = b = 0.08f;  // the glazing bars
      }
      Put(c, x, y, r, g, b);
    }
  }
  return c.ToRgb();
}

// ---------------------------------------------------------------- layout

void AddPylon(BrnObj* o, int i, uint16_t steel, uint16_t glass) {
  const float a = PylonAngleDeg[i] * Pi / 180;
  const float x = PylonRadius * std::cos(a), z = PylonRadius * std::sin(a);
  TurnedBox(o, x, 4, z, 30, 8, 30, a, steel);                 // footing
  TurnedBox(o, x, 104, z, 18, 192, 18, a, steel, 0.35f);      // the mast, tapering
  TurnedBox(o, x, 178, z, 8, 5, 90, a, steel);                // cross arm, along the circle
  TurnedBox(o, x, 150, z, 6, 4, 56, a, steel);                // lower arm
  // Insulator strings: stacked discs under the arm ends and on the top.
  const float c = std::cos(a), s = std::sin(a);
  for (float side : {-40.0f, 40.0f}) {
    float ax = x - side * s, az = z + side * c;
    for (int k = 0; k < 3; ++k) TurnedBox(o, ax, 170 - float(k) * 5, az, 8, 2.5f, 8, a + 0.785f, glass);
  }
  for (int k = 0; k < 4; ++k) {
    TurnedBox(o, x, 200 + float(k) * 4.5f, z, 9 - float(k), 2.5f, 9 - float(k), a + 0.785f, glass);
  }
  TurnedBox(o, x, 201 + 7.5f, z, 2, 15, 2, a, steel);  // the lightning rod, its tip at the light
}

void AddOmniAt(BrnScene* s, const char* name, uint8_t r, uint8_t g, uint8_t b, V3 at, float intensity, bool lights) {
  BrnLgt* l = Brn_AddOmni(s, name, r, g, b);
  BrnKeyDesc k;
  k.pos[0] = at.x;
  k.pos[1] = at.y;
  k.pos[2] = at.z;
  Brn_AddLightKey(l, k);
  Brn_AddIntensity(l, 0, intensity);
  // Without a range the light adds no light to the scene: only its flare.
  if (lights) Brn_AddRange(l, 0, 1000);
}

// The plaza: flagstone rings from the basin out to the horizon's wall.
void AddPlaza(BrnScene* s) {
  BrnObj* plaza = Brn_AddMesh(s, "Plaza");
  uint16_t pave = Brn_AddMaterial(plaza, Textured("Paving", "FntPave.JPG", "Planar Image Map", 2, 160));
  const std::vector<float> radii = {BasinRadius, 150, 200, 270, 360, 480, 640, 850, 1150, 1600, 2400, SkyRadius};
  Rings(plaza, radii, std::vector<float>(radii.size(), 0.0f), 32, pave);
  StaticKey(plaza);
}

// The basin (its wall inside and out, a rim, the water) and the fountain in
// it: a plinth, a slim column and the bowl whose rim is the fountain head.
void AddFountain(BrnScene* s) {
  BrnObj* basin = Brn_AddMesh(s, "Basin");
  uint16_t stone = Brn_AddMaterial(basin, Textured("BasinStone", "FntStone.JPG", "Cubic Image Map", 0, 48));
  uint16_t rimStone = Brn_AddMaterial(basin, Textured("RimStone", "FntStone.JPG", "Planar Image Map", 2, 64));
  Brn_Cylinder(basin, 0, 0, 0, BasinRadius, BasinHeight, 32, stone, false);
  InnerWall(basin, BasinInner, 1, BasinHeight, 32, stone);
  Rings(basin, {BasinInner, BasinRadius}, {BasinHeight, BasinHeight}, 32, rimStone);
  StaticKey(basin);

  BrnObj* water = Brn_AddMesh(s, "Water");
  uint16_t wet = Brn_AddMaterial(water, Textured("Water", "FntWater.JPG", "Planar Image Map", 2, 90));
  Rings(water, {0.5f, 50, BasinInner}, {1.5f, 1.5f, 1.5f}, 32, wet);
  StaticKey(water);

  BrnObj* head = Brn_AddMesh(s, "Fountain");
  uint16_t carved = Brn_AddMaterial(head, Textured("Carved", "FntStone.JPG", "Cubic Image Map", 0, 32));
  uint16_t bowlWater = Brn_AddMaterial(head, Textured("BowlWater", "FntWater.JPG", "Planar Image Map", 2, 40));
  Brn_Cylinder(head, 0, 0, 0, 20, 9, 12, carved, false);
  Rings(head, {6, 20}, {9, 9}, 12, carved);
  Brn_Cylinder(head, 0, 9, 0, 6, 26, 8, carved, false);
  Cone(head, 6, 35, 26, 42.2f, 16, carved);
  Brn_Cylinder(head, 0, 42.2f, 0, 26, 1.2f, 16, carved, false);
  Rings(head, {1, 22, 26}, {42.9f, 42.9f, HeadHeight}, 16, bowlWater);
  StaticKey(head);
}

// Benches round the basin, along it, and lamp posts on the diagonals.
void AddStreetFurniture(BrnScene* s) {
  BrnObj* benches = Brn_AddMesh(s, "Benches");
  uint16_t wood = Brn_AddMaterial(benches, Plain("Wood", 150, 100, 60));
  uint16_t iron = Brn_AddMaterial(benches, Plain("Iron", 60, 62, 66));
  for (int i = 0; i < 8; ++i) {
    float a = (22.5f + 45.0f * float(i)) * Pi / 180, r = BenchRadius;
    float x = r * std::cos(a), z = r * std::sin(a), turn = a + Pi / 2;
    float bx = x + 8 * std::cos(a), bz = z + 8 * std::sin(a);  // backrest on the outer side
    TurnedBox(benches, x, 12, z, 56, 2.5f, 14, turn, wood);
    TurnedBox(benches, bx, 20, bz, 56, 12, 2, turn, wood);
    for (float side : {-24.0f, 24.0f}) {
      float lx = x + side * std::cos(turn), lz = z + side * std::sin(turn);
      TurnedBox(benches, lx, 6, lz, 3, 12, 14, turn, iron);
    }
  }
  StaticKey(benches);

  BrnObj* lamps = Brn_AddMesh(s, "LampPosts");
  uint16_t pole = Brn_AddMaterial(lamps, Plain("LampIron", 50, 55, 60));
  uint16_t globe = Brn_AddMaterial(lamps, Plain("LampGlass", 255, 235, 180));
  for (float deg : LampAngleDeg) {
    float a = deg * Pi / 180;
    float x = LampRadius * std::cos(a), z = LampRadius * std::sin(a);
    TurnedBox(lamps, x, 3, z, 10, 6, 10, a, pole);
    TurnedBox(lamps, x, 55, z, 4, 100, 4, a, pole, 0.6f);
    TurnedBox(lamps, x, LampGlobe, z, 9, 10, 9, a + 0.785f, globe, 0.7f);
    TurnedBox(lamps, x, LampGlobe + 7, z, 12, 4, 12, a + 0.785f, pole, 0.3f);
  }
  StaticKey(lamps);
}

// The pylons, a mesh each so that those out of view are culled whole, and
// the square of houses round the plaza: five a side, of varied height, low
// enough that the horizon shows over their roofs.
void AddPylonsAndHouses(BrnScene* s) {
  for (int i = 0; i < 6; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Pylon%d", i + 1);
    BrnObj* pylon = Brn_AddMesh(s, name);
    uint16_t steel = Brn_AddMaterial(pylon, Plain("Steel", 165, 170, 185));
    uint16_t porcelain = Brn_AddMaterial(pylon, Plain("Insulators", 170, 190, 150));
    AddPylon(pylon, i, steel, porcelain);
    StaticKey(pylon);
  }

  BrnObj* houses = Brn_AddMesh(s, "Houses");
  uint16_t house1 = Brn_AddMaterial(houses, Textured("House1", "FntHouse1.JPG", "Cubic Image Map", 0, 128));
  uint16_t house2 = Brn_AddMaterial(houses, Textured("House2", "FntHouse2.JPG", "Cubic Image Map", 0, 128));
  for (int side = 0; side < 4; ++side) {
    for (int k = 0; k < 5; ++k) {
      float along = -1000 + 500 * float(k), away = HouseDistance + 90 * Hash01(side, k, 9);
      float w = 300 + 120 * Hash01(side, k, 10), d = 220, h = 150 + 230 * Hash01(side, k, 11);
      float x = side == 0 ? along : (side == 1 ? away : (side == 2 ? -along : -away));
      float z = side == 0 ? away : (side == 1 ? -along : (side == 2 ? -away : along));
      bool alongX = side % 2 == 0;
      Brn_Box(houses, x, h / 2, z, alongX ? w : d, h, alongX ? d : w, (side + k) % 2 ? house1 : house2);
    }
  }
  StaticKey(houses);
}

// The fountain's crown light, the lamp, the six pylon tops (which the part
// reads as its strike points, in this order), then the other lamps.
void AddLights(BrnScene* s) {
  AddOmniAt(s, "FountainLight", 150, 190, 255, V3{0, 70, 0}, 9000, true);
  AddOmniAt(s, "LampLight", 255, 205, 140, OnCircle(LampAngleDeg[0], LampRadius, 100), 8000, true);
  char name[16];
  for (int i = 0; i < 6; ++i) {
    std::snprintf(name, sizeof name, "PylonTop%d", i + 1);
    AddOmniAt(s, name, 255, 70, 50, PylonTopAt(i), 1, false);
  }
  for (int i = 1; i < 4; ++i) {
    std::snprintf(name, sizeof name, "LampLight%d", i + 1);
    AddOmniAt(s, name, 255, 205, 140, OnCircle(LampAngleDeg[i], LampRadius, 100), 8000, true);
  }
}
}  // namespace

bool Write_FountainScene(const std::string& out) {
  bool ok = true;
  ok &= Write_JPEG(out + "/Textures/FntPave.JPG", Darker(Tex_Paving()), 90);
  ok &= Write_JPEG(out + "/Textures/FntStone.JPG", Darker(Tex_Stone()), 90);
  ok &= Write_JPEG(out + "/Textures/FntWater.JPG", Darker(Tex_Water()), 90);
  ok &= Write_JPEG(out + "/Textures/FntHouse1.JPG", Darker(Tex_Facade(0.36f, 0.27f, 0.22f, 41, false)), 90);
  ok &= Write_JPEG(out + "/Textures/FntHouse2.JPG", Darker(Tex_Facade(0.3f, 0.31f, 0.34f, 57, true)), 90);
  ok &= Write_FountainSkyTextures(out);

  // The scene's frames spread over the part's length.
  BrnScene* s = Brn_NewScene(0, Show::FountainFrames);
  AddPlaza(s);
  AddFountain(s);
  AddStreetFurniture(s);
  AddPylonsAndHouses(s);
  Add_FountainSky(s);
  AddLights(s);
  Add_FountainCamera(s);
  ok &= Save_Scene(s, out + "/Scenes/Fountain.BRN");
  return ok;
}
