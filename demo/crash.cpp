// crash.cpp -- the crash part: the greets part's frame with the free camera
// instead of the scene's own, steered from the keyboard every frame.
#include "demo/crash.h"
#include "demo/part.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "demo/greets.h"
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

Scene* CrashSc = nullptr;
int32_t CrPartTime = 0;

namespace {
constexpr uint8_t Scene_DepthFade = 4;
}

int32_t Crash_PartTime(float startFrame, float endFrame) {
  float t = (endFrame - startFrame) * 100.0f / 30.0f * 100.0f;
  // Over about 6.4 million frames the length would not fit the tick counter.
  if (t >= float(INT32_MAX)) return INT32_MAX;
  if (t <= float(INT32_MIN)) return INT32_MIN;
  return int32_t(t);
}

void Initialize_Crash() {
  CrashSc = static_cast<Scene*>(std::calloc(1, sizeof(Scene)));
  LoadBRN(CrashSc, "Scenes\\Crash.BRN");
  CrPartTime = Crash_PartTime(CrashSc->StartFrame, CrashSc->EndFrame);
  Preprocess_Scene(CrashSc);
  CrashSc->FarZ = 25000.0f;
  CrashSc->Flags |= Scene_DepthFade;
}

void Crash_Setup(Scene* sc) {
  CurScene = sc;
  Alloc_DrawLists(sc);
  Frame_Settings settings;
  settings.Ambient = 40.0f;
  settings.Diffusive = 50.0f;
  settings.FlareSize = 400.0f;
  settings.FarZ = sc->FarZ;
  // With the free camera as the view the animation leaves cameras alone.
  settings.Camera = &FC;
  Apply_Frame_Settings(settings);
}

bool Crash_Frame(Scene* sc, int32_t t, int32_t partTime) {
  std::memset(VPage, 0, size_t(PageSize));
  CurFrame = Greets_CurFrame(sc->StartFrame, sc->EndFrame, t, partTime);
  Dynamic_Camera();
  Animate_Objects(sc);
  Transform_Objects(sc);
  Lighting(sc);
  if (CAll == 0) return false;
  Radix_SortingASM(FList, SList, CAll);
  Render();
  Flip(Screen);
  return true;
}

namespace {
void Setup() { Crash_Setup(CrashSc); }
bool Frame(int32_t t) { return Crash_Frame(CrashSc, t, CrPartTime); }
void End() {
  Free_DrawLists();
  Destroy_Scene(CrashSc);
}
}  // namespace

void Run_Crash() { Run_Part(Part{Setup, Frame, End, &CrPartTime, true, true}); }
