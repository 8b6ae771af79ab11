// greets.cpp -- the greets part: the greetings scene with the engine's plain
// frame (animate, transform, light, sort, draw) and nothing added in code.
#include "demo/greets.h"
#include "demo/part.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/BRN/BRN.h"
#include "engine/CAMERAS/CAMERAS.h"
#include "engine/Fillers/Fillers.h"
#include "engine/Frustrum/Frustrum.h"
#include "engine/ISR/ISR.h"
#include "engine/MDSPLAY/MDSPLAY.h"
#include "engine/MISC/PREPROC.h"
#include "engine/Render/Orbit.h"
#include "engine/Render/Render.h"
#include "engine/VESA/VESA.h"
#include "platform/dos.h"

Scene* GreetSc = nullptr;
int32_t CHPartTime = 0;

namespace {
constexpr uint8_t Scene_DepthFade = 4;  // read only by the city's lighting; set as every scene part does
}

int32_t Greets_PartTime(float startFrame, float endFrame) {
  float t = (endFrame - startFrame) * 100.0f / 30.0f;
  // Frame numbers come from the file as 32-bit words: a range of more than
  // about 644 million frames would not fit the tick counter.
  if (t >= float(INT32_MAX)) return INT32_MAX;
  if (t <= float(INT32_MIN)) return INT32_MIN;
  return int32_t(t);
}

float Greets_CurFrame(float startFrame, float endFrame, int32_t t, int32_t partTime) {
  return (endFrame - startFrame) * float(t) / float(partTime) + startFrame;
}

void Initialize_Greets() {
  GreetSc = static_cast<Scene*>(std::calloc(1, sizeof(Scene)));
  LoadBRN(GreetSc, "Scenes\\Greets.BRN");
  CHPartTime = Greets_PartTime(GreetSc->StartFrame, GreetSc->EndFrame);
  Preprocess_Scene(GreetSc);
  GreetSc->FarZ = 25000.0f;
  GreetSc->Flags |= Scene_DepthFade;
}

void Greets_Setup() {
  CurScene = GreetSc;
  Alloc_DrawLists(GreetSc);
  Frame_Settings settings;
  settings.Ambient = 16.0f;
  settings.Diffusive = 1500.0f;
  settings.FlareSize = 50.0f;
  settings.FarZ = GreetSc->FarZ;
  // A scene always brings its camera; without one the engine's free camera
  // stands in rather than the frame reading through a null pointer.
  settings.Camera = GreetSc->Cameras ? GreetSc->Cameras : &FC;
  Apply_Frame_Settings(settings);
}

bool Greets_Frame(int32_t t) {
  std::memset(VPage, 0, size_t(PageSize));
  CurFrame = Greets_CurFrame(GreetSc->StartFrame, GreetSc->EndFrame, t, CHPartTime);
  Animate_Objects(GreetSc);
  Transform_Objects(GreetSc);
  // After the transform, so that culled meshes are not lit.
  Lighting(GreetSc);
  if (CAll == 0) return false;  // nothing to draw: the screen keeps the previous picture
  Radix_SortingASM(FList, SList, CAll);
  Render();
  Flip(Screen);
  return true;
}

void Greets_End() {
  Free_DrawLists();
  Destroy_Scene(GreetSc);
}

// Escape ends the program here also when it is still held from the fountain
// part, which only returns.
void Run_Greets() { Run_Part(Part{Greets_Setup, Greets_Frame, Greets_End, &CHPartTime, true, true}); }
