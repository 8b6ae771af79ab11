// art.cpp -- the demo's pictures. Everything here is plain arithmetic on a
// canvas: value noise, shaped panels, lettering drawn from strokes with hard
// edges, faint glows from blurred masks.
#include "content/art.h"

#include <algorithm>
#include <cmath>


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

// ---------------------------------------------------------------- lettering
// Large lettering is drawn from strokes, not from the small screen font
// scaled up: a letter is a few straight strokes and arcs of one thickness,
// each letter one connected shape, edges antialiased over about a texel and
// nothing blurred, so it stays crisp when the intro magnifies it and thick
// enough to survive the trails.
namespace {
struct Stroke {
  float ax, ay, bx, by;
  bool square;  // square ends (stems and bars) or round ends (arcs, diagonals)
};

struct LetterShape {
  float w = 0;  // width of the strokes' centre lines, in letter heights
  std::vector<Stroke> s;
  void Line(float ax, float ay, float bx, float by, bool square = true) { s.push_back({ax, ay, bx, by, square}); }
  void Path(std::initializer_list<std::pair<float, float>> pts) {
    const std::pair<float, float>* prev = nullptr;
    for (const auto& p : pts) {
      if (prev) Line(prev->first, prev->second, p.first, p.second);
      prev = &p;
    }
  }
  // An elliptical arc, angles in degrees: 0 points right, 90 down.
  void Arc(float cx, float cy, float rx, float ry, float a0, float a1) {
    int n = std::max(4, int(std::fabs(a1 - a0) / 7.5f));
    for (int i = 0; i < n; ++i) {
      float t0 = (a0 + (a1 - a0) * float(i) / float(n)) * kPi / 180, t1 = (a0 + (a1 - a0) * float(i + 1) / float(n)) * kPi / 180;
      Line(cx + rx * std::cos(t0), cy + ry * std::sin(t0), cx + rx * std::cos(t1), cy + ry * std::sin(t1), false);
    }
  }
};

// Centre lines in a box of height 1 (y down); the strokes reach half their
// thickness beyond it. O is an ellipse, D a straight stem with square
// corners and one bowl, B two bowls on a square stem: none can pass for
// another letter or a digit.
LetterShape Letter(char c) {
  LetterShape g;
  switch (c) {
    case 'A': g.w = 0.78f; g.Line(0, 1, 0.39f, 0, false); g.Line(0.39f, 0, 0.78f, 1, false); g.Line(0.17f, 0.66f, 0.61f, 0.66f); break;
    case 'B':
      g.w = 0.68f;
      g.Path({{0, 1}, {0, 0}, {0.42f, 0}});
      g.Arc(0.42f, 0.235f, 0.23f, 0.235f, -90, 90);
      g.Path({{0.42f, 0.47f}, {0, 0.47f}, {0.44f, 0.47f}});
      g.Arc(0.44f, 0.735f, 0.24f, 0.265f, -90, 90);
      g.Path({{0.44f, 1}, {0, 1}});
      break;
    case 'C': g.w = 0.72f; g.Arc(0.4f, 0.5f, 0.4f, 0.5f, 42, 318); break;
    case 'D':
      g.w = 0.74f;
      g.Path({{0.3f, 0}, {0, 0}, {0, 1}, {0.3f, 1}});
      g.Arc(0.3f, 0.5f, 0.44f, 0.5f, -90, 90);
      break;
    case 'E': g.w = 0.6f; g.Path({{0.6f, 0}, {0, 0}, {0, 1}, {0.6f, 1}}); g.Line(0, 0.5f, 0.5f, 0.5f); break;
    case 'F': g.w = 0.58f; g.Path({{0.58f, 0}, {0, 0}, {0, 1}}); g.Line(0, 0.5f, 0.48f, 0.5f); break;
    case 'G':
      g.w = 0.76f;
      g.Arc(0.4f, 0.5f, 0.4f, 0.5f, 0, 318);
      g.Line(0.8f, 0.5f, 0.44f, 0.5f);
      break;
    case 'H': g.w = 0.68f; g.Line(0, 0, 0, 1); g.Line(0.68f, 0, 0.68f, 1); g.Line(0, 0.5f, 0.68f, 0.5f); break;
    case 'I': g.w = 0; g.Line(0, 0, 0, 1); break;
    case 'K': g.w = 0.66f; g.Line(0, 0, 0, 1); g.Line(0.66f, 0, 0.02f, 0.6f, false); g.Line(0.24f, 0.42f, 0.68f, 1, false); break;
    case 'L': g.w = 0.56f; g.Path({{0, 0}, {0, 1}, {0.56f, 1}}); break;
    case 'M': g.w = 0.86f; g.Line(0, 1, 0, 0); g.Line(0.86f, 1, 0.86f, 0); g.Line(0, 0, 0.43f, 0.62f, false); g.Line(0.43f, 0.62f, 0.86f, 0, false); break;
    case 'N': g.w = 0.7f; g.Line(0, 1, 0, 0); g.Line(0.7f, 1, 0.7f, 0); g.Line(0, 0, 0.7f, 1, false); break;
    case 'O': g.w = 0.8f; g.Arc(0.4f, 0.5f, 0.4f, 0.5f, 0, 360); break;
    case 'P':
      g.w = 0.64f;
      g.Path({{0, 1}, {0, 0}, {0.38f, 0}});
      g.Arc(0.38f, 0.26f, 0.26f, 0.26f, -90, 90);
      g.Path({{0.38f, 0.52f}, {0, 0.52f}});
      break;
    case 'R':
      g.w = 0.66f;
      g.Path({{0, 1}, {0, 0}, {0.38f, 0}});
      g.Arc(0.38f, 0.26f, 0.26f, 0.26f, -90, 90);
      g.Path({{0.38f, 0.52f}, {0, 0.52f}});
      g.Line(0.3f, 0.52f, 0.68f, 1, false);
      break;
    case 'S':
      g.w = 0.66f;
      g.Arc(0.33f, 0.25f, 0.33f, 0.25f, 90, 335);
      g.Arc(0.33f, 0.75f, 0.33f, 0.25f, -90, 155);
      break;
    case 'T': g.w = 0.68f; g.Line(0, 0, 0.68f, 0); g.Line(0.34f, 0, 0.34f, 1); break;
    case 'V': g.w = 0.76f; g.Line(0, 0, 0.38f, 1, false); g.Line(0.38f, 1, 0.76f, 0, false); break;
    case 'X': g.w = 0.72f; g.Line(0, 0, 0.72f, 1, false); g.Line(0.72f, 0, 0, 1, false); break;
    default: g.w = 0.36f; break;  // a space
  }
  return g;
}

// Signed distance from (x, y) to a stroke of half thickness h.
float StrokeDistance(const Stroke& k, float x, float y, float h) {
  float dx = k.bx - k.ax, dy = k.by - k.ay, len = std::sqrt(dx * dx + dy * dy);
  if (len < 1e-6f) return std::sqrt((x - k.ax) * (x - k.ax) + (y - k.ay) * (y - k.ay)) - h;
  float ux = dx / len, uy = dy / len;
  float px = x - (k.ax + k.bx) / 2, py = y - (k.ay + k.by) / 2;
  float s = px * ux + py * uy, q = -px * uy + py * ux;
  if (k.square) {
    float ex = std::fabs(s) - (len / 2 + h), ey = std::fabs(q) - h;
    float ox = std::max(ex, 0.0f), oy = std::max(ey, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(ex, ey), 0.0f);
  }
  float t = std::clamp(s, -len / 2, len / 2);
  return std::sqrt((s - t) * (s - t) + q * q) - h;
}
}  // namespace

// Width of a line of lettering in letter heights.
float LetteringWidth(const char* text, float thickness, float spacing) {
  float w = 0;
  int n = 0;
  for (const char* c = text; *c; ++c, ++n) w += Letter(*c).w + thickness;
  return n ? w + spacing * float(n - 1) : 0;
}

std::vector<float> Lettering(int w, int h, const char* text, float cx, float top, float height, float aspect,
                             float thickness, float spacing) {
  std::vector<float> mask(size_t(w) * size_t(h), 0.0f);
  const float half = thickness / 2;
  // Letter space: x runs `aspect` times faster than texels so that letters
  // keep their shape once the picture is stretched to the screen.
  const float width = LetteringWidth(text, thickness, spacing);
  const float x0 = cx * aspect - width * height / 2;
  const float aa = (1 + aspect) / 2 / height;  // a texel, in letter heights
  float at = 0;
  for (const char* c = text; *c; ++c) {
    LetterShape g = Letter(*c);
    float ox = at + half;  // centre lines start half a stroke in
    int xa = std::max(0, int((x0 + at * height) / aspect) - 2), xb = std::min(w - 1, int((x0 + (at + g.w + thickness) * height) / aspect) + 2);
    int ya = std::max(0, int(top) - 2), yb = std::min(h - 1, int(top + (1 + thickness) * height) + 2);
    for (int y = ya; y <= yb; ++y) {
      for (int x = xa; x <= xb; ++x) {
        float lx = ((float(x) + 0.5f) * aspect - x0) / height - ox, ly = (float(y) + 0.5f - top) / height - half;
        float d = 1e9f;
        for (const Stroke& k : g.s) d = std::min(d, StrokeDistance(k, lx, ly, half));
        // Flat tops and feet for diagonals and round ends.
        d = std::max(d, std::max(-half - ly, ly - 1 - half));
        float cover = std::clamp(0.5f - d / aa, 0.0f, 1.0f);
        float& m = mask[size_t(y) * size_t(w) + size_t(x)];
        m = std::max(m, cover);
      }
    }
    at += g.w + thickness + spacing;
  }
  return mask;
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

// The floor and ceiling: metal panels in a 4 x 4 grid, dark bronze and teal
// in a checker, with soft grooves, bevels and an inlaid ring and cross. Kept
// dark (nothing above about 60%) because the intro adds the credit layer on
// top of it: the letters must be the brightest thing on screen, and the
// opening must not start in glare. No detail finer than about three texels:
// the distant rows are sampled a texel every few pixels and would shimmer.
RgbImage Art_FloorTexture() {
  const int N = 256, P = 64;
  Canvas c(N, N);
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      float* p = c.At(x, y);
      int px = x % P, py = y % P, panel = (x / P) + 4 * (y / P);
      float grain = Fbm(float(x), float(y), N, 3, 3);
      bool teal = ((x / P) + (y / P)) % 2 == 1;
      float base = (0.8f + 0.3f * grain) * (0.9f + 0.2f * Hash(panel, 0, 77));
      if (teal) {
        p[0] = 0.05f * base, p[1] = 0.23f * base, p[2] = 0.27f * base;
      } else {
        p[0] = 0.36f * base, p[1] = 0.21f * base, p[2] = 0.10f * base;
      }
      // Bevels five texels wide, lit from the top left, in a smooth ramp.
      float fx = float(px) + 0.5f, fy = float(py) + 0.5f;
      float dl = fx, dt = fy, dr = float(P) - fx, db = float(P) - fy;
      float lit = Clamp01(1 - std::min(dl, dt) / 5) * 0.45f - Clamp01(1 - std::min(dr, db) / 5) * 0.4f;
      for (int k = 0; k < 3; ++k) p[k] *= 1 + lit;
      // The groove between panels: dark, with soft shoulders.
      float edge = std::min({dl, dt, dr, db});
      Mix(p, 0.015f, 0.015f, 0.02f, Clamp01(1.6f - edge * 0.6f));
      // Inlay: a ring and a cross, three texels wide.
      float cx = float(px) - 31.5f, cy = float(py) - 31.5f, rr = std::sqrt(cx * cx + cy * cy);
      float ring = Clamp01(2.0f - std::fabs(rr - 18) * 0.7f);
      float cross = Clamp01(2.0f - std::min(std::fabs(cx), std::fabs(cy)) * 0.7f) * Clamp01((13 - rr) * 0.4f);
      float inlay = std::max(ring, cross);
      if (teal) {
        Mix(p, 0.58f, 0.40f, 0.16f, inlay * 0.85f);
      } else {
        Mix(p, 0.14f, 0.50f, 0.48f, inlay * 0.85f);
      }
      // Rivets near the corners, large enough not to flicker.
      for (int rx : {9, 54}) {
        for (int ry : {9, 54}) {
          float dx = fx - float(rx), dy = fy - float(ry), d = std::sqrt(dx * dx + dy * dy);
          float cover = Clamp01(3.8f - d);
          if (cover > 0) {
            float hl = Clamp01(0.5f - (dx + dy) / 8);
            Mix(p, 0.30f + 0.25f * hl, 0.30f + 0.25f * hl, 0.28f + 0.24f * hl, cover);
          }
        }
      }
    }
  }
  return c.ToRgb();
}

// A credit: the role in wide, heavy capitals across the top half, the
// handle under it and the team's name at the foot, on black (the intro adds
// the layer to the floor, so black is "nothing"). The middle rows are left
// dark: the intro opens each credit zoomed into the picture's centre, so the
// picture's centre decides how the phase starts, and it should start dim and
// grow into the letters. Letters are drawn 1.6 times wider than tall in
// texels because the intro shows the texture stretched that way.
RgbImage Art_Credit(const char* role, const char* handle, unsigned top, unsigned bottom) {
  const int N = 256;
  const float aspect = 1.6f, span = 222 * aspect;  // texels 17 ... 239 are on screen across
  Canvas c(N, N);
  const float tRole = 0.24f, tHandle = 0.24f, tTeam = 0.26f;
  const float hRole = std::min(74.0f, span / LetteringWidth(role, tRole, 0.14f));
  const float hHandle = std::min(38.0f, span / LetteringWidth(handle, tHandle, 0.16f));
  const float hTeam = std::min(21.0f, span / LetteringWidth("THE ORBIT TEAM", tTeam, 0.2f));
  const float yRole = 112 - hRole * (1 + tRole), yHandle = 146, yTeam = 250 - hTeam * (1 + tTeam);
  std::vector<float> word = Lettering(N, N, role, 128, yRole, hRole, aspect, tRole, 0.14f);
  std::vector<float> name = Lettering(N, N, handle, 128, yHandle, hHandle, aspect, tHandle, 0.16f);
  std::vector<float> team = Lettering(N, N, "THE ORBIT TEAM", 128, yTeam, hTeam, aspect, tTeam, 0.2f);
  // A wide, faint glow: its slope stays under a few levels a texel, so the
  // magnified picture shows no steps.
  std::vector<float> glow = word;
  Blur(glow, N, N, 10.0f);
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      float* p = c.At(x, y);
      size_t i = size_t(y) * N + size_t(x);
      Add(p, Channel(bottom, 16), Channel(bottom, 8), Channel(bottom, 0), glow[i] * 0.28f);
      float t = Clamp01((float(y) - yRole) / (hRole * (1 + tRole)));
      float r = Channel(top, 16) + (Channel(bottom, 16) - Channel(top, 16)) * t;
      float g = Channel(top, 8) + (Channel(bottom, 8) - Channel(top, 8)) * t;
      float b = Channel(top, 0) + (Channel(bottom, 0) - Channel(top, 0)) * t;
      float shine = 0.25f * Clamp01(1 - std::fabs(t - 0.3f) / 0.2f);  // a band of light across the letters
      Mix(p, Clamp01(r + shine), Clamp01(g + shine), Clamp01(b + shine), word[i]);
      // The handle a paler shade of the role's top colour: clear, but second to the role.
      Mix(p, 0.45f + 0.45f * Channel(top, 16), 0.45f + 0.45f * Channel(top, 8), 0.45f + 0.45f * Channel(top, 0), name[i]);
      float tt = Channel(top, 16) * 0.25f;
      Mix(p, 0.75f + tt, 0.78f + tt * 0.5f, 0.85f, team[i]);
    }
  }
  return c.ToRgb();
}

// The title: "ORBIT" in chrome with a dark rim on a starfield, crossed by a
// tilted orbit with a small planet riding it, the team's name under it.
// Drawn for the 256 x 256 texture with hard edges (about a texel of
// antialiasing, nothing blurred into the letters); shown stretched to the
// 320 x 240 screen, so letters are drawn 4/3 wider than tall in texels.
RgbImage Art_Logo() {
  const int N = 256;
  const float aspect = (320.0f / 256) / (240.0f / 256);
  Canvas c(N, N);
  const float tw = 0.25f, hw = std::min(60.0f, 200 * aspect / LetteringWidth("ORBIT", tw, 0.16f));
  const float top = 118 - hw * (1 + tw) / 2, bottom = top + hw * (1 + tw);
  std::vector<float> word = Lettering(N, N, "ORBIT", 128, top, hw, aspect, tw, 0.16f);
  const float tt = 0.26f, ht = std::min(15.0f, 200 * aspect / LetteringWidth("THE ORBIT TEAM", tt, 0.2f));
  std::vector<float> team = Lettering(N, N, "THE ORBIT TEAM", 128, 196, ht, aspect, tt, 0.2f);
  // The rim: the word grown by three texels.
  std::vector<float> rim(word.size(), 0.0f);
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      float m = 0;
      for (int j = -3; j <= 3; ++j) {
        for (int i = -3; i <= 3; ++i) {
          if (i * i + j * j > 10 || x + i < 0 || x + i >= N || y + j < 0 || y + j >= N) continue;
          m = std::max(m, word[size_t(y + j) * N + size_t(x + i)]);
        }
      }
      rim[size_t(y) * N + size_t(x)] = m;
    }
  }
  std::vector<float> glow = rim;
  Blur(glow, N, N, 9.0f);
  const float a = -0.32f, ca = std::cos(a), sa = std::sin(a);
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      float* p = c.At(x, y);
      size_t i = size_t(y) * N + size_t(x);
      // Deep space: a violet-blue gradient with a faint nebula and stars.
      float neb = Fbm(float(x), float(y), N, 4, 21);
      p[0] = 0.02f + 0.08f * neb * neb;
      p[1] = 0.01f + 0.03f * neb;
      p[2] = 0.07f + 0.13f * neb + 0.07f * float(y) / N;
      float star = Hash(x, y, 5);
      if (star > 0.995f) Add(p, 1, 1, 1, 0.35f + (star - 0.995f) * 120);
      // The orbit, a crisp line a texel and a half wide: behind the upper
      // half of the word, in front of the lower half.
      float ex = float(x) + 0.5f - 128, ey = float(y) + 0.5f - 120;
      float rx = ex * ca - ey * sa, ry = ex * sa + ey * ca;
      float e = std::sqrt((rx * rx) / (120.0f * 120.0f) + (ry * ry) / (36.0f * 36.0f));
      float ring = Clamp01(1.4f - std::fabs(e - 1) * 36 / 1.2f);
      bool front = ry > 0;
      if (!front) Mix(p, 0.6f, 0.8f, 1.0f, ring * 0.9f);
      Add(p, 0.25f, 0.35f, 0.9f, glow[i] * 0.45f);
      Mix(p, 0.02f, 0.02f, 0.06f, rim[i]);
      // Chrome: sky above a hard horizon, warm ground below it.
      float t = (float(y) - top) / (bottom - top);
      float r, g, b;
      if (t < 0.52f) {
        float k = t / 0.52f;
        r = 0.55f + 0.45f * k, g = 0.72f + 0.28f * k, b = 1.0f;
      } else {
        float k = (t - 0.52f) / 0.48f;
        r = 0.50f + 0.45f * k, g = 0.27f + 0.40f * k, b = 0.10f + 0.15f * k;
      }
      Mix(p, r, g, b, word[i]);
      if (front) Mix(p, 0.6f, 0.8f, 1.0f, ring * 0.9f);
      Mix(p, 0.85f, 0.9f, 1.0f, team[i]);
      // A planet on the orbit, lit from the top left, with a hard rim.
      float pxp = 120.0f * std::cos(0.6f), pyp = 36.0f * std::sin(0.6f);
      float wx = pxp * std::cos(-a) - pyp * std::sin(-a) + 128, wy = pxp * std::sin(-a) + pyp * std::cos(-a) + 120;
      float dx = float(x) + 0.5f - wx, dy = float(y) + 0.5f - wy, d = std::sqrt(dx * dx + dy * dy);
      if (d < 10) {
        float lit = Clamp01(0.25f - (dx + dy) / 14);
        Mix(p, 0.15f + 0.85f * lit, 0.08f + 0.5f * lit, 0.05f + 0.22f * lit, Clamp01(9.5f - d));
      }
    }
  }
  return c.ToRgb();
}

// The vortex: a disc of spiral arms, white-hot in the middle, through orange
// and violet to black at the rim.
// The vortex is drawn unlit, so its texels are what the audience sees. The
// part maps the texture at half size, tiled, turned about a point off the
// disc's centre, and twisted the more the nearer the centre: a picture that
// tiles and runs in bands comes out as spiral arms wound round the middle.
// So: four wavy bands a tile, magenta, gold, electric blue and hot pink,
// each with a bright crest and a deep violet trough, streaked across.
RgbImage Art_Vortex() {
  const int N = 256;
  const float band[4][3] = {{1.0f, 0.18f, 0.80f}, {1.0f, 0.72f, 0.12f}, {0.25f, 0.80f, 1.0f}, {1.0f, 0.30f, 0.38f}};
  Canvas c(N, N);
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      float* p = c.At(x, y);
      float u = float(x) * 2 * kPi / float(N);
      float s = float(y) + 9 * std::sin(2 * u) + 5 * std::sin(3 * u + 1);  // along the bands, tiling
      s = std::fmod(s + float(N), float(N));
      int k = int(s / 64) & 3;
      float across = std::fmod(s, 64.0f) / 64.0f;             // 0 ... 1 over the band
      float crest = std::pow(std::sin(across * kPi), 1.5f);
      float streak = Fbm(float(x), float(y), N, 4, 41);
      p[0] = 0.22f, p[1] = 0.02f, p[2] = 0.42f;  // the troughs
      Mix(p, band[k][0], band[k][1], band[k][2], crest * (0.8f + 0.35f * streak));
      Add(p, 1.0f, 0.95f, 0.85f, std::pow(crest, 8.0f) * 0.45f);  // a white-hot line along each crest
      for (int i = 0; i < 3; ++i) p[i] = Clamp01(p[i]);
    }
  }
  return c.ToRgb();
}
