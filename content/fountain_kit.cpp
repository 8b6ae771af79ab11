// fountain_kit.cpp -- shapes and materials of the fountain scene.
#include "content/fountain_kit.h"

#include "content/scene_kit.h"

namespace Fountain {

// Corner i takes its x side from bit 0, its height from bit 1 and its z side from bit 2. Top
// corners (bit 1 set) are scaled towards the centre line by topScale, so 0.5 halves the top's
// footprint. Each corner is then turned by `a` about the vertical: x' = lx cos a - lz sin a, z' =
// lx sin a + lz cos a.
void TurnedBox(BrnObj* o, float cx, float cy, float cz, float sx, float sy, float sz, float a, uint16_t mat,
               float topScale) {
  const float c = std::cos(a), s = std::sin(a);
  uint16_t v[8];
  for (int i = 0; i < 8; ++i) {
    float k = (i & 2) ? topScale : 1;
    float lx = ((i & 1) ? sx : -sx) / 2 * k, lz = ((i & 4) ? sz : -sz) / 2 * k;
    float ly = ((i & 2) ? sy : -sy) / 2;
    v[i] = uint16_t(Brn_AddVertex(o, cx + lx * c - lz * s, cy + ly, cz + lx * s + lz * c));
  }
  // The corners and faces of Brn_Box.
  Brn_AddPolygon(o, {v[0], v[2], v[3], v[1]}, mat);
  // The six quads are, in order, the -z face (all corners with bit 2 clear), +z, -x, +x, bottom
  // and top. Reversing a corner list turns that face the other way.
  Brn_AddPolygon(o, {v[4], v[5], v[7], v[6]}, mat);
  Brn_AddPolygon(o, {v[0], v[4], v[6], v[2]}, mat);
  Brn_AddPolygon(o, {v[1], v[3], v[7], v[5]}, mat);
  Brn_AddPolygon(o, {v[0], v[1], v[5], v[4]}, mat);
  Brn_AddPolygon(o, {v[2], v[6], v[7], v[3]}, mat);
}

// Each ring k gets `segments` corners at radii[k] and heights[k]. Quads join ring k to ring k+1,
// so `heights` needs at least as many entries as `radii`, and a single ring makes no faces. For
// example, 3 rings of 32 segments give 96 corners and 64 quads.
void Rings(BrnObj* o, const std::vector<float>& radii, const std::vector<float>& heights, int segments, uint16_t mat,
           bool down) {
  std::vector<std::vector<uint16_t>> ring(radii.size());
  for (size_t k = 0; k < radii.size(); ++k) {
    for (int s = 0; s < segments; ++s) {
      float a = 2 * Pi * float(s) / float(segments);
      ring[k].push_back(uint16_t(Brn_AddVertex(o, radii[k] * std::cos(a), heights[k], radii[k] * std::sin(a))));
    }
  }
  for (size_t k = 0; k + 1 < radii.size(); ++k) {
    for (int s = 0; s < segments; ++s) {
      // Wrapping to segment 0 closes the circle with its last quad.
      int t = (s + 1) % segments;
      uint16_t a = ring[k][size_t(s)], b = ring[k][size_t(t)], c = ring[k + 1][size_t(t)], d = ring[k + 1][size_t(s)];
      // Listing the same four corners backwards is all that turns the quad to face down.
      if (down) {
        Brn_AddPolygon(o, {d, c, b, a}, mat);
      } else {
        Brn_AddPolygon(o, {a, b, c, d}, mat);
      }
    }
  }
}

// Bottom and top corners come in pairs at the same angle.
void InnerWall(BrnObj* o, float radius, float y0, float y1, int segments, uint16_t mat) {
  std::vector<uint16_t> bottom, top;
  for (int i = 0; i < segments; ++i) {
    float a = 2 * Pi * float(i) / float(segments);
    bottom.push_back(uint16_t(Brn_AddVertex(o, radius * std::cos(a), y0, radius * std::sin(a))));
    top.push_back(uint16_t(Brn_AddVertex(o, radius * std::cos(a), y1, radius * std::sin(a))));
  }
  for (int i = 0; i < segments; ++i) {
    int j = (i + 1) % segments;
    // This order is the reverse of Cone's, which is why the wall faces inward while Cone faces
    // out.
    Brn_AddPolygon(o, {bottom[size_t(j)], top[size_t(j)], top[size_t(i)], bottom[size_t(i)]}, mat);
  }
}

void Cone(BrnObj* o, float r0, float y0, float r1, float y1, int segments, uint16_t mat) {
  std::vector<uint16_t> bottom, top;
  for (int i = 0; i < segments; ++i) {
    float a = 2 * Pi * float(i) / float(segments);
    bottom.push_back(uint16_t(Brn_AddVertex(o, r0 * std::cos(a), y0, r0 * std::sin(a))));
    top.push_back(uint16_t(Brn_AddVertex(o, r1 * std::cos(a), y1, r1 * std::sin(a))));
  }
  for (int i = 0; i < segments; ++i) {
    int j = (i + 1) % segments;
    Brn_AddPolygon(o, {bottom[size_t(i)], top[size_t(i)], top[size_t(j)], bottom[size_t(j)]}, mat);
  }
}

// One key holding only BrnKeyDesc's defaults; each sky mesh takes one after its polygons.
void StaticKey(BrnObj* o) { Brn_AddKey(o, BrnKeyDesc{}); }

// The same size goes on all three axes, so the projection spans a square `size` units wide,
// centred on `centre`.
BrnMaterialDesc Textured(const char* name, const char* file, const char* projection, uint16_t axis, float size,
                         V3 centre) {
  BrnMaterialDesc m;
  m.name = name;
  m.texture = file;
  m.projection = projection;
  m.axis = axis;
  m.size[0] = m.size[1] = m.size[2] = size;
  m.centre[0] = centre.x;
  m.centre[1] = centre.y;
  m.centre[2] = centre.z;
  return m;
}

// Only a name and a colour are set; every other field keeps its default.
BrnMaterialDesc Plain(const char* name, uint8_t r, uint8_t g, uint8_t b) {
  BrnMaterialDesc m;
  m.name = name;
  m.r = r;
  m.g = g;
  m.b = b;
  return m;
}

// Each channel is clamped to 0 ... 1, so callers can add highlights such as stars over a colour
// without checking for overflow.
void Put(Canvas& c, int x, int y, float r, float g, float b) {
  float* p = c.At(x, y);
  p[0] = Clamp01(r);
  p[1] = Clamp01(g);
  p[2] = Clamp01(b);
}

// The copy is taken by value and returned changed. Each channel is scaled by 5/6, about 1/1.2,
// rounding down: 255 becomes 212, and 212 x 1.2 is about 254. The top byte comes back 0.
RgbImage Darker(RgbImage img) {
  for (uint32_t& p : img.px) {
    uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    p = (r * 5 / 6) << 16 | (g * 5 / 6) << 8 | (b * 5 / 6);
  }
  return img;
}

}  // namespace Fountain
