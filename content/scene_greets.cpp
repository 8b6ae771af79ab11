// scene_greets.cpp -- "Scenes/Greets.BRN", the show's last phrase (30 s, 900
// frames at 30 per second): the camera flies towards a ringed planet past one
// greeting at a time, a name every two bars, and settles on "THE END" under
// the planet. The lettering is chrome lit by a pair of coloured lights that
// travel with the camera; stars are flares of light sources without range,
// so they glow without lighting anything.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "content/art.h"
#include "content/font_art.h"
#include "content/scenes.h"
#include "content/scene_kit.h"
#include "engine/BRN/BRN_Author.h"
#include "show/Timeline.h"

namespace {
constexpr float kPi = 3.14159265f;
constexpr int kFrames = Show::GreetsFrames;
constexpr int kSection = Show::GreetEvery * Show::GreetsFramesPer100Ticks / 100;  // one name

void Add(float* p, float r, float g, float b, float a) {
  p[0] += r * a;
  p[1] += g * a;
  p[2] += b * a;
}

// ---------------------------------------------------------------- textures
// Deep space behind everything: violet and blue nebula with a dusting of
// stars. Drawn unlit, so it keeps its colours at any distance.
RgbImage SpaceTexture() {
  Canvas c(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      float* p = c.At(x, y);
      float n = Fbm(float(x), float(y), 5, 31), m = Fbm(float(x) + 90, float(y) + 40, 4, 47);
      float cloud = Clamp01((n - 0.38f) * 2.2f), veil = Clamp01((m - 0.45f) * 2.5f);
      p[0] = 0.03f + 0.30f * cloud * cloud + 0.25f * veil * veil;
      p[1] = 0.02f + 0.06f * cloud + 0.12f * veil * veil;
      p[2] = 0.10f + 0.42f * cloud + 0.20f * veil;
      float s = Hash01(x, y, 7);
      if (s > 0.993f) Add(p, 0.9f, 0.9f, 1.0f, (s - 0.993f) * 140);
    }
  }
  return c.ToRgb();
}

// The planet's face as the camera sees it (it is mapped straight along z):
// warm bands tilted like the ring, a storm, and a rim that darkens.
RgbImage PlanetTexture() {
  Canvas c(256, 256);
  const float tilt = 0.30f;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      float* p = c.At(x, y);
      float dx = (float(x) - 127.5f) / 128, dy = (float(y) - 127.5f) / 128;
      float r2 = dx * dx + dy * dy;
      // Latitude on the sphere, along the tilted axis; bands bend with it.
      float lat = dy * std::cos(tilt) - dx * std::sin(tilt);
      float z = std::sqrt(std::max(0.0f, 1 - r2));
      float wob = Fbm(float(x), float(y), 4, 5) - 0.5f;
      float band = 0.5f + 0.5f * std::sin(lat * 17.0f / (0.4f + 0.6f * z) + wob * 3.0f);
      float fine = Fbm(float(x) * 0.5f, float(y) * 4.0f, 3, 9);
      p[0] = 0.72f + 0.28f * band - 0.10f * fine;
      p[1] = 0.34f + 0.26f * band + 0.05f * fine;
      p[2] = 0.16f + 0.16f * band;
      // A pale storm below the equator.
      float sx = dx + 0.28f, sy = dy - 0.30f;
      float storm = Clamp01(1 - (sx * sx / 0.020f + sy * sy / 0.006f));
      Add(p, 0.30f, 0.25f, 0.20f, storm);
      float rim = 0.55f + 0.45f * z;
      for (int k = 0; k < 3; ++k) p[k] *= rim;
    }
  }
  return c.ToRgb();
}

// The ring seen from above (mapped along y): bright bands with gaps between
// the inner and outer radius, black elsewhere (it is drawn half see-through).
RgbImage RingTexture(float inner, float outer) {
  Canvas c(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      float* p = c.At(x, y);
      float r = std::sqrt((float(x) - 127.5f) * (float(x) - 127.5f) + (float(y) - 127.5f) * (float(y) - 127.5f)) / 128;
      float t = (r - inner) / (outer - inner);
      if (t < 0 || t > 1) continue;
      float bands = 0.55f + 0.45f * std::sin(t * 38.0f) * std::sin(t * 11.0f + 1.0f);
      float gap = (t > 0.62f && t < 0.68f) ? 0.15f : 1.0f;
      float edge = Clamp01(t * 12) * Clamp01((1 - t) * 12);
      float k = bands * gap * edge;
      p[0] = 0.55f + 0.45f * k;
      p[1] = 0.75f * (0.6f + 0.4f * k);
      p[2] = 1.0f * (0.7f + 0.3f * k);
      for (int j = 0; j < 3; ++j) p[j] *= 0.35f + 0.65f * k;
    }
  }
  return c.ToRgb();
}

// Chrome for the lettering, from the top of a glyph (row 0) to its bottom:
// sky above a sharp horizon, a warm ground below it, as on the logo. The
// lights multiply it (a light level of 128 leaves it as drawn).
RgbImage ChromeTexture(uint32_t sky, uint32_t ground) {
  Canvas c(256, 256);
  auto ch = [](uint32_t col, int k) { return float((col >> (16 - 8 * k)) & 0xFF) / 255.0f; };
  for (int y = 0; y < 256; ++y) {
    float t = float(y) / 255.0f;
    for (int x = 0; x < 256; ++x) {
      float* p = c.At(x, y);
      for (int k = 0; k < 3; ++k) {
        float v;
        if (t < 0.52f) {
          float a = t / 0.52f;
          v = ch(sky, k) * (0.55f + 0.45f * (1 - a)) + 0.25f * (1 - a);
        } else {
          float a = (t - 0.52f) / 0.48f;
          v = ch(ground, k) * (0.35f + 0.65f * a);
        }
        p[k] = v;
      }
      // A thin bright line along the horizon.
      if (t > 0.50f && t < 0.56f) Add(p, 1, 1, 1, 0.5f);
    }
  }
  return c.ToRgb();
}

// ---------------------------------------------------------------- geometry
const GlyphArt* Glyph(char ch) {
  size_t n;
  const GlyphArt* art = FontArt(&n);
  for (size_t i = 0; i < n; ++i) {
    if (art[i].ch == ch) return &art[i];
  }
  return nullptr;
}

// The seven rows of a capital, '#' set.
std::vector<std::string> GlyphRows(char ch) {
  const GlyphArt* g = Glyph(ch);
  std::vector<std::string> rows;
  for (int r = 0; r < 7; ++r) rows.emplace_back(g ? g->rows[r] : "");
  return rows;
}

int RowsWidth(const std::vector<std::string>& rows) {
  size_t w = 0;
  for (const std::string& r : rows) w = std::max(w, r.size());
  return int(w);
}

struct V3 {
  float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// A glyph being made solid: its pixels, their size, and the corners made
// so far. Corners are shared between faces that look the same way only:
// fewer vertices to light and transform, and still one normal per wall.
struct GlyphSolid {
  BrnObj* o;
  const std::vector<std::string>& rows;
  float unit, zf, zb;  // the front and back planes
  uint16_t mat;
  int w, h;
  std::map<std::array<float, 4>, uint16_t> shared;

  bool Set(int x, int y) const {
    return y >= 0 && y < h && x >= 0 && x < int(rows[size_t(y)].size()) && rows[size_t(y)][size_t(x)] == '#';
  }
  float X(float x) const { return (x - float(w) / 2) * unit; }
  float Y(float y) const { return (float(h) / 2 - y) * unit; }
  uint16_t Corner(V3 p, float facing) {
    auto [at, fresh] = shared.try_emplace({p.x, p.y, p.z, facing}, uint16_t(0));
    if (fresh) at->second = uint16_t(Brn_AddVertex(o, p.x, p.y, p.z));
    return at->second;
  }
  // A quad from its corners counter-clockwise as seen from outside.
  void Quad(V3 a, V3 b, V3 c, V3 d) {
    float nx = (b.y - a.y) * (d.z - a.z) - (b.z - a.z) * (d.y - a.y),
          ny = (b.z - a.z) * (d.x - a.x) - (b.x - a.x) * (d.z - a.z),
          nz = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
    float facing = std::fabs(nx) > 0 ? (nx > 0 ? 1.0f : 2.0f) : std::fabs(ny) > 0 ? (ny > 0 ? 3.0f : 4.0f) : (nz > 0 ? 5.0f : 6.0f);
    uint16_t ia = Corner(a, facing), ib = Corner(b, facing), ic = Corner(c, facing), id = Corner(d, facing);
    Brn_AddPolygon(o, {id, ic, ib, ia}, mat);
  }
};

// Front (seen from -z) and back, one quad per run of pixels in a row.
void GlyphFaces(GlyphSolid& g) {
  for (int y = 0; y < g.h; ++y) {
    for (int x = 0; x < g.w;) {
      if (!g.Set(x, y)) {
        ++x;
        continue;
      }
      int e = x;
      while (g.Set(e, y)) ++e;
      float x0 = g.X(float(x)), x1 = g.X(float(e)), top = g.Y(float(y)), bottom = g.Y(float(y + 1));
      g.Quad({x0, bottom, g.zf}, {x1, bottom, g.zf}, {x1, top, g.zf}, {x0, top, g.zf});
      g.Quad({x0, top, g.zb}, {x1, top, g.zb}, {x1, bottom, g.zb}, {x0, bottom, g.zb});
      x = e;
    }
  }
}

// Top and bottom walls: runs of pixels with nothing above (below).
void GlyphRowWalls(GlyphSolid& g) {
  for (int y = 0; y < g.h; ++y) {
    for (int side = 0; side < 2; ++side) {
      int ny = side == 0 ? y - 1 : y + 1;
      for (int x = 0; x < g.w;) {
        if (!g.Set(x, y) || g.Set(x, ny)) {
          ++x;
          continue;
        }
        int e = x;
        while (g.Set(e, y) && !g.Set(e, ny)) ++e;
        float x0 = g.X(float(x)), x1 = g.X(float(e));
        if (side == 0) {  // top, facing +y
          float yy = g.Y(float(y));
          g.Quad({x0, yy, g.zf}, {x0, yy, g.zb}, {x1, yy, g.zb}, {x1, yy, g.zf});
        } else {  // bottom, facing -y
          float yy = g.Y(float(y + 1));
          g.Quad({x0, yy, g.zf}, {x1, yy, g.zf}, {x1, yy, g.zb}, {x0, yy, g.zb});
        }
        x = e;
      }
    }
  }
}

// Left and right walls: columns of pixels with nothing beside them.
void GlyphColumnWalls(GlyphSolid& g) {
  for (int x = 0; x < g.w; ++x) {
    for (int side = 0; side < 2; ++side) {
      int nx = side == 0 ? x - 1 : x + 1;
      for (int y = 0; y < g.h;) {
        if (!g.Set(x, y) || g.Set(nx, y)) {
          ++y;
          continue;
        }
        int e = y;
        while (g.Set(x, e) && !g.Set(nx, e)) ++e;
        float y0 = g.Y(float(y)), y1 = g.Y(float(e));
        if (side == 0) {  // left, facing -x
          float xx = g.X(float(x));
          g.Quad({xx, y1, g.zf}, {xx, y0, g.zf}, {xx, y0, g.zb}, {xx, y1, g.zb});
        } else {  // right, facing +x
          float xx = g.X(float(x + 1));
          g.Quad({xx, y1, g.zf}, {xx, y1, g.zb}, {xx, y0, g.zb}, {xx, y0, g.zf});
        }
        y = e;
      }
    }
  }
}

// A glyph as a solid of `unit`-sized pixels, `depth` deep, centred on the
// object's origin, front facing -z. Faces looking different ways never share
// a vertex, so the smoothed normals stay the face normals and each wall is
// lit flat; and only outside surfaces are made: no hidden faces between
// pixels for the depth sort to get wrong.
void ExtrudeGlyph(BrnObj* o, const std::vector<std::string>& rows, float unit, float depth, uint16_t mat) {
  GlyphSolid g{o, rows, unit, -depth / 2, depth / 2, mat, RowsWidth(rows), int(rows.size()), {}};
  GlyphFaces(g);
  GlyphRowWalls(g);
  GlyphColumnWalls(g);
}

BrnKeyDesc Key(float frame, V3 pos, float tension = 0) {
  BrnKeyDesc k;
  k.frame = frame;
  k.pos[0] = pos.x;
  k.pos[1] = pos.y;
  k.pos[2] = pos.z;
  k.tension = tension;
  return k;
}

// One line of lettering: a mesh per letter, so every letter has a small
// bounding sphere of its own (culling, and the lights' reach, work per
// letter) and can turn about its own centre. Until frame `appear` the
// letters wait far below, out of sight, so names further on cost nothing;
// then they stand edge on in their place, and swing round one after
// another in the `swing` frames before `settle`.
void AddLine(BrnScene* s, const char* text, V3 centre, float unit, const char* texture, float appear, float settle,
             float swing) {
  std::vector<std::vector<std::string>> glyphs;
  float width = 0;
  for (const char* c = text; *c; ++c) {
    glyphs.push_back(GlyphRows(*c));
    width += float(*c == ' ' ? 3 : RowsWidth(glyphs.back())) + (c[1] ? 1.0f : 0.0f);
  }
  float x = -width / 2;
  int n = 0;
  for (size_t i = 0; text[i]; ++i) {
    int gw = text[i] == ' ' ? 3 : RowsWidth(glyphs[i]);
    if (text[i] != ' ') {
      std::string name = std::string("Letter ") + text[i];
      BrnObj* o = Brn_AddMesh(s, name.c_str());
      BrnMaterialDesc m;
      m.name = "Chrome";
      m.texture = texture;
      m.projection = "Planar Image Map";
      m.size[0] = float(gw) * unit;
      m.size[1] = 7 * unit;
      m.size[2] = 1;
      uint16_t mat = Brn_AddMaterial(o, m);
      ExtrudeGlyph(o, glyphs[i], unit, 1.6f * unit, mat);
      V3 at = centre + V3{(x + float(gw) / 2) * unit, 0, 0};
      float start = settle - swing + float(n) * 4.0f, end = start + 18.0f;
      // Each pose is held by three equal keys: the spline's first and last
      // tangents are taken over three keys, and the keys between poses have
      // tension 1, so nothing overshoots.
      auto hold = [&](float from, float to, V3 pos, float heading) {
        for (float f : {from, (from + to) / 2, to}) {
          BrnKeyDesc k = Key(f, pos, 1);
          k.hpb[0] = heading;
          Brn_AddKey(o, k);
        }
      };
      if (appear > 0) hold(0, appear - 1, at + V3{0, -3000, 0}, 90);
      hold(appear, start, at + V3{0, 3 * unit, 0}, 90);
      hold(end, float(kFrames), at, 0);
      ++n;
    }
    x += float(gw) + 1;
  }
}

// A sphere of `rings` x `segs` quads, mapped straight along z: the camera
// always sees the planet from its -z side.
void AddPlanet(BrnScene* s, V3 at, float radius) {
  BrnObj* o = Brn_AddMesh(s, "Planet");
  BrnMaterialDesc m;
  m.name = "Planet";
  m.texture = "GrPlanet.JPG";
  m.projection = "Planar Image Map";
  m.size[0] = m.size[1] = 2 * radius;
  const int rings = 16, segs = 28;
  for (int i = 0; i <= rings; ++i) {
    float th = kPi * float(i) / float(rings);
    for (int j = 0; j < segs; ++j) {
      float ph = 2 * kPi * float(j) / float(segs);
      Brn_AddVertex(o, radius * std::sin(th) * std::cos(ph), radius * std::cos(th), radius * std::sin(th) * std::sin(ph));
    }
  }
  uint16_t mat = Brn_AddMaterial(o, m);
  auto v = [&](int i, int j) { return uint16_t(i * segs + (j % segs)); };
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < segs; ++j) {
      // Counter-clockwise from outside; the poles' rows of zero-size quads
      // become triangles.
      if (i == 0) {
        Brn_AddPolygon(o, {v(i, j), v(i + 1, j + 1), v(i + 1, j)}, mat);
      } else if (i == rings - 1) {
        Brn_AddPolygon(o, {v(i, j), v(i, j + 1), v(i + 1, j)}, mat);
      } else {
        Brn_AddPolygon(o, {v(i, j), v(i, j + 1), v(i + 1, j + 1), v(i + 1, j)}, mat);
      }
    }
  }
  BrnKeyDesc k = Key(0, at);
  Brn_AddKey(o, k);
}

// The ring: a flat annulus in the x-z plane, tilted by its key like the
// logo's orbit (far side up, leaning left), half see-through.
void AddRing(BrnScene* s, V3 at, float inner, float outer) {
  BrnObj* o = Brn_AddMesh(s, "Ring");
  BrnMaterialDesc m;
  m.name = "Ring";
  m.texture = "GrRing.JPG";
  m.projection = "Planar Image Map";
  m.axis = 2;
  m.size[0] = m.size[2] = 2 * outer;
  m.twoSided = true;
  m.smooth = false;
  m.transparency = 0.5f;
  uint16_t mat = Brn_AddMaterial(o, m);
  const int segs = 64;
  for (int j = 0; j < segs; ++j) {
    float a = 2 * kPi * float(j) / float(segs);
    Brn_AddVertex(o, inner * std::cos(a), 0, inner * std::sin(a));
    Brn_AddVertex(o, outer * std::cos(a), 0, outer * std::sin(a));
  }
  for (int j = 0; j < segs; ++j) {
    int k = (j + 1) % segs;
    Brn_AddPolygon(o, {uint16_t(2 * j), uint16_t(2 * j + 1), uint16_t(2 * k + 1), uint16_t(2 * k)}, mat);
  }
  BrnKeyDesc k = Key(0, at);
  k.hpb[1] = -22;  // pitch: the far side rises
  k.hpb[2] = 16;   // bank
  Brn_AddKey(o, k);
}

// The backdrop: one large unlit quad far behind the planet.
void AddSpace(BrnScene* s, V3 at, float w, float h) {
  BrnObj* o = Brn_AddMesh(s, "Space");
  BrnMaterialDesc m;
  m.name = "Space";
  m.texture = "GrSpace.JPG";
  m.projection = "Planar Image Map";
  m.smooth = false;
  m.size[0] = w;
  m.size[1] = h;
  uint16_t mat = Brn_AddMaterial(o, m);
  uint16_t a = uint16_t(Brn_AddVertex(o, -w / 2, -h / 2, 0)), b = uint16_t(Brn_AddVertex(o, w / 2, -h / 2, 0));
  uint16_t c = uint16_t(Brn_AddVertex(o, w / 2, h / 2, 0)), d = uint16_t(Brn_AddVertex(o, -w / 2, h / 2, 0));
  Brn_AddPolygon(o, {d, c, b, a}, mat);
  Brn_AddKey(o, Key(0, at));
}

// What the camera looks at: a mesh of one degenerate triangle (no area, so
// it is never drawn) whose path the camera's target follows.
BrnObj* AddTarget(BrnScene* s) {
  BrnObj* o = Brn_AddMesh(s, "Camera target");
  BrnMaterialDesc m;
  m.name = "Target";
  uint16_t mat = Brn_AddMaterial(o, m);
  for (int i = 0; i < 3; ++i) Brn_AddVertex(o, 0, 0, 0);
  Brn_AddPolygon(o, {0, 1, 2}, mat);
  return o;
}

struct Greeting {
  const char* line1;
  const char* line2;
  V3 at;       // centre of the lettering
  float side;  // which way the camera leaves it
};

// The title over the first two bars, then a name every two bars from the
// start of the melody (4 s in); they hang along the way to the planet,
// alternately right and left of the path. Invented names: these groups
// are ours.
const Greeting kGreets[] = {
    {"GREETINGS", "TO", {0, 0, 0}, 1},
    {"TEAL", "OTTER", {27, 4, 90}, -1},
    {"RUST", "MOTH", {-27, -3, 180}, 1},
    {"MINT", "COMET", {27, 5, 270}, -1},
    {"PIXEL", "BAKERY", {-27, -2, 360}, 1},
    {"VELVET", "YAK", {27, 3, 450}, -1},
};
constexpr int kNames = int(sizeof kGreets / sizeof kGreets[0]);
constexpr V3 kEndAt{0, -16, 560};  // where "THE END" stands
constexpr V3 kPlanet{0, 150, 1000};
constexpr float kRingIn = 205, kRingOut = 335;

bool WriteImage(const std::string& path, const RgbImage& img) { return Write_JPEG(path, img, 90); }

bool WriteTextures(const std::string& out) {
  bool ok = WriteImage(out + "/Textures/GrSpace.JPG", SpaceTexture());
  ok &= WriteImage(out + "/Textures/GrPlanet.JPG", PlanetTexture());
  ok &= WriteImage(out + "/Textures/GrRing.JPG", RingTexture(kRingIn / kRingOut, 1.0f));
  ok &= WriteImage(out + "/Textures/GrChrome.JPG", ChromeTexture(0x8CC8FF, 0xF08040));
  ok &= WriteImage(out + "/Textures/GrLime.JPG", ChromeTexture(0xB8FF90, 0x3070FF));
  ok &= WriteImage(out + "/Textures/GrRose.JPG", ChromeTexture(0xFFB8E8, 0x8040FF));
  ok &= WriteImage(out + "/Textures/GrGold.JPG", ChromeTexture(0xFFF0B0, 0xFF6020));
  return ok;
}

// Every name in two lines, each in its own chrome, and "THE END" in gold.
void AddGreetings(BrnScene* s) {
  for (int i = 0; i < kNames; ++i) {
    const Greeting& g = kGreets[i];
    float settle = float(i * kSection) + (i == 0 ? 50.0f : 30.0f);
    // A name comes into sight as the camera leaves the one before.
    float appear = i < 2 ? 0.0f : float((i - 1) * kSection + 90);
    const char* chrome = i % 3 == 0 ? "GrChrome.JPG" : i % 3 == 1 ? "GrLime.JPG" : "GrRose.JPG";
    AddLine(s, g.line1, g.at + V3{0, 4.5f, 0}, 1.0f, chrome, appear, settle, 40);
    AddLine(s, g.line2, g.at + V3{0, -4.5f, 0}, 1.0f, chrome, appear, settle + 6, 40);
  }
  AddLine(s, "THE END", kEndAt, 1.7f, "GrGold.JPG", float((kNames - 1) * kSection + 90), float(kNames * kSection) + 60,
          40);
}

// The camera's keys and its target's, frame by frame.
struct CameraPath {
  std::vector<std::pair<float, V3>> cam, tgt;
};

// For each name an approach from afar to reading distance, then a swing
// over the middle of the way, clear of the letters, to the next one; at the
// end a little rise and a hold on the title under the planet.
CameraPath PlanCamera() {
  CameraPath p;
  for (int i = 0; i < kNames; ++i) {
    const Greeting& g = kGreets[i];
    float t0 = float(i * kSection);
    if (i == 0) {
      p.cam.push_back({t0, g.at + V3{0, 12, -90}});
      p.cam.push_back({t0 + 90, g.at + V3{g.side * 3, 1, -36}});
    } else {
      p.cam.push_back({t0, g.at + V3{-g.side * 2, 3, -36}});
      p.cam.push_back({t0 + 90, g.at + V3{g.side * 2, 1, -21}});
    }
    p.tgt.push_back({t0, g.at + V3{0, 0, 10}});
    p.tgt.push_back({t0 + 90, g.at});
    const V3 next = i + 1 < kNames ? kGreets[i + 1].at : kEndAt;
    p.cam.push_back({t0 + 106, V3{(g.at.x + next.x) * 0.3f, 14, g.at.z + 4}});
    p.tgt.push_back({t0 + 106, next + V3{0, 4, 0}});
  }
  float tEnd = float(kNames * kSection);
  p.cam.push_back({tEnd, kEndAt + V3{0, -2, -95}});
  // Three equal keys for the hold: the spline's end tangent is taken over
  // the last three keys, and only equal ones keep it from drifting.
  for (float f : {tEnd + 84, tEnd + 132, float(kFrames)}) p.cam.push_back({f, kEndAt + V3{0, 8, -52}});
  p.tgt.push_back({tEnd, kEndAt + V3{0, 14, 40}});
  for (float f : {tEnd + 84, tEnd + 132, float(kFrames)}) p.tgt.push_back({f, kEndAt + V3{0, 26, 60}});
  return p;
}

// The last stretch of the path eases into the hold.
float PathTension(size_t i, size_t n) { return i + 3 >= n ? 1.0f : 0.35f; }

void AddCamera(BrnScene* s, BrnObj* target, const CameraPath& p) {
  BrnCamera* cam = Brn_SetCamera(s, 1);
  for (size_t i = 0; i < p.cam.size(); ++i) {
    float tension = PathTension(i, p.cam.size());
    Brn_AddCameraKey(cam, Key(p.cam[i].first, p.cam[i].second, tension));
    Brn_AddKey(target, Key(p.tgt[i].first, p.tgt[i].second, tension));
  }
}

// Two lights travel with the camera, above and to either side and behind
// it (so their flares stay out of sight): pink from the left, cyan from
// the right, tinting the chrome.
void AddCameraLights(BrnScene* s, const CameraPath& p) {
  for (int side = 0; side < 2; ++side) {
    BrnLgt* l = side == 0 ? Brn_AddOmni(s, "Key left", 255, 120, 220) : Brn_AddOmni(s, "Key right", 110, 220, 255);
    V3 off = side == 0 ? V3{-16, 10, -18} : V3{16, 4, -18};
    for (size_t i = 0; i < p.cam.size(); ++i) {
      Brn_AddLightKey(l, Key(p.cam[i].first, p.cam[i].second + off, PathTension(i, p.cam.size())));
    }
    Brn_AddIntensity(l, 0, 2.6f);
    Brn_AddRange(l, 0, 1);
  }
}

// The sun, far off to the left: it lights the planet's left half (and the
// letters' left walls) and is too far away for a flare.
void AddSun(BrnScene* s) {
  BrnLgt* sun = Brn_AddOmni(s, "Sun", 255, 240, 215);
  Brn_AddLightKey(sun, Key(0, kPlanet + V3{-1500, 350, -250}));
  Brn_AddIntensity(sun, 0, 2600);
  Brn_AddRange(sun, 0, 1);
}

// Stars: flares scattered in a tube around the path. Flares only show
// within 50 units of the camera, so they stream past as it flies.
void AddStars(BrnScene* s) {
  SceneRng rng{1997};
  const uint8_t starColours[3][3] = {{200, 220, 255}, {255, 230, 170}, {255, 160, 220}};
  for (int i = 0; i < 160; ++i) {
    float z = -160 + 760 * rng.Next(), a = 2 * kPi * rng.Next(), r = 20 + 28 * rng.Next();
    const uint8_t* c = starColours[i % 3];
    BrnLgt* l = Brn_AddOmni(s, "Star", c[0], c[1], c[2]);
    float px = (z < 480 ? (std::fmod(z + 1000, 180.0f) < 90 ? 6.0f : -6.0f) : 0.0f);
    Brn_AddLightKey(l, Key(0, {px + r * std::cos(a), r * std::sin(a), z}));
    Brn_AddIntensity(l, 0, 1);
  }
}
}  // namespace

bool Write_GreetsScene(const std::string& out) {
  mkdir((out + "/Scenes").c_str(), 0755);
  mkdir((out + "/Textures").c_str(), 0755);
  bool ok = WriteTextures(out);
  BrnScene* s = Brn_NewScene(0, kFrames);
  BrnObj* target = AddTarget(s);  // mesh 1: the camera's target
  AddGreetings(s);
  AddPlanet(s, kPlanet, 150);
  AddRing(s, kPlanet, kRingIn, kRingOut);
  AddSpace(s, {0, -500, 4500}, 19000, 15000);
  const CameraPath path = PlanCamera();
  AddCamera(s, target, path);
  AddCameraLights(s, path);
  AddSun(s);
  AddStars(s);
  ok &= Save_Scene(s, out + "/Scenes/Greets.BRN");
  return ok;
}
