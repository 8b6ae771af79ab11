// scene_crash.cpp -- "Scenes/Crash.BRN": a derailed night train in a snowy
// valley, made to be flown through with the free camera (which starts at
// (0, 0, -100) looking along +z). A locomotive on its side, cars thrown
// across the line, fires glowing at the wreck, lamps along the track, pines
// on the slopes, a moon over the hills.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/art.h"
#include "content/scenes.h"
#include "content/scene_kit.h"
#include "engine/BRN/BRN_Author.h"

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kGround = -40;  // height of the railway bed

// ---------------------------------------------------------------- textures
// Snow with drifts and tracks of grass poking through; tiles both ways.
RgbImage SnowTexture() {
  Canvas c(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      float* p = c.At(x, y);
      float n = Fbm(float(x), float(y), 5, 3), g = Fbm(float(x), float(y), 3, 11);
      float grass = Clamp01((g - 0.58f) * 5);
      float v = 0.78f + 0.22f * n;
      p[0] = v * (0.86f - 0.5f * grass);
      p[1] = v * (0.90f - 0.35f * grass);
      p[2] = v * (1.00f - 0.6f * grass);
    }
  }
  return c.ToRgb();
}

// Painted carriage sides: dark red panels, a cream stripe, a row of windows
// and scratches; the cubic map puts it on every wall.
RgbImage CarTexture() {
  Canvas c(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      float* p = c.At(x, y);
      float n = Fbm(float(x), float(y), 4, 21);
      p[0] = 0.50f + 0.15f * n;
      p[1] = 0.10f + 0.05f * n;
      p[2] = 0.08f + 0.04f * n;
      if (y > 150 && y < 166) p[0] = 0.92f, p[1] = 0.82f, p[2] = 0.55f;
      bool window = y > 60 && y < 130 && (x % 64) > 10 && (x % 64) < 54;
      if (window) {
        float glow = 0.6f + 0.4f * Hash01(x / 64, 0, 5);
        p[0] = 1.0f * glow, p[1] = 0.80f * glow, p[2] = 0.40f * glow;
      }
      if (Hash01(x, y / 3, 9) > 0.985f) p[0] = p[1] = p[2] = 0.35f;  // scratches
      if ((x % 64) < 2 || y < 4 || y > 250) p[0] *= 0.4f, p[1] *= 0.4f, p[2] *= 0.4f;  // panel seams
    }
  }
  return c.ToRgb();
}

// Black iron with rivets and soot for the locomotive.
RgbImage IronTexture() {
  Canvas c(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      float* p = c.At(x, y);
      float n = Fbm(float(x), float(y), 5, 41);
      float v = 0.18f + 0.22f * n;
      p[0] = v * 1.1f, p[1] = v, p[2] = v * 0.95f;
      if ((x % 32) == 16 && (y % 32) < 28 && (y % 4) == 0) p[0] = p[1] = p[2] = 0.7f;  // rivets
      if (y % 128 < 6) p[0] = 0.75f, p[1] = 0.55f, p[2] = 0.2f;  // brass bands
    }
  }
  return c.ToRgb();
}

// The night sky: deep blue to black with stars, a faint aurora.
RgbImage SkyTexture() {
  Canvas c(256, 256);
  for (int y = 0; y < 256; ++y) {
    float t = float(y) / 255.0f;
    for (int x = 0; x < 256; ++x) {
      float* p = c.At(x, y);
      p[0] = 0.01f + 0.04f * t;
      p[1] = 0.02f + 0.06f * t;
      p[2] = 0.06f + 0.16f * t;
      float a = Fbm(float(x), float(y) * 0.3f, 4, 61);
      float aur = Clamp01((a - 0.55f) * 4) * Clamp01(1 - std::fabs(t - 0.35f) * 4);
      p[1] += 0.35f * aur;
      p[2] += 0.15f * aur;
      float s = Hash01(x, y, 77);
      if (s > 0.992f && t < 0.8f) {
        float k = (s - 0.992f) * 125;
        p[0] += k, p[1] += k, p[2] += k;
      }
    }
  }
  return c.ToRgb();
}

RgbImage MoonTexture() {
  Canvas c(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      float* p = c.At(x, y);
      float n = Fbm(float(x), float(y), 5, 83);
      float v = 0.75f + 0.25f * n - (n > 0.6f ? 0.2f : 0.0f);
      p[0] = v * 0.95f, p[1] = v * 0.97f, p[2] = v;
    }
  }
  return c.ToRgb();
}

// Dark needles for the pines.
RgbImage PineTexture() {
  Canvas c(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      float* p = c.At(x, y);
      float n = Fbm(float(x) * 2, float(y), 4, 97);
      p[0] = 0.05f + 0.08f * n;
      p[1] = 0.22f + 0.25f * n;
      p[2] = 0.10f + 0.10f * n;
      if (Hash01(x, y, 98) > 0.97f) p[0] = p[1] = p[2] = 0.85f;  // snow on the needles
    }
  }
  return c.ToRgb();
}

// ---------------------------------------------------------------- geometry
uint16_t AddMat(BrnObj* o, const char* name, const char* texture, const char* projection, float size,
                  bool lit = true, uint16_t axis = 0) {
  BrnMaterialDesc m;
  m.name = name;
  m.texture = texture;
  m.projection = projection;
  m.smooth = lit;
  m.axis = axis;
  m.size[0] = m.size[1] = m.size[2] = size;
  return Brn_AddMaterial(o, m);
}

BrnKeyDesc Key(float x, float y, float z, float h = 0, float p = 0, float b = 0) {
  BrnKeyDesc k;
  k.pos[0] = x;
  k.pos[1] = y;
  k.pos[2] = z;
  k.hpb[0] = h;
  k.hpb[1] = p;
  k.hpb[2] = b;
  return k;
}

// The valley floor: flat along the line (x near 0), rising into hills on
// both sides.
float Height(float x, float z) {
  float side = Clamp01((std::fabs(x) - 60) / 400);
  float hills = Fbm(x * 0.12f + 500, z * 0.12f + 500, 4, 7);
  return kGround - 4 + side * side * 260 * (0.4f + hills) + 6 * Fbm(x * 0.5f + 900, z * 0.5f + 900, 2, 13);
}

// The ground as tiles (one mesh each, so culling works per tile). A light
// leaves out every mesh whose bounding sphere reaches it, so each tile has
// its origin far below it: the lamps and fires standing on a tile still
// reach it.
void AddGround(BrnScene* s) {
  const float x0 = -900, z0 = -700, cell = 50, drop = 2000;
  const int tiles = 6, cells = 6;  // 6 x 6 tiles of 6 x 6 cells: 1800 x 1800 units
  for (int ty = 0; ty < tiles; ++ty) {
    for (int tx = 0; tx < tiles; ++tx) {
      BrnObj* o = Brn_AddMesh(s, "Ground");
      uint16_t mat = AddMat(o, "Snow", "CrSnow.JPG", "Planar Image Map", 120, true, 2);
      float ox = x0 + float(tx * cells) * cell, oz = z0 + float(ty * cells) * cell;
      for (int j = 0; j <= cells; ++j) {
        for (int i = 0; i <= cells; ++i) {
          float x = ox + float(i) * cell, z = oz + float(j) * cell;
          Brn_AddVertex(o, x, Height(x, z) + drop, z);
        }
      }
      auto at = [&](int i, int j) { return uint16_t(j * (cells + 1) + i); };
      for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) Brn_AddPolygon(o, {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)}, mat);
      }
      Brn_AddKey(o, Key(0, -drop, 0));
    }
  }
}

// Rails and sleepers, the stretch before the wreck intact.
void AddTrack(BrnScene* s) {
  BrnObj* o = Brn_AddMesh(s, "Track");
  BrnMaterialDesc steel;
  steel.name = "Rail";
  steel.r = steel.g = steel.b = 180;
  uint16_t rail = Brn_AddMaterial(o, steel);
  uint16_t wood = AddMat(o, "Sleeper", "CrIron.JPG", "Cubic Image Map", 30);
  for (float z = -650; z < 180; z += 14) Brn_Box(o, 0, kGround + 1, z, 22, 2, 5, wood);
  for (float x : {-6.0f, 6.0f}) Brn_Box(o, x, kGround + 3, -235, 1.5f, 2, 830, rail);
  Brn_AddKey(o, Key(0, 0, 0));
}

// A carriage: body, roof and a cylinder of wheels under each end, its own
// origin at its centre so a key can throw it about.
void AddCar(BrnScene* s, const char* name, float x, float y, float z, float heading, float pitch, float bank) {
  BrnObj* o = Brn_AddMesh(s, name);
  uint16_t paint = AddMat(o, "Paint", "CrCar.JPG", "Cubic Image Map", 48);
  uint16_t iron = AddMat(o, "Iron", "CrIron.JPG", "Cubic Image Map", 40);
  Brn_Box(o, 0, 0, 0, 14, 14, 52, paint);
  Brn_Box(o, 0, 8, 0, 12, 2, 50, iron);
  for (float zz : {-18.0f, 18.0f}) Brn_Box(o, 0, -9, zz, 12, 4, 10, iron);
  Brn_AddKey(o, Key(x, y, z, heading, pitch, bank));
}

// The locomotive, on its side: boiler (a cylinder laid along z), cab and
// chimney.
void AddEngine(BrnScene* s, float x, float y, float z, float heading, float bank) {
  BrnObj* o = Brn_AddMesh(s, "Locomotive");
  uint16_t iron = AddMat(o, "Iron", "CrIron.JPG", "Cylindrical Image Map", 40);
  uint16_t paint = AddMat(o, "Paint", "CrCar.JPG", "Cubic Image Map", 48);
  // The cylinder is made along y; lay it along z by hand.
  BrnObj tmp{};
  Brn_Cylinder(&tmp, 0, -20, 0, 7, 36, 12, 0);
  uint32_t first = o->NumVerts;
  for (uint32_t i = 0; i < tmp.NumVerts; ++i) Brn_AddVertex(o, tmp.Verts[i * 3], tmp.Verts[i * 3 + 2] + 2, tmp.Verts[i * 3 + 1] + 4);
  for (uint32_t i = 0; i < tmp.NumFaces; ++i) {
    std::vector<uint16_t> c;
    for (uint16_t k = 0; k < tmp.Faces[i].NumCorners; ++k) c.push_back(uint16_t(first + tmp.Faces[i].Corners[k]));
    // Swapping y and z mirrors the solid: reverse the winding back.
    std::reverse(c.begin(), c.end());
    Brn_AddPolygon(o, c, iron);
    std::free(tmp.Faces[i].Corners);
  }
  std::free(tmp.Faces);
  std::free(tmp.Verts);
  Brn_Box(o, 0, 4, -20, 15, 16, 12, paint);  // cab
  Brn_Box(o, 0, 11, 15, 3, 8, 3, iron);      // chimney
  Brn_Box(o, 0, -7, 0, 12, 4, 44, iron);     // frame and wheels
  Brn_AddKey(o, Key(x, y, z, heading, 0, bank));
}

void AddPine(BrnObj* o, float x, float z, float h, uint16_t mat) {
  float y = Height(x, z) - 2;
  const int n = 6;
  uint16_t apex = uint16_t(Brn_AddVertex(o, x, y + h, z));
  std::vector<uint16_t> ring;
  for (int i = 0; i < n; ++i) {
    float a = 2 * kPi * float(i) / float(n);
    ring.push_back(uint16_t(Brn_AddVertex(o, x + 0.3f * h * std::cos(a), y + 0.15f * h, z + 0.3f * h * std::sin(a))));
  }
  for (int i = 0; i < n; ++i) Brn_AddPolygon(o, {apex, ring[size_t((i + 1) % n)], ring[size_t(i)]}, mat);
}

// The wreck ahead of the camera: the engine ran off the end of the line
// and rolled; the cars behind it folded across the track.
void AddWreck(BrnScene* s) {
  AddEngine(s, 26, kGround + 8, 280, 28, 78);
  AddCar(s, "Car 1", 10, kGround + 9, 215, -48, 4, 12);
  AddCar(s, "Car 2", -14, kGround + 7, 160, 70, -3, -88);
  AddCar(s, "Car 3", -4, kGround + 10, 98, 16, 6, 6);
  AddCar(s, "Car 4", 0, kGround + 11, 38, 2, 0, 0);
  AddCar(s, "Car 5", 0, kGround + 11, -18, 0, 0, 0);
}

// Lamp posts along the line, alternately left and right of it; returns
// where each lamp hangs (x, z), for its light.
std::vector<std::pair<float, float>> AddLampPosts(BrnScene* s) {
  BrnObj* posts = Brn_AddMesh(s, "Lamp posts");
  uint16_t iron = AddMat(posts, "Iron", "CrIron.JPG", "Cubic Image Map", 20);
  std::vector<std::pair<float, float>> lamps;
  for (float z = -420; z <= 300; z += 120) {
    float x = (int(z + 420) / 120) % 2 ? 28.0f : -28.0f;
    Brn_Box(posts, x, kGround + 22, z, 2, 44, 2, iron);
    Brn_Box(posts, x * 0.85f, kGround + 44, z, 10, 1.5f, 1.5f, iron);
    lamps.push_back({x * 0.75f, z});
  }
  Brn_AddKey(posts, Key(0, 0, 0));
  return lamps;
}

// Pines on both slopes, thicker near the line.
void AddPines(BrnScene* s, SceneRng& rng) {
  BrnObj* pines = Brn_AddMesh(s, "Pines");
  uint16_t needles = AddMat(pines, "Needles", "CrPine.JPG", "Cylindrical Image Map", 40, true, 2);
  for (int i = 0; i < 110; ++i) {
    float side = i % 2 ? 1.0f : -1.0f;
    float x = side * (70 + 500 * rng.Next() * rng.Next()), z = -500 + 1400 * rng.Next();
    AddPine(pines, x, z, 30 + 40 * rng.Next(), needles);
  }
  Brn_AddKey(pines, Key(0, 0, 0));
}

// The sky: unlit, far away, four walls around the valley, so it is there
// whichever way the camera turns.
void AddSky(BrnScene* s) {
  BrnObj* sky = Brn_AddMesh(s, "Sky");
  uint16_t skyMat[2];
  for (int k = 0; k < 2; ++k) {
    BrnMaterialDesc sm;
    sm.name = "Sky";
    sm.texture = "CrSky.JPG";
    sm.projection = "Planar Image Map";
    sm.smooth = false;
    sm.axis = k == 0 ? 0 : 1;  // walls across z, walls across x
    sm.size[0] = sm.size[2] = 4800;
    sm.size[1] = 3800;
    sm.centre[1] = 1300;
    skyMat[k] = Brn_AddMaterial(sky, sm);
  }
  for (int k = 0; k < 4; ++k) {
    // The wall ahead (z = +2400, facing back along -z), turned about y.
    float c = std::cos(float(k) * kPi / 2), sn = std::sin(float(k) * kPi / 2);
    auto v = [&](float x, float y) { return uint16_t(Brn_AddVertex(sky, c * x + sn * 2400, y, -sn * x + c * 2400)); };
    uint16_t a = v(-2400, -600), b = v(2400, -600), cc = v(2400, 3200), d = v(-2400, 3200);
    Brn_AddPolygon(sky, {d, cc, b, a}, skyMat[k % 2]);
  }
  Brn_AddKey(sky, Key(0, 0, 0));
}

// The moon: an unlit disc over the hills, facing the valley.
void AddMoon(BrnScene* s) {
  BrnObj* moon = Brn_AddMesh(s, "Moon");
  BrnMaterialDesc mm;
  mm.name = "Moon";
  mm.texture = "CrMoon.JPG";
  mm.projection = "Planar Image Map";
  mm.smooth = false;
  mm.size[0] = mm.size[1] = 160;
  uint16_t moonMat = Brn_AddMaterial(moon, mm);
  std::vector<uint16_t> disc;
  for (int i = 0; i < 20; ++i) {
    float a = -2 * kPi * float(i) / 20;  // facing -z, towards the valley
    disc.push_back(uint16_t(Brn_AddVertex(moon, 80 * std::cos(a), 80 * std::sin(a), 0)));
  }
  Brn_AddPolygon(moon, disc, moonMat);
  Brn_AddKey(moon, Key(-700, 900, 2300));
}

// A light that flickers slowly: the scene plays 0.3 frames a second, so a
// key every few frames is a slow breathing.
void AddFlicker(BrnScene* s, SceneRng& rng, const char* name, uint8_t r, uint8_t g, uint8_t b, float x, float y,
                float z, float intensity) {
  BrnLgt* l = Brn_AddOmni(s, name, r, g, b);
  Brn_AddLightKey(l, Key(x, y, z));
  Brn_AddRange(l, 0, 1);
  for (int f = 0; f <= 300; f += 3) Brn_AddIntensity(l, float(f), intensity * (0.75f + 0.5f * rng.Next()));
}

// The fires at the wreck, the lamps along the line, and the moonlight.
void AddLights(BrnScene* s, SceneRng& rng, const std::vector<std::pair<float, float>>& lamps) {
  AddFlicker(s, rng, "Fire", 255, 130, 30, 18, kGround + 14, 248, 90);
  AddFlicker(s, rng, "Fire", 255, 90, 20, -32, kGround + 8, 180, 70);
  AddFlicker(s, rng, "Fire", 255, 160, 60, 44, kGround + 6, 308, 80);
  for (auto [x, z] : lamps) AddFlicker(s, rng, "Lamp", 255, 220, 150, x, kGround + 42, z, 30);
  BrnLgt* moonLight = Brn_AddOmni(s, "Moonlight", 140, 170, 255);
  Brn_AddLightKey(moonLight, Key(-700, 900, 1800));
  Brn_AddRange(moonLight, 0, 1);
  Brn_AddIntensity(moonLight, 0, 9000);
}

bool WriteTextures(const std::string& out) {
  bool ok = Write_JPEG(out + "/Textures/CrSnow.JPG", SnowTexture(), 90);
  ok &= Write_JPEG(out + "/Textures/CrCar.JPG", CarTexture(), 90);
  ok &= Write_JPEG(out + "/Textures/CrIron.JPG", IronTexture(), 90);
  ok &= Write_JPEG(out + "/Textures/CrSky.JPG", SkyTexture(), 90);
  ok &= Write_JPEG(out + "/Textures/CrMoon.JPG", MoonTexture(), 90);
  ok &= Write_JPEG(out + "/Textures/CrPine.JPG", PineTexture(), 90);
  return ok;
}
}  // namespace

bool Write_CrashScene(const std::string& out) {
  mkdir((out + "/Scenes").c_str(), 0755);
  mkdir((out + "/Textures").c_str(), 0755);
  bool ok = WriteTextures(out);
  // A slow scene: the crash part plays 0.3 frames a second.
  BrnScene* s = Brn_NewScene(0, 300);
  AddGround(s);
  AddTrack(s);
  AddWreck(s);
  const std::vector<std::pair<float, float>> lamps = AddLampPosts(s);
  // One stream places the pines, then flickers the fires and lamps.
  SceneRng rng{1999};
  AddPines(s, rng);
  AddSky(s);
  AddMoon(s);
  AddLights(s, rng, lamps);
  // The part flies the free camera; the file's camera (a scene must have
  // one) stands where the free camera starts, looking the same way.
  BrnCamera* cam = Brn_SetCamera(s, 0);
  Brn_AddCameraKey(cam, Key(0, 0, -100));
  ok &= Save_Scene(s, out + "/Scenes/Crash.BRN");
  return ok;
}
