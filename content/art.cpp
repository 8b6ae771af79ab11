// art.cpp -- the demo's pictures. Everything here is plain arithmetic on a
// canvas: value noise, shaped panels, lettering from the standard font's
// glyph art drawn large and smoothed, glows from blurred masks.
#include "content/art.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "content/font_art.h"

namespace {
constexpr float kPi = 3.14159265f;

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Deterministic value noise on a lattice of period `period` (so it tiles).
float Hash(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float Noise(float x, float y, int period, int seed) {
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  float fx = x - float(x0), fy = y - float(y0);
  auto at = [&](int i, int j) { return Hash(((i % period) + period) % period, ((j % period) + period) % period, seed); };
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return a + (b - a) * sy;
}

// Fractal noise that tiles over `size` pixels.
float Fbm(float x, float y, int size, int octaves, int seed) {
  float sum = 0, amp = 0.5f, norm = 0;
  int cells = 4;
  for (int o = 0; o < octaves; ++o, cells *= 2, amp *= 0.5f) {
    sum += amp * Noise(x * float(cells) / float(size), y * float(cells) / float(size), cells, seed + o);
    norm += amp;
  }
  return sum / norm;
}

const GlyphArt* Glyph(char c) {
  size_t n;
  const GlyphArt* art = FontArt(&n);
  for (size_t i = 0; i < n; ++i) {
    if (art[i].ch == c) return &art[i];
  }
  return nullptr;
}

int GlyphWidth(const GlyphArt* g) {
  size_t w = 0;
  for (const char* r : g->rows) w = std::max(w, std::strlen(r));
  return int(w);
}

void Mix(float* p, float r, float g, float b, float a) {
  p[0] += (r - p[0]) * a;
  p[1] += (g - p[1]) * a;
  p[2] += (b - p[2]) * a;
}

void Add(float* p, float r, float g, float b, float a) {
  p[0] += r * a;
  p[1] += g * a;
  p[2] += b * a;
}

float Channel(unsigned rgb, int shift) { return float((rgb >> shift) & 0xFF) / 255.0f; }
}  // namespace

RgbImage Canvas::ToRgb() const {
  RgbImage img{w, h, std::vector<uint32_t>(size_t(w) * size_t(h))};
  for (size_t i = 0; i < img.px.size(); ++i) {
    auto c = [&](int k) { return uint32_t(std::lround(Clamp01(px[i * 3 + size_t(k)]) * 255)); };
    img.px[i] = c(0) << 16 | c(1) << 8 | c(2);
  }
  return img;
}

std::vector<float> TextMask(int w, int h, const char* text, float cx, float cy, float sx, float sy, int gap) {
  std::vector<const GlyphArt*> glyphs;
  float artWidth = 0;
  for (const char* c = text; *c; ++c) {
    const GlyphArt* g = Glyph(*c);
    glyphs.push_back(g);
    artWidth += float(g ? GlyphWidth(g) : 3) + float(gap);
  }
  artWidth -= float(gap);
  const float x0 = cx - artWidth * sx / 2, y0 = cy - 7 * sy / 2;  // capitals are 7 rows tall
  std::vector<float> mask(size_t(w) * size_t(h), 0.0f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int hits = 0;
      for (int sj = 0; sj < 4; ++sj) {
        for (int si = 0; si < 4; ++si) {
          float ax = (float(x) + (float(si) + 0.5f) / 4 - x0) / sx;
          float ay = (float(y) + (float(sj) + 0.5f) / 4 - y0) / sy;
          if (ax < 0 || ay < 0 || ay >= 9) continue;
          float at = 0;
          for (const GlyphArt* g : glyphs) {
            int gw = g ? GlyphWidth(g) : 3;
            if (ax < at + float(gw)) {
              int col = int(ax - at), row = int(ay);
              if (g && col >= 0 && size_t(col) < std::strlen(g->rows[row]) && g->rows[row][col] == '#') ++hits;
              break;
            }
            at += float(gw) + float(gap);
          }
        }
      }
      mask[size_t(y) * size_t(w) + size_t(x)] = float(hits) / 16.0f;
    }
  }
  return mask;
}

void Round(std::vector<float>& mask, int w, int h, float radius) {
  Blur(mask, w, h, radius);
  for (float& v : mask) {
    float t = Clamp01((v - 0.38f) / 0.24f);
    v = t * t * (3 - 2 * t);
  }
}

void Blur(std::vector<float>& m, int w, int h, float radius) {
  int r = int(std::ceil(radius * 3));
  std::vector<float> k(size_t(2 * r + 1));
  float sum = 0;
  for (int i = -r; i <= r; ++i) sum += k[size_t(i + r)] = std::exp(-float(i * i) / (2 * radius * radius));
  for (float& v : k) v /= sum;
  std::vector<float> t(m.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float a = 0;
      for (int i = -r; i <= r; ++i) a += k[size_t(i + r)] * m[size_t(y) * size_t(w) + size_t(((x + i) % w + w) % w)];
      t[size_t(y) * size_t(w) + size_t(x)] = a;
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float a = 0;
      for (int i = -r; i <= r; ++i) a += k[size_t(i + r)] * t[size_t(((y + i) % h + h) % h) * size_t(w) + size_t(x)];
      m[size_t(y) * size_t(w) + size_t(x)] = a;
    }
  }
}

// The floor and ceiling: riveted metal panels in a 4 x 4 grid, warm bronze
// with teal inlays, grooves between them; it tiles both ways and keeps strong
// lines, so it reads when it is warped and darkened with distance.
RgbImage Art_FloorTexture() {
  const int N = 256, P = 64;
  Canvas c(N, N);
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      float* p = c.At(x, y);
      int px = x % P, py = y % P, panel = (x / P) + 4 * (y / P);
      float grain = Fbm(float(x), float(y), N, 5, 3) * 0.35f + Fbm(float(x) * 4, float(y) * 0.5f, N * 4, 3, 9) * 0.1f;
      // Panels in two families, checkered.
      bool teal = ((x / P) + (y / P)) % 2 == 1;
      float base = 0.55f + 0.25f * Hash(panel, 0, 77);
      if (teal) {
        p[0] = 0.10f * base, p[1] = 0.45f * base, p[2] = 0.50f * base;
      } else {
        p[0] = 0.72f * base, p[1] = 0.45f * base, p[2] = 0.22f * base;
      }
      for (int k = 0; k < 3; ++k) p[k] *= 0.75f + grain;
      // Bevels: light from the top left.
      int d = std::min({px, py, P - 1 - px, P - 1 - py});
      if (d < 4) {
        float lit = (px < 4 || py < 4) && !(P - 1 - px < 4 || P - 1 - py < 4) ? 1.45f : 0.55f;
        if (px < 4 && P - 1 - py < 4) lit = 0.9f;
        if (py < 4 && P - 1 - px < 4) lit = 0.9f;
        for (int k = 0; k < 3; ++k) p[k] *= lit;
      }
      if (d == 0) Mix(p, 0.02f, 0.02f, 0.03f, 0.85f);  // the groove
      // Inlay: a ring and a cross in the middle of each panel.
      float cx = float(px) - 31.5f, cy = float(py) - 31.5f, rr = std::sqrt(cx * cx + cy * cy);
      float ring = Clamp01(1.5f - std::fabs(rr - 18) * 0.8f);
      float cross = Clamp01(1.5f - std::min(std::fabs(cx), std::fabs(cy)) * 0.8f) * Clamp01((14 - rr) * 0.3f);
      float inlay = std::max(ring, cross);
      if (teal) {
        Mix(p, 0.95f, 0.70f, 0.30f, inlay * 0.8f);
      } else {
        Mix(p, 0.30f, 0.90f, 0.85f, inlay * 0.8f);
      }
      // Rivets near the corners.
      for (int rx : {8, 55}) {
        for (int ry : {8, 55}) {
          float dx = float(px - rx), dy = float(py - ry), r2 = dx * dx + dy * dy;
          if (r2 < 7) {
            float hl = Clamp01(1 - (dx + 1) * (dy + 1) / 6);
            Mix(p, 0.85f, 0.85f, 0.8f, 0.6f * hl + 0.2f);
          }
        }
      }
    }
  }
  return c.ToRgb();
}

// A credit: the role in large lettering with a glow, the team's name under it,
// on black (the intro dims and mixes it over the planes). Letters are taller
// than wide because the intro shows the texture squeezed vertically.
RgbImage Art_Credit(const char* role, unsigned top, unsigned bottom) {
  const int N = 256;
  Canvas c(N, N);
  std::vector<float> word = TextMask(N, N, role, 128, 110, 7.5f, 12.5f, 2);
  Round(word, N, N, 3.0f);
  std::vector<float> soft = word;
  Blur(soft, N, N, 0.7f);
  std::vector<float> glow = word;
  Blur(glow, N, N, 7.0f);
  std::vector<float> team = TextMask(N, N, "The Orbit Team", 128, 190, 2.6f, 3.2f);
  std::vector<float> teamSoft = team;
  Blur(teamSoft, N, N, 0.6f);
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      float* p = c.At(x, y);
      size_t i = size_t(y) * N + size_t(x);
      // A faint radial haze so the layer is never flat black.
      float dx = float(x - 128), dy = float(y - 120), haze = Clamp01(1 - std::sqrt(dx * dx + dy * dy) / 150);
      p[0] = Channel(bottom, 16) * 0.12f * haze;
      p[1] = Channel(bottom, 8) * 0.12f * haze;
      p[2] = Channel(bottom, 0) * 0.12f * haze;
      Add(p, Channel(top, 16), Channel(top, 8), Channel(top, 0), glow[i] * 0.9f);
      float t = Clamp01((float(y) - 66) / 88);
      float r = Channel(top, 16) + (Channel(bottom, 16) - Channel(top, 16)) * t;
      float g = Channel(top, 8) + (Channel(bottom, 8) - Channel(top, 8)) * t;
      float b = Channel(top, 0) + (Channel(bottom, 0) - Channel(top, 0)) * t;
      float shine = 0.35f * Clamp01(1 - std::fabs(float(y) - 96) / 10);  // a band of light across the letters
      Mix(p, Clamp01(r + shine), Clamp01(g + shine), Clamp01(b + shine), Clamp01(soft[i] * 1.15f));
      Mix(p, 0.92f, 0.92f, 0.95f, Clamp01(teamSoft[i] * 1.3f));
    }
  }
  return c.ToRgb();
}

// The title: "ORBIT" in chrome on a starfield, crossed by a tilted orbit with
// a small planet riding it. Drawn for 256 x 256 and shown stretched to the
// 320 x 240 screen.
RgbImage Art_Logo() {
  const int N = 256;
  Canvas c(N, N);
  std::vector<float> word = TextMask(N, N, "ORBIT", 128, 118, 6.6f, 9.0f, 2);
  Round(word, N, N, 2.6f);
  std::vector<float> soft = word;
  Blur(soft, N, N, 0.6f);
  std::vector<float> glow = word;
  Blur(glow, N, N, 9.0f);
  std::vector<float> team = TextMask(N, N, "The Orbit Team", 128, 200, 2.4f, 2.8f);
  Blur(team, N, N, 0.6f);
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      float* p = c.At(x, y);
      size_t i = size_t(y) * N + size_t(x);
      // Deep space: a violet-blue gradient with faint nebula and stars.
      float neb = Fbm(float(x), float(y), N, 5, 21);
      p[0] = 0.02f + 0.10f * neb * neb;
      p[1] = 0.01f + 0.04f * neb;
      p[2] = 0.08f + 0.16f * neb + 0.08f * float(y) / N;
      float star = Hash(x, y, 5);
      if (star > 0.996f) Add(p, 1, 1, 1, (star - 0.996f) * 200);
      // The orbit: a tilted ellipse about the centre, drawn behind the lower
      // half of the word and in front of the upper half.
      float ex = float(x) - 128, ey = float(y) - 120;
      float a = -0.32f, rx = ex * std::cos(a) - ey * std::sin(a), ry = ex * std::sin(a) + ey * std::cos(a);
      float e = std::sqrt((rx * rx) / (118.0f * 118.0f) + (ry * ry) / (34.0f * 34.0f));
      float ring = Clamp01(1 - std::fabs(e - 1) * 60) * 0.9f + Clamp01(1 - std::fabs(e - 1) * 14) * 0.25f;
      bool front = ry > 0;
      if (!front) Add(p, 0.55f, 0.75f, 1.0f, ring);
      Add(p, 0.35f, 0.45f, 1.0f, glow[i] * 0.8f);
      // Chrome: sky above the horizon line, warm ground below it.
      float t = (float(y) - 87) / 62;
      float r, g, b;
      if (t < 0.5f) {
        float k = t / 0.5f;
        r = 0.55f + 0.45f * k, g = 0.75f + 0.25f * k, b = 1.0f;
      } else {
        float k = (t - 0.5f) / 0.5f;
        r = 0.45f + 0.5f * k, g = 0.25f + 0.35f * k, b = 0.12f + 0.1f * k;
      }
      Mix(p, r, g, b, Clamp01(soft[i] * 1.2f));
      if (front) Add(p, 0.55f, 0.75f, 1.0f, ring);
      Mix(p, 0.85f, 0.9f, 1.0f, Clamp01(team[i] * 1.3f));
      // A planet on the orbit, lit from the left.
      float pxp = 118.0f * std::cos(0.6f), pyp = 34.0f * std::sin(0.6f);
      float wx = pxp * std::cos(-a) - pyp * std::sin(-a) + 128, wy = pxp * std::sin(-a) + pyp * std::cos(-a) + 120;
      float d = std::sqrt((float(x) - wx) * (float(x) - wx) + (float(y) - wy) * (float(y) - wy));
      if (d < 9) {
        float lit = Clamp01(0.3f + (wx - float(x) + wy - float(y)) / 14);
        Mix(p, 1.0f * lit, 0.55f * lit, 0.25f * lit, Clamp01(9 - d));
      }
    }
  }
  return c.ToRgb();
}

// The vortex: a disc of spiral arms, white-hot in the middle, through orange
// and violet to black at the rim.
RgbImage Art_Vortex() {
  const int N = 256;
  Canvas c(N, N);
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      float* p = c.At(x, y);
      float dx = float(x) - 127.5f, dy = float(y) - 127.5f, r = std::sqrt(dx * dx + dy * dy) / 127.5f;
      if (r >= 1) continue;
      float theta = std::atan2(dy, dx);
      float arms = 0.5f + 0.5f * std::sin(5 * theta + 14 * std::sqrt(r));
      float detail = Fbm(float(x), float(y), N, 4, 33);
      float v = std::pow(arms, 1.5f) * (1 - r) * (0.7f + 0.6f * detail) + std::exp(-r * 9) * 1.2f;
      float rim = Clamp01((1 - r) * 8);  // fades out at the disc's edge
      v *= rim;
      p[0] = Clamp01(v * 1.6f);
      p[1] = Clamp01(v * v * 1.3f);
      p[2] = Clamp01(v * 0.6f + 0.35f * v * (1 - std::fabs(std::sin(3 * theta))));
    }
  }
  return c.ToRgb();
}
