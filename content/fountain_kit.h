// fountain_kit.h -- what the fountain scene's writers share: the plaza's
// layout (where the basin, lamps, pylons and vortex stand, which the camera
// frames), the shapes its meshes are built from, and its material kinds.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "content/art.h"
#include "engine/BRN/BRN_Author.h"

namespace Fountain {

constexpr float Pi = 3.14159265f;

struct V3 {
  float x, y, z;
};
inline V3 operator+(V3 a, V3 b) { return V3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return V3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return V3{a.x * s, a.y * s, a.z * s}; }
inline V3 Lerp(V3 a, V3 b, float t) { return a + (b - a) * t; }
// A point `radius` out from the fountain's axis at `deg` degrees, `y` up.
inline V3 OnCircle(float deg, float radius, float y) {
  float a = deg * Pi / 180;
  return V3{radius * std::cos(a), y, radius * std::sin(a)};
}

// ---- the layout (world units; y up, the fountain on the axis)
constexpr float BasinRadius = 112, BasinInner = 104, BasinHeight = 12;
constexpr float HeadHeight = 43.4f;        // the bowl's rim: where the jet leaves
constexpr float LampRadius = 265, LampGlobe = 107;
constexpr float LampAngleDeg[4] = {45, 135, 225, 315};
constexpr float BenchRadius = 175;
constexpr float PylonRadius = 430, PylonTop = 218;
// Pylons in strike order, 60 degrees apart round the plaza.
constexpr float PylonAngleDeg[6] = {0, 120, 240, 300, 420, 540};
constexpr float HouseDistance = 1250;    // the square of houses round the plaza
constexpr float SkyRadius = 3500;        // the horizon's wall and the cloud deck's edge
constexpr float CloudHeight = 1500;      // the underside of the clouds
constexpr V3 VortexCentre{-0.053f, 343.381f, 0.251f};
constexpr float VortexRadius = 150;      // the disc at full size
// The spark emitters circle the fountain: this far out, turning this many
// radians a tick, at about this height.
constexpr float EmitterRadius = 55, EmitterTurn = 0.004f * 0.8f, EmitterHeight = 35;

inline V3 PylonTopAt(int i) { return OnCircle(PylonAngleDeg[i], PylonRadius, PylonTop); }

// ---- shapes
// A box turned by `a` radians about the vertical through (cx, cz), its top
// scaled by `topScale` (a tapering mast); faces look outwards.
void TurnedBox(BrnObj* o, float cx, float cy, float cz, float sx, float sy, float sz, float a, uint16_t mat,
               float topScale = 1);
// Rings about the vertical axis joined into quads facing up (or, with
// `down`, facing down): ground, rims, water, the clouds' underside.
void Rings(BrnObj* o, const std::vector<float>& radii, const std::vector<float>& heights, int segments, uint16_t mat,
           bool down = false);
// A cylinder wall facing inwards.
void InnerWall(BrnObj* o, float radius, float y0, float y1, int segments, uint16_t mat);
// A ring of quads between two circles at two heights, facing out.
void Cone(BrnObj* o, float r0, float y0, float r1, float y1, int segments, uint16_t mat);
void StaticKey(BrnObj* o);

// ---- materials and textures
BrnMaterialDesc Textured(const char* name, const char* file, const char* projection, uint16_t axis, float size,
                         V3 centre = V3{0, 0, 0});
BrnMaterialDesc Plain(const char* name, uint8_t r, uint8_t g, uint8_t b);
void Put(Canvas& c, int x, int y, float r, float g, float b);
// The part brightens every texture by 1.2: paint them that much darker.
RgbImage Darker(RgbImage img);

}  // namespace Fountain
