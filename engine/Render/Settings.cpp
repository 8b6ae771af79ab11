// Settings.cpp -- what a scene is played with: the light and flare factors,
// the particle size, the far plane and the view, made current together, and
// the frame state put back as it is at program start.
#include "engine/CAMERAS/CAMERAS.h"
#include "engine/Fillers/Fillers.h"
#include "engine/Frustrum/Frustrum.h"
#include "engine/Render/Render.h"

void Apply_Frame_Settings(const Frame_Settings& s) {
  Ambient_Factor = s.Ambient;
  Diffusive_Factor = s.Diffusive;
  ImageSize = s.FlareSize;
  CParticle_ISize = s.ParticleSize;
  Frust_SetFar(s.FarZ);
  View = s.Camera;
}

void Reset_Frame_State() {
  Apply_Frame_Settings(Frame_Settings{});
  C_FZP = C_rFZP = 0.0f;
  CurScene = nullptr;
  FList = SList = nullptr;
  CPolys = COmnies = CPcls = CAll = 0;
  DoFace = nullptr;
  CurFrame = 0;
  dTime = 0;
}
