// fountain_camera.cpp -- the fountain part's camera, shot by shot. Each shot
// is a short move over a phrase of the music (two bars); shots cut on the
// phrases, and around the last strikes on the strikes themselves. A strike's
// shot has that pylon and the sky above it in view when the bolt falls; the
// held light is seen from high over the plaza, where all of it brightens;
// the last two shots rise under the vortex until it fills the picture.
#include "content/fountain_camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "show/Timeline.h"

namespace Fountain {
namespace {

constexpr int32_t Phrase = 2 * Show::TicksPerBar;

float Ease(float u) { return u <= 0 ? 0 : (u >= 1 ? 1 : u * u * (3 - 2 * u)); }
float Mix(float a, float b, float u) { return a + (b - a) * u; }
V3 PylonFoot(int i) { return OnCircle(PylonAngleDeg[i], PylonRadius, 0); }
// A point between the fountain and pylon i, at height y: looking there
// from across the plaza keeps the fountain and the struck mast in view.
V3 TowardPylon(int i, float share, float y) {
  V3 p = PylonFoot(i) * share;
  return V3{p.x, y, p.z};
}
// The emitters' common angle at tick T (they circle the fountain together).
float EmitterDeg(float T) { return T * EmitterTurn * 180 / Pi; }

struct Shot {
  int32_t from;
  // The pose at tick T, u running 0 ... 1 over the shot.
  Pose (*at)(float T, float u);
};

const std::vector<Shot>& Shots() {
  static const std::vector<Shot> shots = {
      // From the clouds over the horizon down to the plaza: a tilt and a
      // crane down over the roofs.
      {0,
       [](float, float u) {
         float e = Ease(u);
         V3 sky = OnCircle(330, 3000, 900);
         return Pose{OnCircle(150 + 30 * u, Mix(1000, 700, e), Mix(420, 200, e)), Lerp(sky, V3{0, 80, 0}, e)};
       }},
      // The first strike, across the fountain: a slow push in, low.
      {Phrase,
       [](float, float u) {
         float deg = PylonAngleDeg[0] + 180 + 20 + 8 * u;
         return Pose{OnCircle(deg, Mix(400, 320, u), Mix(40, 56, u)), TowardPylon(0, 0.8f, 185)};
       }},
      // Low over the water, the jet towering over the lens.
      {2 * Phrase,
       [](float, float u) { return Pose{OnCircle(Mix(250, 310, u), 92, 7), V3{0, Mix(66, 84, u), 0}, -6 + 12 * u}; }},
      // A crane up past the lit lamp post, the second pylon across the plaza.
      {3 * Phrase,
       [](float, float u) {
         // Tilting up with the crane, to the sky where the bolt comes from.
         V3 lamp = OnCircle(LampAngleDeg[0], LampRadius, 0), look = TowardPylon(1, 0.85f, Mix(150, 480, u));
         V3 back = lamp - look;
         float len = std::sqrt(back.x * back.x + back.z * back.z);
         V3 dir{back.x / len, 0, back.z / len}, side{-dir.z, 0, dir.x};
         V3 at = lamp + dir * 70 + side * 22;
         at.y = Mix(12, 250, Ease(u * 0.9f + 0.1f));
         return Pose{at, look};
       }},
      // Round the fountain, leaning into the turn.
      {4 * Phrase,
       [](float, float u) { return Pose{OnCircle(30 + 150 * u, 215, Mix(55, 120, u)), V3{0, 72, 0}, 9}; }},
      // Beside the third pylon, looking back at the fountain: the bolt
      // falls next to the lens.
      {5 * Phrase,
       [](float, float u) {
         float deg = PylonAngleDeg[2] - 30 + 14 * u;
         return Pose{OnCircle(deg, Mix(640, 580, u), Mix(30, 70, u)), V3{0, 125, 0}};
       }},
      // Low between the benches and the basin, the fourth pylon beyond the
      // fountain.
      {6 * Phrase,
       [](float, float u) {
         float deg = PylonAngleDeg[3] - 165 + 28 * u;
         return Pose{OnCircle(deg, 148, 30), TowardPylon(3, 0.8f, 150), 4};
       }},
      // Close on the spark emitters as they circle the fountain, from
      // just over the water, the bursts against the sky.
      {7 * Phrase,
       [](float T, float u) {
         float deg = EmitterDeg(T);
         V3 e = OnCircle(deg, EmitterRadius, EmitterHeight);
         return Pose{OnCircle(deg + 22 - 4 * u, Mix(86, 80, u), 12), e, -8};
       }},
      // At the fifth pylon's foot, looking up its mast into the storm.
      {Show::StrikeAt[4] - Phrase / 8,
       [](float, float u) {
         float deg = PylonAngleDeg[4] - 13 - 6 * u;
         V3 top = PylonTopAt(4);
         return Pose{OnCircle(deg, PylonRadius + Mix(260, 230, u), 10), V3{top.x, top.y + 30, top.z}, -5};
       }},
      // The last strike, the whole plaza from above its far side.
      {(Show::StrikeAt[4] + Show::StrikeAt[5]) / 2,
       [](float, float u) {
         float deg = PylonAngleDeg[5] + 180 + 22 + 6 * u;
         return Pose{OnCircle(deg, Mix(640, 600, u), Mix(250, 230, u)), TowardPylon(5, 0.6f, 90)};
       }},
      // The held light: up and back over the roofs, so the plaza, the
      // houses and the sky brighten together.
      {Show::HeldLightFrom,
       [](float, float u) {
         float e = Ease(u);
         return Pose{OnCircle(200 + 30 * u, Mix(640, 980, e), Mix(180, 560, e)), V3{0, 60, 0}};
       }},
      // Down on the water by the jet, looking up the column towards the
      // storm's eye.
      {Show::VortexFrom - Phrase,
       [](float, float u) {
         return Pose{OnCircle(230 + 20 * u, Mix(90, 120, u), Mix(8, 14, u)), V3{0, Mix(90, 120, u), 0}};
       }},
      // The reverse: high over the basin, looking steeply down the column
      // as it sinks and turns. No sky in the picture, while the shots either
      // side look up into it, so both cuts read as new pictures.
      {Show::VortexFrom - Phrase / 2,
       [](float, float u) {
         float e = Ease(u);
         return Pose{OnCircle(250 + 40 * u, Mix(110, 80, e), Mix(230, 160, e)), V3{0, 30, 0}};
       }},
      // Up and in under the growing vortex, which opens in the eye: the
      // eye is wider than the vortex's square (black round its disc, like
      // the night there) seen from anywhere on the way. From two thirds of
      // its size on it covers a third of the picture; the camera keeps the
      // square's sides along the picture's.
      {Show::VortexFrom,
       [](float T, float u) {
         // Held low while the vortex is small, then a swoop up, done at two
         // thirds of the growth.
         float p = std::min(1.0f, (T - Show::VortexFrom) / float(Show::VortexFull - Show::VortexFrom) * 1.5f);
         float rise = Ease(p * p * p);
         V3 look = Lerp(V3{0, 150, 0}, VortexCentre, rise);
         return Pose{OnCircle(Mix(90, 270, rise), Mix(300, 14, rise), Mix(60, 196, rise) + 16 * u), look};
       }},
      // Into it at its full size, rolling a quarter turn: close enough that
      // the disc covers the whole picture however the square lies.
      {Show::VortexFrom + Phrase,
       [](float, float u) { return Pose{OnCircle(270, 10, Mix(214, 230, u)), VortexCentre, 90 * Ease(u)}; }},
  };
  return shots;
}
}  // namespace

int ShotCount() { return int(Shots().size()); }
int32_t ShotStart(int shot) { return Shots()[size_t(shot)].from; }

Pose CameraAt(float tick) {
  const std::vector<Shot>& shots = Shots();
  size_t k = 0;
  while (k + 1 < shots.size() && float(shots[k + 1].from) <= tick) ++k;
  const float from = float(shots[k].from);
  const float to = float(k + 1 < shots.size() ? shots[k + 1].from : Show::FountainLength);
  return shots[k].at(tick, (tick - from) / (to - from));
}

}  // namespace Fountain

using namespace Fountain;

namespace {
// A camera key from a pose. Forward = (cos p sin h, -sin p, cos p cos h):
// heading from x and z, pitch positive looking down. The heading is
// unwrapped against the previous key so the spline never turns the long way.
BrnKeyDesc Key(int32_t tick, const Pose& p, float* lastHeading) {
  V3 f = p.look - p.at;
  float len = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
  float heading = std::atan2(f.x, f.z) * 180 / Pi;
  while (heading - *lastHeading > 180) heading -= 360;
  while (heading - *lastHeading < -180) heading += 360;
  *lastHeading = heading;
  BrnKeyDesc k;
  k.frame = float(tick * Show::FountainFramesPer100Ticks) / 100;
  k.pos[0] = p.at.x;
  k.pos[1] = p.at.y;
  k.pos[2] = p.at.z;
  k.hpb[0] = heading;
  k.hpb[1] = -std::asin(f.y / len) * 180 / Pi;
  k.hpb[2] = p.bank;
  return k;
}
}  // namespace

void Add_FountainCamera(BrnScene* s) {
  BrnCamera* cam = Brn_SetCamera(s, 0);
  // A key every scene frame within a shot. A cut is a key on the shot's
  // last tick and one on the next shot's first: every frame falls on one
  // side or the other, never between. Both are marked linear, so the jump
  // between them does not bend the moves on either side.
  constexpr int32_t Step = 100 / Show::FountainFramesPer100Ticks;
  float heading = 0;
  for (int shot = 0; shot < ShotCount(); ++shot) {
    const int32_t from = ShotStart(shot);
    const int32_t to = shot + 1 < ShotCount() ? ShotStart(shot + 1) : Show::FountainLength;
    for (int32_t t = from; t < to - 1; t += Step) {
      BrnKeyDesc k = Key(t, CameraAt(float(t)), &heading);
      k.linear = t == from && shot > 0;
      Brn_AddCameraKey(cam, k);
    }
    const int32_t last = shot + 1 < ShotCount() ? to - 1 : to;
    BrnKeyDesc k = Key(last, CameraAt(float(last)), &heading);
    k.linear = shot + 1 < ShotCount();
    Brn_AddCameraKey(cam, k);
  }
}
