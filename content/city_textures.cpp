// city_textures.cpp -- the city's pictures, painted on a float canvas of
// 256 x 256 texels. Facades, streets, roofs, stone and neon go out as
// palette PCX files (the most used colours make the palette), the water,
// the skyline and the stars as JPEG.
#include "content/city_textures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "content/image_writers.h"

namespace {
using city::HashU;
using city::Rng;
constexpr float kPi = 3.14159265f;

float Hash(int a, int b, int seed) {
  return float(HashU(uint32_t(a) * 73856093u ^ HashU(uint32_t(b) * 19349663u ^ uint32_t(seed) * 83492791u)) &
               0xFFFFFF) /
         16777215.0f;
}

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
}  // namespace

bool Write_CityTextures(const std::string& out) {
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
  return ok;
}
