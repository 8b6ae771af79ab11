// scene_fountain.cpp -- the fountain scene: a night plaza of flagstones with a
// round basin and its fountain in the middle, benches and lamp posts around
// it, six lightning pylons on a wide circle, and a square of buildings behind.
// Lights: the first lights the fountain from above its bowl, the second hangs
// in a lamp post; the third to eighth sit on the pylon tops (the strike points)
// as small red warning lights that light nothing. The camera flies for the
// whole part: each pylon is in view when it is struck, and once the vortex
// shows it looks up at the vortex 300 units above the fountain head. The textures
// are painted a little dark: the part brightens them when it loads them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/art.h"
#include "content/image_writers.h"
#include "content/scenes.h"
#include "content/scene_kit.h"
#include "engine/BRN/BRN_Author.h"
#include "show/Timeline.h"

namespace {
constexpr float kPi = 3.14159265f;

// ---------------------------------------------------------------- textures

void Put(Canvas& c, int x, int y, float r, float g, float b) {
  float* p = c.At(x, y);
  p[0] = Clamp01(r);
  p[1] = Clamp01(g);
  p[2] = Clamp01(b);
}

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
      float u = float(x) * 2 * kPi / 256, v = float(y) * 2 * kPi / 256;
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

// The part brightens every texture by 1.2: paint them that much darker.
RgbImage Darker(RgbImage img) {
  for (uint32_t& p : img.px) {
    uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    p = (r * 5 / 6) << 16 | (g * 5 / 6) << 8 | (b * 5 / 6);
  }
  return img;
}

// ---------------------------------------------------------------- shapes

struct V3 {
  float x, y, z;
};

// A box turned by `a` radians about the vertical through (cx, cz): the
// corners and faces of Brn_Box, so the faces look outwards.
void TurnedBox(BrnObj* o, float cx, float cy, float cz, float sx, float sy, float sz, float a, uint16_t mat,
               float topScale = 1) {
  const float c = std::cos(a), s = std::sin(a);
  uint16_t v[8];
  for (int i = 0; i < 8; ++i) {
    float k = (i & 2) ? topScale : 1;  // a tapering mast
    float lx = ((i & 1) ? sx : -sx) / 2 * k, lz = ((i & 4) ? sz : -sz) / 2 * k;
    float ly = ((i & 2) ? sy : -sy) / 2;
    v[i] = uint16_t(Brn_AddVertex(o, cx + lx * c - lz * s, cy + ly, cz + lx * s + lz * c));
  }
  Brn_AddPolygon(o, {v[0], v[2], v[3], v[1]}, mat);
  Brn_AddPolygon(o, {v[4], v[5], v[7], v[6]}, mat);
  Brn_AddPolygon(o, {v[0], v[4], v[6], v[2]}, mat);
  Brn_AddPolygon(o, {v[1], v[3], v[7], v[5]}, mat);
  Brn_AddPolygon(o, {v[0], v[1], v[5], v[4]}, mat);
  Brn_AddPolygon(o, {v[2], v[6], v[7], v[3]}, mat);
}

// Rings about the vertical axis, joined into quads that face up (or, with
// `down`, the other way): ground, rims, water.
void Rings(BrnObj* o, const std::vector<float>& radii, const std::vector<float>& heights, int segments, uint16_t mat,
           bool down = false) {
  std::vector<std::vector<uint16_t>> ring(radii.size());
  for (size_t k = 0; k < radii.size(); ++k) {
    for (int s = 0; s < segments; ++s) {
      float a = 2 * kPi * float(s) / float(segments);
      ring[k].push_back(uint16_t(Brn_AddVertex(o, radii[k] * std::cos(a), heights[k], radii[k] * std::sin(a))));
    }
  }
  for (size_t k = 0; k + 1 < radii.size(); ++k) {
    for (int s = 0; s < segments; ++s) {
      int t = (s + 1) % segments;
      uint16_t a = ring[k][size_t(s)], b = ring[k][size_t(t)], c = ring[k + 1][size_t(t)], d = ring[k + 1][size_t(s)];
      if (down) {
        Brn_AddPolygon(o, {d, c, b, a}, mat);
      } else {
        Brn_AddPolygon(o, {a, b, c, d}, mat);
      }
    }
  }
}

// A cylinder wall facing inwards (the inside of the basin).
void InnerWall(BrnObj* o, float radius, float y0, float y1, int segments, uint16_t mat) {
  std::vector<uint16_t> bottom, top;
  for (int i = 0; i < segments; ++i) {
    float a = 2 * kPi * float(i) / float(segments);
    bottom.push_back(uint16_t(Brn_AddVertex(o, radius * std::cos(a), y0, radius * std::sin(a))));
    top.push_back(uint16_t(Brn_AddVertex(o, radius * std::cos(a), y1, radius * std::sin(a))));
  }
  for (int i = 0; i < segments; ++i) {
    int j = (i + 1) % segments;
    Brn_AddPolygon(o, {bottom[size_t(j)], top[size_t(j)], top[size_t(i)], bottom[size_t(i)]}, mat);
  }
}

// A ring of quads between two circles at two heights, facing out: cones,
// the bowl of the fountain.
void Cone(BrnObj* o, float r0, float y0, float r1, float y1, int segments, uint16_t mat) {
  std::vector<uint16_t> bottom, top;
  for (int i = 0; i < segments; ++i) {
    float a = 2 * kPi * float(i) / float(segments);
    bottom.push_back(uint16_t(Brn_AddVertex(o, r0 * std::cos(a), y0, r0 * std::sin(a))));
    top.push_back(uint16_t(Brn_AddVertex(o, r1 * std::cos(a), y1, r1 * std::sin(a))));
  }
  for (int i = 0; i < segments; ++i) {
    int j = (i + 1) % segments;
    Brn_AddPolygon(o, {bottom[size_t(i)], top[size_t(i)], top[size_t(j)], bottom[size_t(j)]}, mat);
  }
}

void StaticKey(BrnObj* o) { Brn_AddKey(o, BrnKeyDesc{}); }

BrnMaterialDesc Textured(const char* name, const char* file, const char* projection, uint16_t axis, float size) {
  BrnMaterialDesc m;
  m.name = name;
  m.texture = file;
  m.projection = projection;
  m.axis = axis;
  m.size[0] = m.size[1] = m.size[2] = size;
  return m;
}

BrnMaterialDesc Plain(const char* name, uint8_t r, uint8_t g, uint8_t b) {
  BrnMaterialDesc m;
  m.name = name;
  m.r = r;
  m.g = g;
  m.b = b;
  return m;
}

// ---------------------------------------------------------------- layout

// Pylons, in strike order: all six around the plaza, 60 degrees apart, so the
// camera keeps turning the same way from one strike to the next.
constexpr float PylonRadius = 430, PylonTop = 218;
constexpr float PylonAngleDeg[6] = {0, 120, 240, 300, 420, 540};

V3 PylonTopAt(int i) {
  float a = PylonAngleDeg[i] * kPi / 180;
  return V3{PylonRadius * std::cos(a), PylonTop, PylonRadius * std::sin(a)};
}

void AddPylon(BrnObj* o, int i, uint16_t steel, uint16_t glass) {
  const float a = PylonAngleDeg[i] * kPi / 180;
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

// ---------------------------------------------------------------- camera

struct Pose {
  V3 at, look;
};

float Smooth(float t) { return t <= 0 ? 0 : (t >= 1 ? 1 : t * t * (3 - 2 * t)); }
V3 Lerp(V3 a, V3 b, float t) { return V3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t}; }

V3 OnCircle(float deg, float radius, float y) {
  float a = deg * kPi / 180;
  return V3{radius * std::cos(a), y, radius * std::sin(a)};
}

// Camera stations (part ticks): a strike pose looks past the fountain at the
// pylon from the other side of the plaza, a little off the line so the jet
// does not hide the mast.
struct Station {
  float tick, deg, radius, height;
  V3 look;
};

std::vector<Station> Stations() {
  std::vector<Station> st;
  const V3 fountain{0, 70, 0};
  const V3 vortex{-0.053f, 343.381f, 0.251f};
  st.push_back({0, PylonAngleDeg[0] + 120, 900, 260, fountain});
  for (int i = 0; i < Show::Strikes; ++i) {
    V3 p = PylonTopAt(i);
    V3 look{p.x * 0.85f, 190, p.z * 0.85f};
    float deg = PylonAngleDeg[i] + 180 + 24;
    float t = float(Show::StrikeAt[i]);
    // Arrive a little before the strike and drift through it; each strike
    // seen from its own distance and height.
    constexpr float radius[6] = {330, 420, 300, 460, 340, 380}, height[6] = {48, 120, 30, 165, 70, 40};
    st.push_back({t - 120, deg - 6, radius[i], height[i], look});
    st.push_back({t + 90, deg + 4, radius[i] - 10, height[i] + 4, look});
    if (i < 5) {
      float next = float(Show::StrikeAt[i + 1]);
      float mid = (t + 90 + next - 120) / 2;
      if (next - t > 600) {
        // A pass close by the fountain between two strikes.
        st.push_back({mid, (deg + PylonAngleDeg[i + 1] + 180 + 24) / 2, 230, 90, fountain});
      }
    }
  }
  // The held light: pull back and take in the whole plaza.
  st.push_back({float(Show::HeldLightUntil), PylonAngleDeg[5] + 180 + 60, 620, 200, V3{0, 40, 0}});
  // In under the fountain's crown, then up at the vortex.
  st.push_back({float(Show::VortexFrom - 50), PylonAngleDeg[5] + 180 + 95, 190, 24, V3{0, 200, 0}});
  st.push_back({float(Show::VortexFull - 100), PylonAngleDeg[5] + 180 + 115, 165, 22, vortex});
  st.push_back({float(Show::FountainLength), PylonAngleDeg[5] + 180 + 140, 150, 20, vortex});
  return st;
}

Pose CameraAt(const std::vector<Station>& st, float tick) {
  size_t k = 0;
  while (k + 2 < st.size() && st[k + 1].tick <= tick) ++k;
  const Station &a = st[k], &b = st[k + 1];
  float t = Smooth((tick - a.tick) / (b.tick - a.tick));
  float deg = a.deg + (b.deg - a.deg) * t;
  float radius = a.radius + (b.radius - a.radius) * t;
  float height = a.height + (b.height - a.height) * t;
  return Pose{OnCircle(deg, radius, height), Lerp(a.look, b.look, t)};
}

void AddCamera(BrnScene* s) {
  BrnCamera* cam = Brn_SetCamera(s, 0);
  std::vector<Station> st = Stations();
  float lastHeading = 0;
  bool first = true;
  for (int tick = 0; tick <= Show::FountainLength; tick += 50) {
    Pose p = CameraAt(st, float(tick));
    V3 f{p.look.x - p.at.x, p.look.y - p.at.y, p.look.z - p.at.z};
    float len = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    // Forward = (cos p sin h, -sin p, cos p cos h): heading from x and z,
    // pitch positive looking down. Headings are unwrapped so the spline
    // never turns the long way round.
    float heading = std::atan2(f.x, f.z) * 180 / kPi;
    if (!first) {
      while (heading - lastHeading > 180) heading -= 360;
      while (heading - lastHeading < -180) heading += 360;
    }
    first = false;
    lastHeading = heading;
    float pitch = -std::asin(f.y / len) * 180 / kPi;
    BrnKeyDesc k;
    k.frame = float(tick * Show::FountainFramesPer100Ticks) / 100;
    k.pos[0] = p.at.x;
    k.pos[1] = p.at.y;
    k.pos[2] = p.at.z;
    k.hpb[0] = heading;
    k.hpb[1] = pitch;
    k.hpb[2] = 0;
    Brn_AddCameraKey(cam, k);
  }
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
}  // namespace

bool Write_FountainScene(const std::string& out) {
  bool ok = true;
  ok &= Write_JPEG(out + "/Textures/FntPave.JPG", Darker(Tex_Paving()), 90);
  ok &= Write_JPEG(out + "/Textures/FntStone.JPG", Darker(Tex_Stone()), 90);
  ok &= Write_JPEG(out + "/Textures/FntWater.JPG", Darker(Tex_Water()), 90);
  ok &= Write_JPEG(out + "/Textures/FntHouse1.JPG", Darker(Tex_Facade(0.36f, 0.27f, 0.22f, 41, false)), 90);
  ok &= Write_JPEG(out + "/Textures/FntHouse2.JPG", Darker(Tex_Facade(0.3f, 0.31f, 0.34f, 57, true)), 90);

  // The scene's frames spread over the part's length.
  BrnScene* s = Brn_NewScene(0, Show::FountainFrames);

  // The plaza: flagstone rings from the basin outwards, under the buildings.
  BrnObj* plaza = Brn_AddMesh(s, "Plaza");
  uint16_t pave = Brn_AddMaterial(plaza, Textured("Paving", "FntPave.JPG", "Planar Image Map", 2, 160));
  Rings(plaza, {112, 150, 200, 270, 360, 480, 640, 850, 1150, 1600, 2400}, std::vector<float>(11, 0.0f), 32, pave);
  StaticKey(plaza);

  // The basin: its wall, inside and out, a rim, and the water.
  BrnObj* basin = Brn_AddMesh(s, "Basin");
  uint16_t stone = Brn_AddMaterial(basin, Textured("BasinStone", "FntStone.JPG", "Cubic Image Map", 0, 48));
  uint16_t rimStone = Brn_AddMaterial(basin, Textured("RimStone", "FntStone.JPG", "Planar Image Map", 2, 64));
  Brn_Cylinder(basin, 0, 0, 0, 112, 12, 32, stone, false);
  InnerWall(basin, 104, 1, 12, 32, stone);
  Rings(basin, {104, 112}, {12, 12}, 32, rimStone);
  StaticKey(basin);

  BrnObj* water = Brn_AddMesh(s, "Water");
  uint16_t wet = Brn_AddMaterial(water, Textured("Water", "FntWater.JPG", "Planar Image Map", 2, 90));
  Rings(water, {0.5f, 50, 104}, {1.5f, 1.5f, 1.5f}, 32, wet);
  StaticKey(water);

  // The fountain: a plinth in the water, a slim column and the bowl whose
  // rim is the fountain head; the jet leaves through it.
  BrnObj* head = Brn_AddMesh(s, "Fountain");
  uint16_t carved = Brn_AddMaterial(head, Textured("Carved", "FntStone.JPG", "Cubic Image Map", 0, 32));
  uint16_t bowlWater = Brn_AddMaterial(head, Textured("BowlWater", "FntWater.JPG", "Planar Image Map", 2, 40));
  Brn_Cylinder(head, 0, 0, 0, 20, 9, 12, carved, false);
  Rings(head, {6, 20}, {9, 9}, 12, carved);
  Brn_Cylinder(head, 0, 9, 0, 6, 26, 8, carved, false);
  Cone(head, 6, 35, 26, 42.2f, 16, carved);
  Brn_Cylinder(head, 0, 42.2f, 0, 26, 1.2f, 16, carved, false);
  Rings(head, {1, 22, 26}, {42.9f, 42.9f, 43.4f}, 16, bowlWater);
  StaticKey(head);

  // Benches round the basin, along it.
  BrnObj* benches = Brn_AddMesh(s, "Benches");
  uint16_t wood = Brn_AddMaterial(benches, Plain("Wood", 150, 100, 60));
  uint16_t iron = Brn_AddMaterial(benches, Plain("Iron", 60, 62, 66));
  for (int i = 0; i < 8; ++i) {
    float a = (22.5f + 45.0f * float(i)) * kPi / 180, r = 175;
    float x = r * std::cos(a), z = r * std::sin(a), turn = a + kPi / 2;
    float bx = x + 8 * std::cos(a), bz = z + 8 * std::sin(a);  // backrest on the outer side
    TurnedBox(benches, x, 12, z, 56, 2.5f, 14, turn, wood);
    TurnedBox(benches, bx, 20, bz, 56, 12, 2, turn, wood);
    for (float side : {-24.0f, 24.0f}) {
      float lx = x + side * std::cos(turn), lz = z + side * std::sin(turn);
      TurnedBox(benches, lx, 6, lz, 3, 12, 14, turn, iron);
    }
  }
  StaticKey(benches);

  // Lamp posts on the diagonals; the second light hangs in the first one.
  BrnObj* lamps = Brn_AddMesh(s, "LampPosts");
  uint16_t pole = Brn_AddMaterial(lamps, Plain("LampIron", 50, 55, 60));
  uint16_t globe = Brn_AddMaterial(lamps, Plain("LampGlass", 255, 235, 180));
  for (int i = 0; i < 4; ++i) {
    float a = (45.0f + 90.0f * float(i)) * kPi / 180;
    float x = 265 * std::cos(a), z = 265 * std::sin(a);
    TurnedBox(lamps, x, 3, z, 10, 6, 10, a, pole);
    TurnedBox(lamps, x, 55, z, 4, 100, 4, a, pole, 0.6f);
    TurnedBox(lamps, x, 107, z, 9, 10, 9, a + 0.785f, globe, 0.7f);
    TurnedBox(lamps, x, 114, z, 12, 4, 12, a + 0.785f, pole, 0.3f);
  }
  StaticKey(lamps);

  // The pylons, a mesh each so that those out of view are culled whole.
  for (int i = 0; i < 6; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Pylon%d", i + 1);
    BrnObj* pylon = Brn_AddMesh(s, name);
    uint16_t steel = Brn_AddMaterial(pylon, Plain("Steel", 165, 170, 185));
    uint16_t porcelain = Brn_AddMaterial(pylon, Plain("Insulators", 170, 190, 150));
    AddPylon(pylon, i, steel, porcelain);
    StaticKey(pylon);
  }

  // The square of houses round the plaza: five a side, of varied height.
  BrnObj* houses = Brn_AddMesh(s, "Houses");
  uint16_t house1 = Brn_AddMaterial(houses, Textured("House1", "FntHouse1.JPG", "Cubic Image Map", 0, 128));
  uint16_t house2 = Brn_AddMaterial(houses, Textured("House2", "FntHouse2.JPG", "Cubic Image Map", 0, 128));
  for (int side = 0; side < 4; ++side) {
    for (int k = 0; k < 5; ++k) {
      float along = -1000 + 500 * float(k), away = 1250 + 90 * Hash01(side, k, 9);
      float w = 300 + 120 * Hash01(side, k, 10), d = 220, h = 220 + 380 * Hash01(side, k, 11);
      float x = side == 0 ? along : (side == 1 ? away : (side == 2 ? -along : -away));
      float z = side == 0 ? away : (side == 1 ? -along : (side == 2 ? -away : along));
      bool alongX = side % 2 == 0;
      Brn_Box(houses, x, h / 2, z, alongX ? w : d, h, alongX ? d : w, (side + k) % 2 ? house1 : house2);
    }
  }
  StaticKey(houses);

  // Lights: the fountain's crown light, the lamp, then the six pylon tops.
  AddOmniAt(s, "FountainLight", 150, 190, 255, V3{0, 70, 0}, 9000, true);
  V3 lamp = OnCircle(45, 265, 100);
  AddOmniAt(s, "LampLight", 255, 205, 140, lamp, 8000, true);
  char name[16];
  for (int i = 0; i < 6; ++i) {
    std::snprintf(name, sizeof name, "PylonTop%d", i + 1);
    AddOmniAt(s, name, 255, 70, 50, PylonTopAt(i), 1, false);
  }
  AddCamera(s);

  ok &= Save_Scene(s, out + "/Scenes/Fountain.BRN");
  return ok;
}
