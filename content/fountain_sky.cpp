// fountain_sky.cpp -- the night over the fountain's plaza. The part lights
// every surface alike with a low ambient level and adds half of each texel
// to it, so the sky is painted as bright as it should look: clouds lit from
// below by the city, a horizon glowing orange under them, hills and towers
// dark against the glow. When lightning strikes the ambient level flashes
// and the whole sky flashes with it.
#include "content/fountain_sky.h"

#include <cmath>
#include <cstdio>

#include "content/fountain_kit.h"
#include "content/image_writers.h"
#include "content/scene_kit.h"

namespace Fountain {
namespace {

// The horizon wall runs from below the ground up to the clouds; its texture
// spans a little more, so no corner sits on the row where it wraps.
constexpr float WallBottom = -100, WallSpan = CloudHeight - WallBottom + 200;
constexpr float WallMiddle = (CloudHeight + WallBottom) / 2, WallTexTop = WallMiddle + WallSpan / 2;
// The eye of the storm over the fountain: an opening onto the stars, wide
// enough that the vortex, seen from under it, is always in front of the
// opening (its square is black round its disc, like the night there), and
// the eye's wall of cloud round it.
constexpr float EyeOpening = 1300, EyeOuter = 1900;

float Smoothstep(float a, float b, float v) {
  float t = Clamp01((v - a) / (b - a));
  return t * t * (3 - 2 * t);
}

struct Rgb {
  float r, g, b;
};
Rgb Mix(Rgb a, Rgb b, float t) { return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// A star field: one texel in about every `every`, brighter ones two texels
// wide, as the planar map shows a texel smaller than a pixel far off.
float Star(int x, int y, int seed, float every) {
  float h = Hash01(x, y, seed);
  if (h > 1 / every) return 0;
  return 0.45f + 0.55f * Hash01(x, y, seed + 1);
}

// The clouds' underside, tiling: masses of cloud lit violet from below with
// pale rims, and between them the night with its stars.
RgbImage Tex_Clouds() {
  Canvas c(256, 256);
  const Rgb night{0.14f, 0.16f, 0.42f}, cloud{0.60f, 0.48f, 0.82f}, rim{0.92f, 0.84f, 1.0f};
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      float n = Fbm(float(x), float(y), 5, 301, 4);
      float d = Smoothstep(0.40f, 0.60f, n);
      float detail = Fbm(float(x), float(y), 3, 317, 16);
      Rgb body = Mix(cloud, rim, Smoothstep(0.2f, 0.55f, d) * (1 - Smoothstep(0.7f, 1.0f, d)) * 0.6f);
      body = Mix(body, Rgb{0.40f, 0.32f, 0.60f}, Smoothstep(0.6f, 0.8f, n) * 0.7f);  // thick cores darker
      float shade = 0.75f + 0.5f * detail;
      float s = Star(x, y, 331, 90) * (1 - d);
      Rgb p = Mix(night, Rgb{body.r * shade, body.g * shade, body.b * shade}, d);
      Put(c, x, y, p.r + s, p.g + s, p.b + s * 0.9f);
    }
  }
  return c.ToRgb();
}

// The wall of the storm's eye, mapped once over the ring round the opening:
// cloud bands spiralling in, lit violet from within, brightest at the inner
// edge, and at the outer edge the deck's tone.
RgbImage Tex_EyeWall() {
  Canvas c(256, 256);
  const Rgb dark{0.58f, 0.42f, 0.85f}, lit{1.0f, 0.92f, 1.0f}, glow{1.0f, 0.55f, 1.0f}, edge{0.60f, 0.50f, 0.84f};
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      float dx = float(x) - 127.5f, dy = float(y) - 127.5f, r = std::sqrt(dx * dx + dy * dy) / 127.5f;
      float th = std::atan2(dy, dx);
      float n = Fbm(float(x), float(y), 4, 341, 8);
      float arms = 0.5f + 0.5f * std::sin(3 * th + 9 * std::sqrt(r) + 2.5f * n);
      Rgb p = Mix(dark, lit, Smoothstep(0.3f, 0.85f, arms * (0.55f + 0.6f * n)));
      p = Mix(p, glow, std::exp(-std::pow((r - EyeOpening / EyeOuter) / 0.12f, 2.0f)) * 0.9f);
      p = Mix(p, edge, Smoothstep(0.85f, 1.0f, r));
      Put(c, x, y, p.r, p.g, p.b);
    }
  }
  return c.ToRgb();
}

// Stars: white and pale blue.
RgbImage Tex_Stars() {
  Canvas c(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) Put(c, x, y, 0.85f + 0.15f * float(y) / 255, 0.9f, 1.0f);
  }
  return c.ToRgb();
}

// The wall round the edge of the world, row by row from the clouds down to
// below the ground: night blue, then violet, then the city's orange glow on
// the horizon; hills dark against it and, in front, a distant city's towers
// with their lit windows. Tiles across, as the wall wraps round.
RgbImage Tex_Horizon() {
  Canvas c(256, 256);
  const Rgb top{0.06f, 0.08f, 0.24f}, violet{0.42f, 0.20f, 0.50f}, orange{0.95f, 0.52f, 0.34f};
  for (int x = 0; x < 256; ++x) {
    float far = 160 + 320 * Fbm(float(x), 0, 4, 351, 4);   // world heights of the hill tops
    float near = 40 + 220 * Fbm(float(x), 0, 4, 353, 8);
    for (int y = 0; y < 256; ++y) {
      float h = WallTexTop - float(y) * WallSpan / 256;  // the row's height in the world
      float g = std::exp(-std::max(h, 0.0f) / 380);
      Rgb p = Mix(top, violet, Smoothstep(1300, 500, h));
      p = Mix(p, orange, g);
      float s = Star(x, y, 357, 60) * Smoothstep(700, 1100, h);
      p = Rgb{p.r + s, p.g + s, p.b + s};
      if (h < far) p = Mix(p, Rgb{0.20f, 0.12f, 0.26f}, 0.75f);
      if (h < near) p = Rgb{0.10f, 0.07f, 0.16f};
      int block = x / 5;  // a tower every five texels, some of them gaps
      float tower = Hash01(block, 0, 363) < 0.7f ? 60 + 260 * std::pow(Hash01(block, 1, 363), 2.0f) : 0;
      if (h < tower) {
        p = Rgb{0.03f, 0.03f, 0.07f};
        if (x % 5 != 4 && y % 3 == 0 && Hash01(x, y, 365) < 0.3f) p = Rgb{0.98f, 0.78f, 0.40f};
      }
      Put(c, x, y, p.r, p.g, p.b);
    }
  }
  return c.ToRgb();
}

// The horizon wall: a cylinder facing in, mapped round the vertical. The
// cylindrical map's angle jumps where the wall crosses the -x axis; the
// seam gets two columns of corners there, one a hair on each side, so the
// faces either side read the texture's two ends (which tile) and no face
// spans the whole texture.
void HorizonWall(BrnObj* o, uint16_t mat) {
  constexpr int Segments = 32;
  const float heights[3] = {WallBottom, 500, CloudHeight};
  uint16_t v[3][Segments + 1];
  for (int k = 0; k <= Segments; ++k) {
    float a = Pi + 2 * Pi * float(k) / float(Segments);
    float x = SkyRadius * std::cos(a), z = SkyRadius * std::sin(a);
    if (k == 0) x = -SkyRadius, z = -0.01f;
    if (k == Segments) x = -SkyRadius, z = 0.0f;
    for (int r = 0; r < 3; ++r) v[r][k] = uint16_t(Brn_AddVertex(o, x, heights[r], z));
  }
  for (int r = 0; r < 2; ++r) {
    for (int k = 0; k < Segments; ++k) Brn_AddPolygon(o, {v[r][k + 1], v[r + 1][k + 1], v[r + 1][k], v[r][k]}, mat);
  }
}

// Stars in the opening of the eye: small triangles facing down, scattered
// over it, some larger and brighter.
void Stars(BrnObj* o, uint16_t mat) {
  constexpr int Count = 160;
  for (int i = 0; i < Count; ++i) {
    float r = (EyeOpening - 40) * std::sqrt(Hash01(i, 1, 381)), deg = 360 * Hash01(i, 2, 381);
    float size = Hash01(i, 3, 381) < 0.15f ? 22 : 11;
    V3 c = OnCircle(deg, r, CloudHeight);
    uint16_t a = uint16_t(Brn_AddVertex(o, c.x - size, c.y, c.z - size * 0.6f));
    uint16_t b = uint16_t(Brn_AddVertex(o, c.x + size, c.y, c.z - size * 0.6f));
    uint16_t d = uint16_t(Brn_AddVertex(o, c.x, c.y, c.z + size));
    Brn_AddPolygon(o, {a, b, d}, mat);
  }
}

}  // namespace
}  // namespace Fountain

using namespace Fountain;

bool Write_FountainSkyTextures(const std::string& out) {
  bool ok = true;
  ok &= Write_JPEG(out + "/Textures/FntClouds.JPG", Darker(Tex_Clouds()), 90);
  ok &= Write_JPEG(out + "/Textures/FntEye.JPG", Darker(Tex_EyeWall()), 90);
  ok &= Write_JPEG(out + "/Textures/FntHorizon.JPG", Darker(Tex_Horizon()), 90);
  ok &= Write_JPEG(out + "/Textures/FntStar.JPG", Darker(Tex_Stars()), 90);
  return ok;
}

void Add_FountainSky(BrnScene* s) {
  BrnObj* deck = Brn_AddMesh(s, "Clouds");
  uint16_t clouds = Brn_AddMaterial(deck, Textured("Clouds", "FntClouds.JPG", "Planar Image Map", 2, 1800));
  Rings(deck, {EyeOuter, 2300, 2900, SkyRadius}, std::vector<float>(4, CloudHeight), 32, clouds, true);
  StaticKey(deck);

  BrnObj* eye = Brn_AddMesh(s, "StormEye");
  uint16_t swirl = Brn_AddMaterial(eye, Textured("StormEye", "FntEye.JPG", "Planar Image Map", 2, 2 * EyeOuter + 60));
  Rings(eye, {EyeOpening, 1600, EyeOuter}, std::vector<float>(3, CloudHeight), 32, swirl, true);
  StaticKey(eye);

  BrnObj* stars = Brn_AddMesh(s, "Stars");
  uint16_t star = Brn_AddMaterial(stars, Textured("Star", "FntStar.JPG", "Planar Image Map", 2, 4000));
  Stars(stars, star);
  StaticKey(stars);

  BrnObj* wall = Brn_AddMesh(s, "Horizon");
  uint16_t glow = Brn_AddMaterial(
      wall, Textured("Horizon", "FntHorizon.JPG", "Cylindrical Image Map", 2, WallSpan, V3{0, WallMiddle, 0}));
  HorizonWall(wall, glow);
  StaticKey(wall);
}
