// fountain_camera.h -- the fountain part's camera: a shot every two bars or
// so, cut on the music's phrases and on the strikes, ending under the vortex.
#pragma once
#include <cstdint>

#include "content/fountain_kit.h"

namespace Fountain {

struct Pose {
  V3 at, look;
  float bank = 0;  // degrees
};

// Where the camera is and what it looks at at part tick `tick`.
Pose CameraAt(float tick);
// Part ticks at which one shot cuts to the next, in order.
int ShotCount();
int32_t ShotStart(int shot);

}  // namespace Fountain

// The scene's camera: its keys follow CameraAt, with a cut between shots.
void Add_FountainCamera(BrnScene* s);
