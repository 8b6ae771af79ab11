// scene_city.cpp -- the city scene: a harbour city at night. A channel of
// water ("water.lwo") runs east-west between a downtown on the north shore
// and an older quarter on the south shore, and reaches into the downtown as
// a canal with a cross canal; a cable-stayed bridge with lit cables crosses
// the channel; towers of lit windows stand on a grid of streets, the tallest
// at the back, with a landmark tower whose antenna carries a red beacon.
// Around the camera stands a backdrop of distant skyline under a starry sky
// that travels with the camera, so the sky is always there and always within
// the far plane.
//
// Every mesh has its base on its own plane y = 0 and stands at world height
// 0: the part mirrors each mesh through that plane for the reflection in the
// water. World axes: x east, y up, z north. Polygons are listed
// counter-clockwise seen from their front (Poly below orders them from an
// outward direction). One camera flight as long as the part (25 frames per 100
// ticks) changes its move on the music's phrases, every four bars: low
// over the water from the west, under the bridge, up the canal between the
// towers, along the cross canal past the landmark, and up behind the city to
// look back over it and the water. The pictures it names are painted in
// city_textures.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content/city_textures.h"
#include "content/scenes.h"
#include "content/scene_kit.h"
#include "engine/BRN/BRN_Author.h"
#include "show/Timeline.h"

namespace {
using city::Rng;
constexpr float kPi = 3.14159265f;
// The flight's length and the music's phrases in scene frames.
constexpr int kFrames = Show::CityFrames;
constexpr int kMoveFrames = Show::CityMovePeriod * Show::CityFramesPer100Ticks / 100;
constexpr int kSecondFrames = Show::CityFramesPer100Ticks;
// Key k of the flight: two keys a move.
constexpr float Half(int k) { return float(k * kMoveFrames / 2); }

// ---------------------------------------------------------------- helpers

struct V3 {
  float x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A polygon in the order that makes `out` its front.
void Poly(BrnObj* o, std::vector<V3> p, V3 out, uint16_t mat) {
  V3 n = Cross(p[1] - p[0], p[2] - p[1]);
  if (Dot(n, out) < 0) std::reverse(p.begin(), p.end());
  std::vector<uint16_t> idx;
  for (const V3& v : p) idx.push_back(uint16_t(Brn_AddVertex(o, v.x, v.y, v.z)));
  Brn_AddPolygon(o, idx, mat);
}

// A wall from (x0, z0) to (x1, z1) between heights y0 and y1, facing `out`,
// cut into bands of at most `band` units so that light can vary up it.
void Wall(BrnObj* o, float x0, float z0, float x1, float z1, float y0, float y1, V3 out, uint16_t mat,
          float band = 1e9f) {
  int n = std::max(1, int(std::ceil((y1 - y0) / band)));
  for (int i = 0; i < n; ++i) {
    float a = y0 + (y1 - y0) * float(i) / float(n), b = y0 + (y1 - y0) * float(i + 1) / float(n);
    Poly(o, {{x0, a, z0}, {x1, a, z1}, {x1, b, z1}, {x0, b, z0}}, out, mat);
  }
}

// A box [x0, x1] x [y0, y1] x [z0, z1] with faces of its own (sharp light at
// the edges): walls in `mat` cut into bands, the top in `top`; the bottom
// only when asked (bases on the ground are never seen).
void Block(BrnObj* o, float x0, float x1, float y0, float y1, float z0, float z1, uint16_t mat, uint16_t top,
           float band = 1e9f, bool bottom = false) {
  Wall(o, x0, z0, x1, z0, y0, y1, {0, 0, -1}, mat, band);
  Wall(o, x1, z1, x0, z1, y0, y1, {0, 0, 1}, mat, band);
  Wall(o, x0, z1, x0, z0, y0, y1, {-1, 0, 0}, mat, band);
  Wall(o, x1, z0, x1, z1, y0, y1, {1, 0, 0}, mat, band);
  Poly(o, {{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}}, {0, 1, 0}, top);
  if (bottom) Poly(o, {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}, {0, -1, 0}, top);
}

// A square beam of side w from a to b (cables, antenna).
void Beam(BrnObj* o, V3 a, V3 b, float w, uint16_t mat) {
  V3 d = b - a;
  V3 up = std::fabs(d.y) > 0.9f * std::sqrt(Dot(d, d)) ? V3{1, 0, 0} : V3{0, 1, 0};
  V3 s = Cross(d, up);
  s = s * (0.5f * w / std::sqrt(Dot(s, s)));
  V3 t = Cross(d, s);
  t = t * (0.5f * w / std::sqrt(Dot(t, t)));
  V3 c[4] = {s + t, s - t, s * -1 - t, s * -1 + t};
  for (int i = 0; i < 4; ++i) {
    V3 p = c[i], q = c[(i + 1) % 4];
    Poly(o, {a + p, a + q, b + q, b + p}, p + q, mat);
  }
}

void StaticKey(BrnObj* o, V3 at = {0, 0, 0}, float heading = 0) {
  BrnKeyDesc k;
  k.pos[0] = at.x;
  k.pos[1] = at.y;
  k.pos[2] = at.z;
  k.hpb[0] = heading;
  Brn_AddKey(o, k);
}

BrnMaterialDesc Mat(const char* name, const char* tex, const char* proj, float size, bool lit = true) {
  BrnMaterialDesc m;
  m.name = name;
  m.texture = tex;
  m.projection = proj;
  m.smooth = lit;
  m.r = m.g = m.b = 200;
  m.size[0] = m.size[1] = m.size[2] = size;
  if (std::strcmp(proj, "Planar Image Map") == 0) m.axis = 2;
  return m;
}

// ---------------------------------------------------------------- the plan

// The camera flight: where it is and what it looks at every 100 frames.
struct CamKey {
  float frame;
  V3 pos, look;
  float tension, continuity, bias;
};
const CamKey kFlight[] = {
    // 0-200: low over the water from the west, the skyline to the right.
    {Half(0), {-1150, 26, -90}, {-400, 170, 700}, 0, 0, 0},
    {Half(1), {-760, 24, -80}, {0, 210, 800}, 0, 0, 0},
    // 200-400: along the channel and under the bridge, then into the canal.
    {Half(2), {-300, 20, -60}, {520, 70, -40}, 0.1f, 0, 0.2f},
    {Half(3), {200, 14, -50}, {700, 24, -20}, 0, 0, 0},
    // 400-600: up the canal between the towers.
    {Half(4), {850, 18, 70}, {900, 50, 700}, 0, 0, 0.3f},
    {Half(5), {900, 36, 560}, {890, 80, 1250}, 0, 0, 0},
    // 600-800: west along the cross canal, climbing past the landmark.
    {Half(6), {880, 50, 1240}, {300, 110, 1330}, 0, 0, 0},
    {Half(7), {300, 90, 1300}, {-200, 480, 1050}, 0, 0, 0},
    // 800-1000: rise behind the city and look back over it to the water.
    {Half(8), {-40, 270, 1330}, {-200, 640, 1000}, 0.1f, 0, 0},
    {Half(9), {-330, 520, 1560}, {150, 60, 300}, 0, 0, 0},
    {Half(10), {-520, 720, 1720}, {250, 0, -200}, 0.3f, 0, 0},
};

// The flight as a polyline, for keeping buildings out of its way.
std::vector<V3> FlightPath() {
  std::vector<V3> pts;
  const size_t n = sizeof kFlight / sizeof kFlight[0];
  for (size_t i = 0; i + 1 < n; ++i) {
    for (int s = 0; s < 20; ++s)
      pts.push_back(kFlight[i].pos + (kFlight[i + 1].pos - kFlight[i].pos) * (float(s) / 20));
  }
  pts.push_back(kFlight[n - 1].pos);
  return pts;
}

// Distance in the ground plane from p to the rectangle.
float RectDist(float x0, float x1, float z0, float z1, V3 p) {
  float dx = std::max({x0 - p.x, 0.0f, p.x - x1}), dz = std::max({z0 - p.z, 0.0f, p.z - z1});
  return std::sqrt(dx * dx + dz * dz);
}

bool ClearOfFlight(const std::vector<V3>& path, float x0, float x1, float z0, float z1, float h) {
  for (const V3& p : path) {
    if (p.y < h + 50 && RectDist(x0, x1, z0, z1, p) < 55) return false;
  }
  return true;
}

// Land: the north shore from z = 200, cut by a canal running north at
// x = 900 and a cross canal at z = 1300; the south shore below z = -400.
bool IsLand(float x, float z) {
  bool canal = (x > 800 && x < 1000 && z < 1400) || (z > 1200 && z < 1400 && x > -800 && x < 1000);
  return (z > 200 && x > -1600 && x < 1600 && !canal) || (z < -400 && x > -1600 && x < 1200);
}


// Does the flight pass within r of (x, z) in the ground plane?
bool NearFlight(const std::vector<V3>& path, float x, float z, float r) {
  for (const V3& p : path)
    if ((p.x - x) * (p.x - x) + (p.z - z) * (p.z - z) < r * r) return true;
  return false;
}

constexpr float kQuay = 8;    // height of the quays above the water
constexpr float kCell = 200;  // ground and water cells
constexpr float kSkyWall = 1000, kSkyTop = 1900, kSkyApothem = 1960;
constexpr int kSkyFacets = 16;
// Where the landmark stands (the centre of its block) and the bridge's line.
constexpr V3 kLandmark{-200, 0, 1000};
constexpr float kBridgeX = 500;

const char* const kWinTex[] = {"CWIN1.PCX", "CWIN2.PCX", "CWIN3.PCX", "CWIN4.PCX", "CWIN5.PCX"};
const char* const kNeonTex[] = {"CNEONC.PCX", "CNEONM.PCX", "CNEONO.PCX"};

// Every cell of the ground, row by row from the south-west corner.
template <class F>
void ForEachCell(F f) {
  for (float z = -3000; z < 3200; z += kCell)
    for (float x = -3400; x < 3000; x += kCell) f(x, z);
}

// ---- the water, only where it can be seen: within the backdrop round
// some point of the flight.
void AddWater(BrnScene* s, const std::vector<V3>& path) {
  BrnObj* water = Brn_AddMesh(s, "water.lwo");
  BrnMaterialDesc wm = Mat("Water", "CWATER.JPG", "Planar Image Map", 320, false);
  wm.transparency = 50;
  uint16_t wmat = Brn_AddMaterial(water, wm);
  ForEachCell([&](float x, float z) {
    float cx = x + kCell / 2, cz = z + kCell / 2;
    if (IsLand(cx, cz) || !NearFlight(path, cx, cz, kSkyApothem + 150)) return;
    Poly(water, {{x, 0, z}, {x + kCell, 0, z}, {x + kCell, 0, z + kCell}, {x, 0, z + kCell}}, {0, 1, 0}, wmat);
  });
  StaticKey(water);
}

// ---- a shore: streets on top, stone quay walls facing the water. It takes
// no vertex light (the lamps' pools are in the picture): drawn twice a
// frame over much of the page, the plain textured filler is the cheap one.
void AddShore(BrnScene* s, const std::vector<V3>& path, bool north) {
  BrnObj* land = Brn_AddMesh(s, north ? "northshore.lwo" : "southshore.lwo");
  BrnMaterialDesc sm = Mat("Streets", "CSTREET.PCX", "Planar Image Map", 400, false);
  sm.centre[0] = 200;
  sm.centre[2] = 200;
  uint16_t street = Brn_AddMaterial(land, sm);
  uint16_t quay = Brn_AddMaterial(land, Mat("Quay", "CSTONE.PCX", "Cubic Image Map", 48, false));
  ForEachCell([&](float x, float z) {
    float cx = x + kCell / 2, cz = z + kCell / 2;
    if (!IsLand(cx, cz) || (cz > 0) != north || !NearFlight(path, cx, cz, kSkyApothem + 400)) return;
    Poly(land, {{x, kQuay, z}, {x + kCell, kQuay, z}, {x + kCell, kQuay, z + kCell}, {x, kQuay, z + kCell}},
         {0, 1, 0}, street);
    // A quay wall wherever the next cell is water.
    if (!IsLand(cx, cz - kCell)) Wall(land, x, z, x + kCell, z, 0, kQuay, {0, 0, -1}, quay);
    if (!IsLand(cx, cz + kCell)) Wall(land, x, z + kCell, x + kCell, z + kCell, 0, kQuay, {0, 0, 1}, quay);
    if (!IsLand(cx - kCell, cz)) Wall(land, x, z, x, z + kCell, 0, kQuay, {-1, 0, 0}, quay);
    if (!IsLand(cx + kCell, cz)) Wall(land, x + kCell, z, x + kCell, z + kCell, 0, kQuay, {1, 0, 0}, quay);
  });
  StaticKey(land);
}

// ---- a tower: a block of lit windows, set back twice towards the top
// when `steps` (and tall enough), with a neon crown when crown >= 0.
struct Tower {
  float cx, cz, w, d, h;
  int style;
  float texSize;
  int crown;
  bool steps;
};

void AddTower(BrnScene* s, int number, const Tower& tw) {
  const float w = tw.w, d = tw.d, h = tw.h;
  char name[32];
  std::snprintf(name, sizeof name, "tower%02d.lwo", number);
  BrnObj* t = Brn_AddMesh(s, name);
  BrnMaterialDesc wmd = Mat("Windows", kWinTex[tw.style], "Cubic Image Map", tw.texSize);
  // Window cells line up with the corners and the street level.
  wmd.centre[0] = -w / 2 + tw.texSize / 2;
  wmd.centre[1] = tw.texSize / 2;
  wmd.centre[2] = -d / 2 + tw.texSize / 2;
  uint16_t wall = Brn_AddMaterial(t, wmd);
  uint16_t roof = Brn_AddMaterial(t, Mat("Roof", "CROOF.PCX", "Planar Image Map", 120));
  const bool setBack = tw.steps && h > 260;
  if (setBack) {
    float h1 = h * 0.62f, h2 = h * 0.85f;
    Block(t, -w / 2, w / 2, 0, h1, -d / 2, d / 2, wall, roof, 200);
    Block(t, -w * 0.38f, w * 0.38f, h1, h2, -d * 0.38f, d * 0.38f, wall, roof, 200);
    Block(t, -w * 0.25f, w * 0.25f, h2, h, -d * 0.25f, d * 0.25f, wall, roof, 200);
  } else {
    Block(t, -w / 2, w / 2, 0, h, -d / 2, d / 2, wall, roof, 200);
  }
  if (tw.crown >= 0) {
    // A neon band round the top, standing a little proud of the walls.
    uint16_t neon = Brn_AddMaterial(t, Mat("Crown", kNeonTex[tw.crown], "Cubic Image Map", 64, false));
    float cw = setBack ? w * 0.25f : w / 2, cd = setBack ? d * 0.25f : d / 2;
    float e = 1.5f;
    Wall(t, -cw - e, -cd - e, cw + e, -cd - e, h - 7, h - 1, {0, 0, -1}, neon);
    Wall(t, cw + e, cd + e, -cw - e, cd + e, h - 7, h - 1, {0, 0, 1}, neon);
    Wall(t, -cw - e, cd + e, -cw - e, -cd - e, h - 7, h - 1, {-1, 0, 0}, neon);
    Wall(t, cw + e, -cd - e, cw + e, cd + e, h - 7, h - 1, {1, 0, 0}, neon);
  }
  StaticKey(t, {tw.cx, 0, tw.cz});
}

// ---- the landmark: a slim tower in three stages, a lit crown and an
// antenna with a red tip; its beacon light is one of the lamps.
void AddLandmark(BrnScene* s) {
  BrnObj* t = Brn_AddMesh(s, "landmark.lwo");
  BrnMaterialDesc wmd = Mat("Windows", kWinTex[3], "Cubic Image Map", 64);
  wmd.centre[0] = -45 + 32;
  wmd.centre[1] = 32;
  wmd.centre[2] = -45 + 32;
  uint16_t wall = Brn_AddMaterial(t, wmd);
  uint16_t roof = Brn_AddMaterial(t, Mat("Roof", "CROOF.PCX", "Planar Image Map", 120));
  uint16_t neon = Brn_AddMaterial(t, Mat("Crown", kNeonTex[0], "Cubic Image Map", 64, false));
  uint16_t red = Brn_AddMaterial(t, Mat("Tip", kNeonTex[2], "Cubic Image Map", 64, false));
  Block(t, -45, 45, 0, 430, -45, 45, wall, roof, 110);
  Block(t, -32, 32, 430, 610, -32, 32, wall, roof, 90);
  Block(t, -34, 34, 610, 622, -34, 34, neon, neon);
  Block(t, -20, 20, 622, 690, -20, 20, wall, roof, 70);
  Block(t, -22, 22, 690, 698, -22, 22, neon, neon);
  Beam(t, {0, 698, 0}, {0, 850, 0}, 4, roof);
  Block(t, -4, 4, 850, 862, -4, 4, red, red);
  StaticKey(t, kLandmark);
}

// ---- the bridge: deck, two pylons with crossbeams, lit cables, lit rails.
void AddBridge(BrnScene* s) {
  const float bx = kBridgeX;
  BrnObj* b = Brn_AddMesh(s, "bridge.lwo");
  uint16_t conc = Brn_AddMaterial(b, Mat("Concrete", "CSTONE.PCX", "Cubic Image Map", 40));
  BrnMaterialDesc road = Mat("Road", "CSTREET.PCX", "Planar Image Map", 400);
  road.centre[0] = bx + 200;  // the street's centre line down the deck
  road.centre[2] = 200;
  uint16_t deck = Brn_AddMaterial(b, road);
  uint16_t cable = Brn_AddMaterial(b, Mat("Cable", kNeonTex[0], "Cubic Image Map", 64, false));
  uint16_t rail = Brn_AddMaterial(b, Mat("Rail", kNeonTex[2], "Cubic Image Map", 64, false));
  const float z0 = -440, z1 = 240, top = 30;
  Block(b, bx - 22, bx + 22, top - 6, top, z0, z1, conc, deck, 1e9f, true);
  Block(b, bx - 22, bx + 22, 0, top - 6, z1 - 40, z1, conc, conc);  // abutments
  Block(b, bx - 22, bx + 22, 0, top - 6, z0, z0 + 40, conc, conc);
  Block(b, bx - 23, bx - 21, top, top + 2.5f, z0, z1, rail, rail);
  Block(b, bx + 21, bx + 23, top, top + 2.5f, z0, z1, rail, rail);
  for (float pz : {60.0f, -260.0f}) {
    for (float lx : {-30.0f, 30.0f}) Block(b, bx + lx - 5, bx + lx + 5, 0, 175, pz - 5, pz + 5, conc, conc, 60);
    Block(b, bx - 30, bx + 30, 160, 168, pz - 4, pz + 4, conc, conc);
    Block(b, bx - 30, bx + 30, top - 12, top - 6, pz - 4, pz + 4, conc, conc);
    for (float lx : {-30.0f, 30.0f}) {
      for (int k = 1; k <= 4; ++k) {
        for (float dir : {-1.0f, 1.0f}) {
          V3 from{bx + lx, 168 - 12 * float(k - 1), pz}, to{bx + lx * 0.7f, top + 1, pz + dir * 48 * float(k)};
          Beam(b, from, to, 1.6f, cable);
        }
      }
    }
  }
  StaticKey(b);
}

// A lot inside a block of the street grid: its south-west corner and side,
// and how far back from the water its block stands (0 at the water).
struct Lot {
  float x0, z0, size;
  bool north, merged;
  float depth;
};

// The tower a lot gets, or none (an empty lot is a square). A tower in the
// flight's way shrinks, then gives up; one whose pavement would reach the
// water is left out.
bool PlanTower(Rng& rng, const Lot& lot, const std::vector<V3>& path, Tower* t) {
  const float lsize = lot.size, depth = lot.depth;
  const bool north = lot.north;
  if (rng.Next() < 0.2f) return false;
  float w = lsize * rng.Range(0.55f, 0.95f), d = lsize * rng.Range(0.55f, 0.95f);
  float hmin = north ? 70 + 260 * depth : 50 + 120 * depth, hmax = north ? 180 + 420 * depth : 120 + 200 * depth;
  float h = rng.Range(hmin, hmax);
  if (lot.merged) h *= 1.15f;
  int style = rng.Int(5);
  if (!north && style == 1) style = 2;  // the old quarter is mostly brick
  float tex = 64 + 16 * float(rng.Int(4));
  w = std::round(w / (tex / 8)) * (tex / 8);
  d = std::round(d / (tex / 8)) * (tex / 8);
  float cx = lot.x0 + lsize / 2 + rng.Range(-1, 1) * (lsize - w) / 2,
        cz = lot.z0 + lsize / 2 + rng.Range(-1, 1) * (lsize - d) / 2;
  int crown = h > 260 && rng.Next() < 0.5f ? rng.Int(3) : -1;
  bool steps = rng.Next() < 0.4f;
  for (int tries = 0; tries < 3 && !ClearOfFlight(path, cx - w / 2, cx + w / 2, cz - d / 2, cz + d / 2, h); ++tries) {
    w *= 0.6f;
    d *= 0.6f;
    h *= 0.7f;
  }
  if (!ClearOfFlight(path, cx - w / 2, cx + w / 2, cz - d / 2, cz + d / 2, h) || w < 30 || d < 30) return false;
  bool onLand = true;
  for (float fx : {cx - w / 2 - 12, cx + w / 2 + 12})
    for (float fz : {cz - d / 2 - 12, cz + d / 2 + 12}) onLand = onLand && IsLand(fx, fz);
  if (!onLand) return false;
  *t = Tower{cx, cz, w, d, h, style, tex, crown, steps};
  return true;
}

// ---- blocks of towers: the grid of streets every 400 units; taller
// towards the back of the north shore, lower on the south shore. The
// flight and the landmark's block stay clear. Each block's interior is cut
// into 2 x 2 lots, sometimes merged into one.
void AddTowers(BrnScene* s, const std::vector<V3>& path) {
  Rng rng(2024);
  int towers = 0;
  for (int bj = -4; bj <= 4; ++bj) {
    for (int bi = -4; bi <= 3; ++bi) {
      float bx0 = 400.0f * float(bi), bz0 = 400.0f * float(bj);
      float ccx = bx0 + 200, ccz = bz0 + 200;
      if (!IsLand(bx0 + 40, bz0 + 40) && !IsLand(bx0 + 360, bz0 + 360) && !IsLand(ccx, ccz)) continue;
      if (ccx == kLandmark.x && ccz == kLandmark.z) continue;
      if (!NearFlight(path, ccx, ccz, 2000)) continue;
      bool north = ccz > 0;
      float depth = north ? (ccz - 200) / 1600 : (-ccz - 400) / 1600;
      bool merge = rng.Next() < 0.3f;
      int lots = merge ? 1 : 4;
      for (int l = 0; l < lots; ++l) {
        Lot lot{merge ? bx0 + 40 : bx0 + 40 + 165 * float(l % 2), merge ? bz0 + 40 : bz0 + 40 + 165 * float(l / 2),
                merge ? 320.0f : 155.0f, north, merge, depth};
        Tower t;
        if (PlanTower(rng, lot, path, &t)) AddTower(s, ++towers, t);
      }
    }
  }
}

// The backdrop's keys: the camera flight's, less its height, shifted by
// `offset` and turned to `heading`, so the backdrop travels with the camera
// and the sky stays infinitely far away.
void FollowFlight(BrnObj* o, V3 offset, float heading) {
  for (const CamKey& c : kFlight) {
    BrnKeyDesc k;
    k.frame = c.frame;
    k.pos[0] = c.pos.x + offset.x;
    k.pos[1] = 0;
    k.pos[2] = c.pos.z + offset.z;
    k.hpb[0] = heading;
    k.tension = c.tension;
    k.continuity = c.continuity;
    k.bias = c.bias;
    Brn_AddKey(o, k);
  }
}

// ---- the skyline: sixteen walls of distant city round the camera, two
// pictures each spanning two walls.
void AddSkyline(BrnScene* s) {
  const float facetW = 2 * kSkyApothem * std::tan(kPi / kSkyFacets);
  for (int i = 0; i < kSkyFacets; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "sky%02d.lwo", i);
    BrnObj* f = Brn_AddMesh(s, name);
    BrnMaterialDesc m = Mat("Skyline", (i / 2) % 2 ? "CSKYB.JPG" : "CSKYA.JPG", "Planar Image Map", 1, false);
    m.axis = 0;  // along the wall's own x, down its height
    m.size[0] = 2 * facetW;
    m.size[1] = kSkyWall * 1.004f;
    m.size[2] = 1;
    m.centre[0] = i % 2 ? -facetW / 2 : facetW / 2;
    m.centre[1] = kSkyWall / 2;
    uint16_t mat = Brn_AddMaterial(f, m);
    Wall(f, -facetW / 2, 0, facetW / 2, 0, 0, kSkyWall, {0, 0, -1}, mat);
    float h = 360.0f * float(i) / kSkyFacets;
    float a = h * kPi / 180;
    FollowFlight(f, {kSkyApothem * std::sin(a), 0, kSkyApothem * std::cos(a)}, h);
  }
}

// ---- a cone of stars over the skyline's walls.
void AddSkyCap(BrnScene* s) {
  const float vertexR = kSkyApothem / std::cos(kPi / kSkyFacets);
  BrnObj* cap = Brn_AddMesh(s, "skycap.lwo");
  uint16_t mat = Brn_AddMaterial(cap, Mat("Stars", "CSTARS.JPG", "Cubic Image Map", 1400, false));
  for (int i = 0; i < kSkyFacets; ++i) {
    float a0 = (float(i) - 0.5f) * 2 * kPi / kSkyFacets, a1 = (float(i) + 0.5f) * 2 * kPi / kSkyFacets;
    V3 p0{vertexR * std::sin(a0), kSkyWall, vertexR * std::cos(a0)},
        p1{vertexR * std::sin(a1), kSkyWall, vertexR * std::cos(a1)};
    V3 apex{0, kSkyTop, 0};
    V3 mid = (p0 + p1) * 0.5f;
    Poly(cap, {p0, p1, apex}, V3{0, 0, 0} - mid, mat);  // facing in and down
  }
  FollowFlight(cap, {0, 0, 0}, 0);
}

// The boat crossing the channel towards the west, at its key i of five.
V3 BoatAt(int i) { return {1500 - 750.0f * float(i), 0, -300 + 25 * std::sin(float(i) * 1.3f)}; }
float BoatFrame(int i) { return float(kFrames / 4) * float(i); }

// ---- the boat.
void AddBoat(BrnScene* s) {
  BrnObj* boat = Brn_AddMesh(s, "boat.lwo");
  uint16_t hull = Brn_AddMaterial(boat, Mat("Hull", "CSTONE.PCX", "Cubic Image Map", 32));
  uint16_t cabin = Brn_AddMaterial(boat, Mat("Cabin", kWinTex[0], "Cubic Image Map", 40));
  Block(boat, -9, 9, 0, 6, -26, 26, hull, hull);
  Block(boat, -6, 6, 6, 14, -12, 10, cabin, hull);
  for (int i = 0; i <= 4; ++i) {
    BrnKeyDesc k;
    k.frame = BoatFrame(i);
    const V3 at = BoatAt(i);
    k.pos[0] = at.x;
    k.pos[2] = at.z;
    k.hpb[0] = -90;
    Brn_AddKey(boat, k);
  }
}

// ---- the lamps: a red beacon on the antenna, cyan lamps on the pylon
// tops, sodium lamps on the promenade, a magenta lamp on the south quay.
// Intensities are small: the part lights with a strong diffuse factor.
// Ranges are small too (the part multiplies the first by ten); a light only
// lights meshes whose bounding sphere keeps that far from it.
struct LampDesc {
  const char* name;
  uint8_t r, g, b;
  V3 at;
  float intensity;
};
const LampDesc kLamps[] = {
    {"Beacon", 70, 6, 4, {kLandmark.x, 872, kLandmark.z}, 0.006f},
    {"PylonN", 12, 36, 50, {kBridgeX, 182, 60}, 0.004f},
    {"PylonS", 12, 36, 50, {kBridgeX, 182, -260}, 0.004f},
    {"Promenade1", 50, 28, 8, {-600, 40, 360}, 0.005f},
    {"Promenade2", 50, 28, 8, {200, 40, 360}, 0.005f},
    {"SouthQuay", 45, 12, 40, {-250, 40, -440}, 0.005f},
    {"CanalLight", 30, 16, 55, {1350, 280, 520}, 0.007f},
};

void AddLamps(BrnScene* s) {
  for (const LampDesc& ld : kLamps) {
    BrnLgt* l = Brn_AddOmni(s, ld.name, ld.r, ld.g, ld.b);
    BrnKeyDesc k;
    k.pos[0] = ld.at.x;
    k.pos[1] = ld.at.y;
    k.pos[2] = ld.at.z;
    Brn_AddLightKey(l, k);
    if (std::strcmp(ld.name, "Beacon") == 0) {
      // Flashing: on for a beat, off for a beat.
      for (int f = 0; f <= kFrames; f += kSecondFrames) {
        Brn_AddIntensity(l, float(f), (f / kSecondFrames) % 2 ? 0.0f : ld.intensity, 0.6f);
      }
    } else {
      // A slow breathing of the light.
      for (int f = 0; f <= kFrames; f += kMoveFrames) {
        Brn_AddIntensity(l, float(f), ld.intensity * ((f / kMoveFrames) % 2 ? 0.7f : 1.0f));
      }
    }
    Brn_AddRange(l, 0, 0.5f);
    Brn_AddRange(l, float(kFrames), 5);
  }
}

// ---- the boat's green lantern, riding above its deck.
void AddLantern(BrnScene* s) {
  BrnLgt* l = Brn_AddOmni(s, "Lantern", 8, 40, 20);
  for (int i = 0; i <= 4; ++i) {
    BrnKeyDesc k;
    k.frame = BoatFrame(i);
    const V3 at = BoatAt(i);
    k.pos[0] = at.x;
    k.pos[1] = 20;
    k.pos[2] = at.z;
    Brn_AddLightKey(l, k);
  }
  Brn_AddIntensity(l, 0, 0.005f);
  Brn_AddRange(l, 0, 0.5f);
}

// ---- an aircraft crossing high up: a light without intensity or range,
// so it shows as a flare and lights nothing.
void AddAircraft(BrnScene* s) {
  BrnLgt* l = Brn_AddOmni(s, "Aircraft", 40, 40, 50);
  for (int i = 0; i <= 2; ++i) {
    BrnKeyDesc k;
    k.frame = 500.0f * float(i);
    k.pos[0] = -1500 + 1500.0f * float(i);
    k.pos[1] = 900 - 60 * float(i);
    k.pos[2] = 1500 - 400 * float(i);
    Brn_AddLightKey(l, k);
  }
  Brn_AddIntensity(l, 0, 0.0f);
  Brn_AddRange(l, 0, 0);
}

// ---- the camera: heading, pitch and bank towards each key's point of
// interest, the heading unwrapped so the turns take the short way.
void AddCamera(BrnScene* s) {
  BrnCamera* cam = Brn_SetCamera(s, 0);
  float prevHeading = 0;
  const size_t nk = sizeof kFlight / sizeof kFlight[0];
  std::vector<float> headings;
  for (size_t i = 0; i < nk; ++i) {
    V3 f = kFlight[i].look - kFlight[i].pos;
    float h = std::atan2(f.x, f.z) * 180 / kPi;
    while (i > 0 && h - prevHeading > 180) h -= 360;
    while (i > 0 && h - prevHeading < -180) h += 360;
    headings.push_back(h);
    prevHeading = h;
  }
  for (size_t i = 0; i < nk; ++i) {
    const CamKey& c = kFlight[i];
    V3 f = c.look - c.pos;
    BrnKeyDesc k;
    k.frame = c.frame;
    k.pos[0] = c.pos.x;
    k.pos[1] = c.pos.y;
    k.pos[2] = c.pos.z;
    k.hpb[0] = headings[i];
    k.hpb[1] = -std::atan2(f.y, std::sqrt(f.x * f.x + f.z * f.z)) * 180 / kPi;
    // Lean into the turns.
    float turn = i == 0 || i + 1 == nk ? 0 : headings[i + 1] - headings[i - 1];
    k.hpb[2] = std::max(-10.0f, std::min(10.0f, -turn * 0.08f));
    k.tension = c.tension;
    k.continuity = c.continuity;
    k.bias = c.bias;
    Brn_AddCameraKey(cam, k);
  }
}

// The plan, step by step; the order of the meshes and lights is the
// order of the file.
bool WriteScene(const std::string& out) {
  BrnScene* s = Brn_NewScene(0, kFrames);
  const std::vector<V3> path = FlightPath();
  AddWater(s, path);
  AddShore(s, path, true);
  AddShore(s, path, false);
  AddLandmark(s);
  AddBridge(s);
  AddTowers(s, path);
  AddSkyline(s);
  AddSkyCap(s);
  AddBoat(s);
  AddLamps(s);
  AddLantern(s);
  AddAircraft(s);
  AddCamera(s);
  return Save_Scene(s, out + "/Scenes/CITY.BRN");
}
}  // namespace

bool Write_CityScene(const std::string& out) { return Write_CityTextures(out) && WriteScene(out); }
