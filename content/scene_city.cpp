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
// look back over it and the water.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "content/image_writers.h"
#include "content/scenes.h"
#include "content/scene_kit.h"
#include "engine/BRN/BRN_Author.h"
#include "show/Timeline.h"

namespace {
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

uint32_t HashU(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}
float Hash(int a, int b, int seed) {
  return float(HashU(uint32_t(a) * 73856093u ^ HashU(uint32_t(b) * 19349663u ^ uint32_t(seed) * 83492791u)) &
               0xFFFFFF) /
         16777215.0f;
}

struct Rng {
  uint32_t s;
  explicit Rng(uint32_t seed) : s(seed * 2654435761u + 1) {}
  float Next() {
    s = s * 1664525u + 1013904223u;
    return float(HashU(s) & 0xFFFFFF) / 16777215.0f;
  }
  float Range(float a, float b) { return a + (b - a) * Next(); }
  int Int(int n) { return int(Next() * float(n)) % n; }
};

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
  auto wall = [&](float ax, float az, float bx, float bz, V3 out) {
    int n = std::max(1, int(std::ceil((y1 - y0) / band)));
    for (int i = 0; i < n; ++i) {
      float a = y0 + (y1 - y0) * float(i) / float(n), b = y0 + (y1 - y0) * float(i + 1) / float(n);
      Poly(o, {{ax, a, az}, {bx, a, bz}, {bx, b, bz}, {ax, b, az}}, out, mat);
    }
  };
  wall(x0, z0, x1, z0, {0, 0, -1});
  wall(x1, z1, x0, z1, {0, 0, 1});
  wall(x0, z1, x0, z0, {-1, 0, 0});
  wall(x1, z0, x1, z1, {1, 0, 0});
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

// ---------------------------------------------------------------- pictures

struct Pic {
  std::vector<float> px;  // r, g, b
  Pic() : px(256 * 256 * 3, 0.0f) {}
  float* At(int x, int y) { return &px[(size_t(y & 255) * 256 + size_t(x & 255)) * 3]; }
  void Set(int x, int y, float r, float g, float b) {
    float* p = At(x, y);
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
  void Add(int x, int y, float r, float g, float b) {
    float* p = At(x, y);
    p[0] += r;
    p[1] += g;
    p[2] += b;
  }
  void Rect(int x0, int y0, int x1, int y1, float r, float g, float b) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, r, g, b);
  }
  RgbImage Rgb() const {
    RgbImage img{256, 256, std::vector<uint32_t>(65536)};
    for (size_t i = 0; i < 65536; ++i) {
      auto c = [&](int k) {
        float v = px[i * 3 + size_t(k)];
        return uint32_t(std::lround((v < 0 ? 0 : (v > 1 ? 1 : v)) * 255));
      };
      img.px[i] = c(0) << 16 | c(1) << 8 | c(2);
    }
    return img;
  }
};

// A palette picture from an RGB one: the most used colours (at 5 bits a
// channel) make the palette, every pixel takes the nearest entry.
IndexedImage Indexed(const RgbImage& img) {
  std::map<uint32_t, uint32_t> count;
  auto key = [](uint32_t c) { return (c >> 19 & 31) << 10 | (c >> 11 & 31) << 5 | (c >> 3 & 31); };
  for (uint32_t c : img.px) ++count[key(c)];
  std::vector<std::pair<uint32_t, uint32_t>> byUse(count.begin(), count.end());
  std::stable_sort(byUse.begin(), byUse.end(), [](auto& a, auto& b) { return a.second > b.second; });
  IndexedImage out;
  out.width = img.width;
  out.height = img.height;
  out.palette.assign(256, 0);
  size_t n = std::min<size_t>(256, byUse.size());
  for (size_t i = 0; i < n; ++i) {
    uint32_t k = byUse[i].first;
    uint32_t r = (k >> 10 & 31) * 255 / 31, g = (k >> 5 & 31) * 255 / 31, b = (k & 31) * 255 / 31;
    out.palette[i] = r << 16 | g << 8 | b;
  }
  std::map<uint32_t, uint8_t> nearest;
  out.idx.resize(img.px.size());
  for (size_t p = 0; p < img.px.size(); ++p) {
    uint32_t k = key(img.px[p]);
    auto it = nearest.find(k);
    if (it == nearest.end()) {
      int best = 0;
      long bestD = 1L << 30;
      int r = int(k >> 10 & 31) * 255 / 31, g = int(k >> 5 & 31) * 255 / 31, b = int(k & 31) * 255 / 31;
      for (size_t i = 0; i < n; ++i) {
        int pr = int(out.palette[i] >> 16 & 255), pg = int(out.palette[i] >> 8 & 255), pb = int(out.palette[i] & 255);
        long d = long(pr - r) * (pr - r) + long(pg - g) * (pg - g) + long(pb - b) * (pb - b);
        if (d < bestD) {
          bestD = d;
          best = int(i);
        }
      }
      it = nearest.emplace(k, uint8_t(best)).first;
    }
    out.idx[p] = it->second;
  }
  return out;
}

struct WinStyle {
  float facade[3], frame[3], dark[3];
  std::vector<std::array<float, 3>> lit;
  int cols, rows;  // windows per texture
  int winW, winH;  // window size in texels inside its cell
  float litShare;  // share of lit windows
  bool bands;      // lit floors run as continuous strips
  int seed;
};

// A facade that repeats both ways: cells of windows, some lit in one of the
// style's colours (brighter at the top of the pane, a curtain shadow at the
// bottom), the rest dark with a faint sky reflection.
RgbImage Windows(const WinStyle& st) {
  Pic p;
  p.Rect(0, 0, 256, 256, st.facade[0], st.facade[1], st.facade[2]);
  const int cw = 256 / st.cols, ch = 256 / st.rows;
  for (int r = 0; r < st.rows; ++r) {
    // A lit floor strip: whole floors lit or dark together.
    bool floorLit = Hash(r, 0, st.seed + 1) < st.litShare;
    for (int c = 0; c < st.cols; ++c) {
      int x0 = c * cw + (cw - st.winW) / 2, y0 = r * ch + (ch - st.winH) / 2;
      bool lit = st.bands ? floorLit : Hash(c, r, st.seed) < st.litShare;
      const auto& col = st.lit[size_t(Hash(c, r, st.seed + 7) * float(st.lit.size())) % st.lit.size()];
      float dim = 0.75f + 0.25f * Hash(c, r, st.seed + 3);
      p.Rect(x0 - 1, y0 - 1, x0 + st.winW + 1, y0 + st.winH + 1, st.frame[0], st.frame[1], st.frame[2]);
      for (int y = 0; y < st.winH; ++y) {
        for (int x = 0; x < st.winW; ++x) {
          float t = float(y) / float(st.winH);
          if (lit) {
            float k = dim * (1.05f - 0.35f * t);
            if (st.bands) k = dim;
            p.Set(x0 + x, y0 + y, col[0] * k, col[1] * k, col[2] * k);
          } else {
            float k = 0.5f + 0.5f * t;
            p.Set(x0 + x, y0 + y, st.dark[0] * k, st.dark[1] * k, st.dark[2] * k);
          }
        }
      }
    }
  }
  return p.Rgb();
}

// The distant skyline under the night sky, one of two variants. The picture
// runs from the top of the sky (row 0) down to the waterline (row 255); its
// left and right edges carry no buildings, so the variants join anywhere.
RgbImage Skyline(int variant) {
  Pic p;
  for (int y = 0; y < 256; ++y) {
    float t = float(y) / 255.0f;  // 0 top, 1 horizon
    // Deep blue above, through violet to the warm glow the city throws up.
    float r = 0.02f + 0.30f * std::pow(t, 3.0f) + 0.25f * std::pow(t, 9.0f);
    float g = 0.02f + 0.05f * std::pow(t, 3.0f) + 0.12f * std::pow(t, 10.0f);
    float b = 0.10f + 0.22f * std::pow(t, 1.5f);
    for (int x = 0; x < 256; ++x) p.Set(x, y, r, g, b);
  }
  // Stars: small blobs (several texels: the backdrop is far away).
  Rng rng(91 + variant);
  for (int i = 0; i < 170; ++i) {
    int x = int(rng.Range(0, 256)), y = int(rng.Range(0, 175));
    float b = rng.Range(0.35f, 1.0f), tint = rng.Next();
    int rad = b > 0.85f ? 2 : 1;
    for (int dy = -rad; dy <= rad; ++dy)
      for (int dx = -rad; dx <= rad; ++dx) {
        float f = b * std::max(0.0f, 1.0f - 0.45f * float(dx * dx + dy * dy));
        p.Add(x + dx, y + dy, f * (0.8f + 0.2f * tint), f * 0.85f, f * (1.0f - 0.2f * tint));
      }
  }
  // The far skyline: blocks of dark towers with sparse lit windows.
  int x = 10;
  Rng b(300 + variant);
  while (x < 246) {
    int w = int(b.Range(8, 26));
    if (x + w > 246) w = 246 - x;
    float edge = std::min(float(x - 10), float(246 - x - w)) / 40.0f;  // low towards the edges
    int h = int(b.Range(18, 70) * std::min(1.0f, 0.35f + edge));
    int top = 255 - h;
    for (int yy = top; yy < 256; ++yy)
      for (int xx = x; xx < x + w; ++xx) p.Set(xx, yy, 0.03f, 0.02f, 0.07f);
    for (int yy = top + 3; yy < 253; yy += 5)
      for (int xx = x + 2; xx + 2 < x + w; xx += 4)
        if (b.Next() < 0.3f) {
          float k = b.Range(0.5f, 1.0f);
          bool cool = b.Next() < 0.3f;
          p.Rect(xx, yy, xx + 2, yy + 3, k * (cool ? 0.6f : 1.0f), k * (cool ? 0.8f : 0.75f),
                 k * (cool ? 1.0f : 0.35f));
        }
    if (h > 50 && b.Next() < 0.6f) p.Rect(x + w / 2 - 1, top - 2, x + w / 2 + 1, top, 1.0f, 0.15f, 0.1f);  // air light
    x += w + int(b.Range(0, 6));
  }
  return p.Rgb();
}

// The sky overhead: the top colour of the backdrop with stars.
RgbImage StarSky() {
  Pic p;
  p.Rect(0, 0, 256, 256, 0.02f, 0.02f, 0.10f);
  Rng rng(7);
  for (int i = 0; i < 120; ++i) {
    int x = int(rng.Range(0, 256)), y = int(rng.Range(0, 256));
    float b = rng.Range(0.3f, 1.0f);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        float f = b * std::max(0.0f, 1.0f - 0.5f * float(dx * dx + dy * dy));
        p.Add(x + dx, y + dy, f * 0.9f, f * 0.9f, f);
      }
  }
  return p.Rgb();
}

// Dark water with long wave crests catching the city's light.
RgbImage Water() {
  Pic p;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      float w1 = std::sin((float(y) + 6 * std::sin(float(x) * 2 * kPi / 128)) * 2 * kPi / 32);
      float w2 = std::sin((float(y) * 3 + float(x)) * 2 * kPi / 256 * 4);
      float crest = std::max(0.0f, w1 * 0.7f + w2 * 0.3f);
      crest = crest * crest * crest;
      float n = Hash(x / 4, y / 2, 5) * 0.05f;
      p.Set(x, y, 0.02f + 0.10f * crest + n * 0.3f, 0.08f + 0.22f * crest + n, 0.20f + 0.30f * crest + n);
    }
  }
  return p.Rgb();
}

// One city block of 400 x 400 units: half a street along every edge (the
// blocks tile into whole streets with a dashed centre line), a kerb, the
// pavement, and the pools of the street lamps at the crossings.
RgbImage Streets() {
  Pic p;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      int ex = std::min(x, 255 - x), ey = std::min(y, 255 - y), e = std::min(ex, ey);
      float n = Hash(x, y, 11) * 0.04f;
      float r, g, b;
      if (e < 16) {  // asphalt
        r = 0.12f + n;
        g = 0.12f + n;
        b = 0.14f + n;
        bool dashX = ey == 0 && (x / 8) % 2 == 0 && ex >= 16, dashY = ex == 0 && (y / 8) % 2 == 0 && ey >= 16;
        if (dashX || dashY) {
          r = 0.75f;
          g = 0.65f;
          b = 0.25f;
        }
      } else if (e < 18) {  // kerb
        r = g = b = 0.45f;
      } else if (e < 26) {  // pavement
        float tile = ((x / 4 + y / 4) % 2) ? 0.30f : 0.34f;
        r = tile;
        g = tile * 0.95f;
        b = tile * 0.9f;
      } else {  // the block's own ground: dark plaza flags
        float tile = ((x / 16 + y / 16) % 2) ? 0.2f : 0.23f;
        r = tile + n;
        g = tile * 0.95f + n;
        b = tile * 1.05f + n;
      }
      // Sodium light pools at the crossings.
      for (int cy : {0, 256})
        for (int cx : {0, 256}) {
          float d2 = float((x - cx) * (x - cx) + (y - cy) * (y - cy));
          float k = std::exp(-d2 / (2 * 28.0f * 28.0f));
          r += 0.75f * k;
          g += 0.45f * k;
          b += 0.12f * k;
        }
      // Painted at the brightness the lit surfaces get from the ambient light.
      p.Set(x, y, r * 0.75f, g * 0.75f, b * 0.75f);
    }
  }
  return p.Rgb();
}

// Roofs: dark tar with vents and a lit service hatch.
RgbImage Roof() {
  Pic p;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      float n = Hash(x / 2, y / 2, 21) * 0.06f;
      p.Set(x, y, 0.16f + n, 0.16f + n, 0.18f + n);
    }
  for (int i = 0; i < 6; ++i) {
    int x = 20 + 40 * i, y = 30 + int(Hash(i, 0, 22) * 180);
    p.Rect(x, y, x + 18, y + 18, 0.32f, 0.32f, 0.34f);
    p.Rect(x + 4, y + 4, x + 14, y + 14, 0.1f, 0.1f, 0.12f);
  }
  p.Rect(200, 200, 230, 214, 0.9f, 0.75f, 0.4f);
  return p.Rgb();
}

// Quay walls and the bridge: big stone blocks.
RgbImage Stone() {
  Pic p;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      int row = y / 32, off = (row % 2) * 32;
      bool joint = (y % 32) < 2 || ((x + off) % 64) < 2;
      float n = Hash(x / 2, y / 2, 31) * 0.08f + Hash((x + off) / 64, row, 32) * 0.08f;
      float k = joint ? 0.12f : 0.36f + n;
      p.Set(x, y, k, k * 0.97f, k * 0.92f);
    }
  return p.Rgb();
}

// A light strip: a glowing core across the texture (cables, neon crowns).
RgbImage Neon(float r, float g, float b) {
  Pic p;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      float t = 0.75f + 0.25f * std::cos(float(y) * 2 * kPi / 64);
      float w = 0.5f + 0.5f * t;
      p.Set(x, y, std::min(1.0f, r * w + 0.25f * t), std::min(1.0f, g * w + 0.25f * t),
            std::min(1.0f, b * w + 0.25f * t));
    }
  return p.Rgb();
}

// The five facades: facade, frame and dark-window colours, lit colours,
// windows across and up, window size, lit share, lit floors, seed.
// clang-format off
const WinStyle kStyles[] = {
    // office: blue-grey with warm windows
    {{0.20f, 0.22f, 0.28f}, {0.12f, 0.13f, 0.16f}, {0.08f, 0.12f, 0.22f},
     {{{1.0f, 0.85f, 0.45f}}, {{1.0f, 0.95f, 0.7f}}, {{0.9f, 0.7f, 0.35f}}}, 8, 8, 20, 20, 0.55f, false, 1},
    // glass tower: teal glass, cyan floors
    {{0.05f, 0.16f, 0.20f}, {0.03f, 0.08f, 0.10f}, {0.05f, 0.20f, 0.28f},
     {{{0.45f, 0.95f, 1.0f}}, {{0.75f, 1.0f, 1.0f}}}, 16, 8, 14, 22, 0.5f, true, 2},
    // brick flats: small warm windows, coloured curtains
    {{0.34f, 0.18f, 0.12f}, {0.45f, 0.40f, 0.35f}, {0.06f, 0.06f, 0.10f},
     {{{1.0f, 0.65f, 0.25f}}, {{1.0f, 0.45f, 0.55f}}, {{0.6f, 1.0f, 0.5f}}, {{1.0f, 0.9f, 0.5f}}}, 8, 8, 14, 16, 0.45f,
     false, 3},
    // black tower: cool white windows
    {{0.07f, 0.07f, 0.09f}, {0.18f, 0.18f, 0.20f}, {0.04f, 0.05f, 0.09f},
     {{{0.85f, 0.9f, 1.0f}}, {{0.7f, 0.8f, 1.0f}}, {{1.0f, 0.5f, 0.9f}}}, 16, 16, 10, 12, 0.4f, false, 4},
    // violet tower: magenta and cyan floors, party colours
    {{0.16f, 0.08f, 0.22f}, {0.08f, 0.04f, 0.12f}, {0.10f, 0.05f, 0.16f},
     {{{1.0f, 0.35f, 0.85f}}, {{0.35f, 0.85f, 1.0f}}, {{1.0f, 0.8f, 0.3f}}}, 16, 8, 14, 20, 0.55f, true, 5},
};
// clang-format on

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

constexpr float kQuay = 8;    // height of the quays above the water
constexpr float kCell = 200;  // ground and water cells
constexpr float kSkyWall = 1000, kSkyTop = 1900, kSkyApothem = 1960;
constexpr int kSkyFacets = 16;

bool WriteScene(const std::string& out) {
  BrnScene* s = Brn_NewScene(0, kFrames);
  const std::vector<V3> path = FlightPath();
  auto nearFlight = [&](float x, float z, float r) {
    for (const V3& p : path)
      if ((p.x - x) * (p.x - x) + (p.z - z) * (p.z - z) < r * r) return true;
    return false;
  };

  // ---- the water, only where it can be seen: within the backdrop round
  // some point of the flight.
  BrnObj* water = Brn_AddMesh(s, "water.lwo");
  BrnMaterialDesc wm = Mat("Water", "CWATER.JPG", "Planar Image Map", 320, false);
  wm.transparency = 50;
  uint16_t wmat = Brn_AddMaterial(water, wm);
  for (float z = -3000; z < 3200; z += kCell) {
    for (float x = -3400; x < 3000; x += kCell) {
      float cx = x + kCell / 2, cz = z + kCell / 2;
      if (IsLand(cx, cz) || !nearFlight(cx, cz, kSkyApothem + 150)) continue;
      Poly(water, {{x, 0, z}, {x + kCell, 0, z}, {x + kCell, 0, z + kCell}, {x, 0, z + kCell}}, {0, 1, 0}, wmat);
    }
  }
  StaticKey(water);

  // ---- the two shores: streets on top, stone quay walls facing the water.
  // They take no vertex light (the lamps' pools are in the picture): drawn
  // twice a frame over much of the page, the plain textured filler is the
  // cheap one.
  for (int shore = 0; shore < 2; ++shore) {
    BrnObj* land = Brn_AddMesh(s, shore == 0 ? "northshore.lwo" : "southshore.lwo");
    BrnMaterialDesc sm = Mat("Streets", "CSTREET.PCX", "Planar Image Map", 400, false);
    sm.centre[0] = 200;
    sm.centre[2] = 200;
    uint16_t street = Brn_AddMaterial(land, sm);
    uint16_t quay = Brn_AddMaterial(land, Mat("Quay", "CSTONE.PCX", "Cubic Image Map", 48, false));
    for (float z = -3000; z < 3200; z += kCell) {
      for (float x = -3400; x < 3000; x += kCell) {
        float cx = x + kCell / 2, cz = z + kCell / 2;
        if (!IsLand(cx, cz) || (cz > 0) != (shore == 0) || !nearFlight(cx, cz, kSkyApothem + 400)) continue;
        Poly(land, {{x, kQuay, z}, {x + kCell, kQuay, z}, {x + kCell, kQuay, z + kCell}, {x, kQuay, z + kCell}},
             {0, 1, 0}, street);
        // A quay wall wherever the next cell is water.
        if (!IsLand(cx, cz - kCell)) Wall(land, x, z, x + kCell, z, 0, kQuay, {0, 0, -1}, quay);
        if (!IsLand(cx, cz + kCell)) Wall(land, x, z + kCell, x + kCell, z + kCell, 0, kQuay, {0, 0, 1}, quay);
        if (!IsLand(cx - kCell, cz)) Wall(land, x, z, x, z + kCell, 0, kQuay, {-1, 0, 0}, quay);
        if (!IsLand(cx + kCell, cz)) Wall(land, x + kCell, z, x + kCell, z + kCell, 0, kQuay, {1, 0, 0}, quay);
      }
    }
    StaticKey(land);
  }

  // ---- the towers.
  const char* winTex[] = {"CWIN1.PCX", "CWIN2.PCX", "CWIN3.PCX", "CWIN4.PCX", "CWIN5.PCX"};
  const char* neonTex[] = {"CNEONC.PCX", "CNEONM.PCX", "CNEONO.PCX"};

  int towers = 0;
  auto addTower = [&](float cx, float cz, float w, float d, float h, int style, float texSize, int crown, bool steps) {
    char name[32];
    std::snprintf(name, sizeof name, "tower%02d.lwo", ++towers);
    BrnObj* t = Brn_AddMesh(s, name);
    BrnMaterialDesc wmd = Mat("Windows", winTex[style], "Cubic Image Map", texSize);
    // Window cells line up with the corners and the street level.
    wmd.centre[0] = -w / 2 + texSize / 2;
    wmd.centre[1] = texSize / 2;
    wmd.centre[2] = -d / 2 + texSize / 2;
    uint16_t wall = Brn_AddMaterial(t, wmd);
    uint16_t roof = Brn_AddMaterial(t, Mat("Roof", "CROOF.PCX", "Planar Image Map", 120));
    if (steps && h > 260) {
      // Set back twice towards the top.
      float h1 = h * 0.62f, h2 = h * 0.85f;
      Block(t, -w / 2, w / 2, 0, h1, -d / 2, d / 2, wall, roof, 200);
      Block(t, -w * 0.38f, w * 0.38f, h1, h2, -d * 0.38f, d * 0.38f, wall, roof, 200);
      Block(t, -w * 0.25f, w * 0.25f, h2, h, -d * 0.25f, d * 0.25f, wall, roof, 200);
    } else {
      Block(t, -w / 2, w / 2, 0, h, -d / 2, d / 2, wall, roof, 200);
    }
    if (crown >= 0) {
      // A neon band round the top.
      uint16_t neon = Brn_AddMaterial(t, Mat("Crown", neonTex[crown], "Cubic Image Map", 64, false));
      float cw = steps && h > 260 ? w * 0.25f : w / 2, cd = steps && h > 260 ? d * 0.25f : d / 2;
      float e = 1.5f;
      Wall(t, -cw - e, -cd - e, cw + e, -cd - e, h - 7, h - 1, {0, 0, -1}, neon);
      Wall(t, cw + e, cd + e, -cw - e, cd + e, h - 7, h - 1, {0, 0, 1}, neon);
      Wall(t, -cw - e, cd + e, -cw - e, -cd - e, h - 7, h - 1, {-1, 0, 0}, neon);
      Wall(t, cw + e, -cd - e, cw + e, cd + e, h - 7, h - 1, {1, 0, 0}, neon);
    }
    StaticKey(t, {cx, 0, cz});
  };

  // The landmark: a slim tower in three stages, a lit crown and an antenna
  // with a red tip; its beacon light is added with the lights below.
  const V3 landmark{-200, 0, 1000};
  {
    BrnObj* t = Brn_AddMesh(s, "landmark.lwo");
    BrnMaterialDesc wmd = Mat("Windows", winTex[3], "Cubic Image Map", 64);
    wmd.centre[0] = -45 + 32;
    wmd.centre[1] = 32;
    wmd.centre[2] = -45 + 32;
    uint16_t wall = Brn_AddMaterial(t, wmd);
    uint16_t roof = Brn_AddMaterial(t, Mat("Roof", "CROOF.PCX", "Planar Image Map", 120));
    uint16_t neon = Brn_AddMaterial(t, Mat("Crown", neonTex[0], "Cubic Image Map", 64, false));
    uint16_t red = Brn_AddMaterial(t, Mat("Tip", neonTex[2], "Cubic Image Map", 64, false));
    Block(t, -45, 45, 0, 430, -45, 45, wall, roof, 110);
    Block(t, -32, 32, 430, 610, -32, 32, wall, roof, 90);
    Block(t, -34, 34, 610, 622, -34, 34, neon, neon);
    Block(t, -20, 20, 622, 690, -20, 20, wall, roof, 70);
    Block(t, -22, 22, 690, 698, -22, 22, neon, neon);
    Beam(t, {0, 698, 0}, {0, 850, 0}, 4, roof);
    Block(t, -4, 4, 850, 862, -4, 4, red, red);
    StaticKey(t, landmark);
  }

  // The bridge: deck, two pylons with crossbeams, lit cables, lit rails.
  const float bx = 500;
  {
    BrnObj* b = Brn_AddMesh(s, "bridge.lwo");
    uint16_t conc = Brn_AddMaterial(b, Mat("Concrete", "CSTONE.PCX", "Cubic Image Map", 40));
    BrnMaterialDesc road = Mat("Road", "CSTREET.PCX", "Planar Image Map", 400);
    road.centre[0] = bx + 200;  // the street's centre line down the deck
    road.centre[2] = 200;
    uint16_t deck = Brn_AddMaterial(b, road);
    uint16_t cable = Brn_AddMaterial(b, Mat("Cable", neonTex[0], "Cubic Image Map", 64, false));
    uint16_t rail = Brn_AddMaterial(b, Mat("Rail", neonTex[2], "Cubic Image Map", 64, false));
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

  // Blocks of towers: the grid of streets every 400 units; taller towards the
  // back of the north shore, lower on the south shore. The flight and the
  // landmark's block stay clear.
  Rng rng(2024);
  for (int bj = -4; bj <= 4; ++bj) {
    for (int bi = -4; bi <= 3; ++bi) {
      float bx0 = 400.0f * float(bi), bz0 = 400.0f * float(bj);
      float ccx = bx0 + 200, ccz = bz0 + 200;
      if (!IsLand(bx0 + 40, bz0 + 40) && !IsLand(bx0 + 360, bz0 + 360) && !IsLand(ccx, ccz)) continue;
      if (ccx == landmark.x && ccz == landmark.z) continue;
      if (!nearFlight(ccx, ccz, 2000)) continue;
      bool north = ccz > 0;
      float depth = north ? (ccz - 200) / 1600 : (-ccz - 400) / 1600;  // 0 at the water
      // Lots: the block's interior cut into 2 x 2, sometimes merged.
      bool merge = rng.Next() < 0.3f;
      int lots = merge ? 1 : 4;
      for (int l = 0; l < lots; ++l) {
        float lx0 = merge ? bx0 + 40 : bx0 + 40 + 165 * float(l % 2),
              lz0 = merge ? bz0 + 40 : bz0 + 40 + 165 * float(l / 2);
        float lsize = merge ? 320 : 155;
        if (rng.Next() < 0.2f) continue;  // an empty lot: a square
        float w = lsize * rng.Range(0.55f, 0.95f), d = lsize * rng.Range(0.55f, 0.95f);
        float hmin = north ? 70 + 260 * depth : 50 + 120 * depth, hmax = north ? 180 + 420 * depth : 120 + 200 * depth;
        float h = rng.Range(hmin, hmax);
        if (merge) h *= 1.15f;
        int style = rng.Int(5);
        if (!north && style == 1) style = 2;  // the old quarter is mostly brick
        float tex = 64 + 16 * float(rng.Int(4));
        w = std::round(w / (tex / 8)) * (tex / 8);
        d = std::round(d / (tex / 8)) * (tex / 8);
        float cx = lx0 + lsize / 2 + rng.Range(-1, 1) * (lsize - w) / 2,
              cz = lz0 + lsize / 2 + rng.Range(-1, 1) * (lsize - d) / 2;
        int crown = h > 260 && rng.Next() < 0.5f ? rng.Int(3) : -1;
        bool steps = rng.Next() < 0.4f;
        // Keep out of the flight: shrink, then give up.
        for (int tries = 0; tries < 3 && !ClearOfFlight(path, cx - w / 2, cx + w / 2, cz - d / 2, cz + d / 2, h);
             ++tries) {
          w *= 0.6f;
          d *= 0.6f;
          h *= 0.7f;
        }
        if (!ClearOfFlight(path, cx - w / 2, cx + w / 2, cz - d / 2, cz + d / 2, h) || w < 30 || d < 30) continue;
        bool onLand = true;
        for (float fx : {cx - w / 2 - 12, cx + w / 2 + 12})
          for (float fz : {cz - d / 2 - 12, cz + d / 2 + 12}) onLand = onLand && IsLand(fx, fz);
        if (!onLand) continue;
        addTower(cx, cz, w, d, h, style, tex, crown, steps);
      }
    }
  }

  // ---- the backdrop: sixteen walls of distant skyline round the camera, two
  // pictures each spanning two walls, and a cone of stars above them. They
  // move with the camera (same keys, same shape parameters), so the sky is
  // infinitely far away.
  const float facetW = 2 * kSkyApothem * std::tan(kPi / kSkyFacets);
  const float vertexR = kSkyApothem / std::cos(kPi / kSkyFacets);
  auto followKeys = [&](BrnObj* o, V3 offset, float heading) {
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
  };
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
    followKeys(f, {kSkyApothem * std::sin(a), 0, kSkyApothem * std::cos(a)}, h);
  }
  {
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
    followKeys(cap, {0, 0, 0}, 0);
  }

  // ---- a boat crossing the channel towards the west.
  {
    BrnObj* boat = Brn_AddMesh(s, "boat.lwo");
    uint16_t hull = Brn_AddMaterial(boat, Mat("Hull", "CSTONE.PCX", "Cubic Image Map", 32));
    uint16_t cabin = Brn_AddMaterial(boat, Mat("Cabin", winTex[0], "Cubic Image Map", 40));
    Block(boat, -9, 9, 0, 6, -26, 26, hull, hull);
    Block(boat, -6, 6, 6, 14, -12, 10, cabin, hull);
    for (int i = 0; i <= 4; ++i) {
      BrnKeyDesc k;
      k.frame = float(kFrames / 4) * float(i);
      k.pos[0] = 1500 - 750.0f * float(i);
      k.pos[2] = -300 + 25 * std::sin(float(i) * 1.3f);
      k.hpb[0] = -90;
      Brn_AddKey(boat, k);
    }
  }

  // ---- lights: a red beacon on the antenna, cyan lamps on the pylon tops,
  // sodium lamps on the promenade, a magenta lamp on the south quay, the
  // boat's green lantern and an aircraft crossing high up. Intensities are
  // small: the part lights with a strong diffuse factor. Ranges are small
  // too (the part multiplies the first by ten); a light only lights meshes
  // whose bounding sphere keeps that far from it.
  struct LightDesc {
    const char* name;
    uint8_t r, g, b;
    V3 at;
    float intensity;
  };
  const LightDesc lights[] = {
      {"Beacon", 70, 6, 4, {landmark.x, 872, landmark.z}, 0.006f},
      {"PylonN", 12, 36, 50, {bx, 182, 60}, 0.004f},
      {"PylonS", 12, 36, 50, {bx, 182, -260}, 0.004f},
      {"Promenade1", 50, 28, 8, {-600, 40, 360}, 0.005f},
      {"Promenade2", 50, 28, 8, {200, 40, 360}, 0.005f},
      {"SouthQuay", 45, 12, 40, {-250, 40, -440}, 0.005f},
      {"CanalLight", 30, 16, 55, {1350, 280, 520}, 0.007f},
  };
  for (const LightDesc& ld : lights) {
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
  {
    BrnLgt* l = Brn_AddOmni(s, "Lantern", 8, 40, 20);
    for (int i = 0; i <= 4; ++i) {
      BrnKeyDesc k;
      k.frame = float(kFrames / 4) * float(i);
      k.pos[0] = 1500 - 750.0f * float(i);
      k.pos[1] = 20;
      k.pos[2] = -300 + 25 * std::sin(float(i) * 1.3f);
      Brn_AddLightKey(l, k);
    }
    Brn_AddIntensity(l, 0, 0.005f);
    Brn_AddRange(l, 0, 0.5f);
  }
  {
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

  return Save_Scene(s, out + "/Scenes/CITY.BRN");
}
}  // namespace

bool Write_CityScene(const std::string& out) {
  const std::string t = out + "/Textures/";
  bool ok = true;
  for (int i = 0; i < 5; ++i)
    ok &= Write_PCX8(t + "CWIN" + std::to_string(i + 1) + ".PCX", Indexed(Windows(kStyles[i])));
  ok &= Write_JPEG(t + "CWATER.JPG", Water(), 92);
  ok &= Write_JPEG(t + "CSKYA.JPG", Skyline(0), 95);
  ok &= Write_JPEG(t + "CSKYB.JPG", Skyline(1), 95);
  ok &= Write_JPEG(t + "CSTARS.JPG", StarSky(), 95);
  ok &= Write_PCX8(t + "CSTREET.PCX", Indexed(Streets()));
  ok &= Write_PCX8(t + "CROOF.PCX", Indexed(Roof()));
  ok &= Write_PCX8(t + "CSTONE.PCX", Indexed(Stone()));
  ok &= Write_PCX8(t + "CNEONC.PCX", Indexed(Neon(0.3f, 0.9f, 1.0f)));
  ok &= Write_PCX8(t + "CNEONM.PCX", Indexed(Neon(1.0f, 0.3f, 0.9f)));
  ok &= Write_PCX8(t + "CNEONO.PCX", Indexed(Neon(1.0f, 0.35f, 0.15f)));
  return ok && WriteScene(out);
}
