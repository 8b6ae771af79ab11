// engine_state.cpp -- the engine's globals as at program start, for tests.
#include "tests/engine_state.h"

#include "engine/DPMI/DPMI.h"
#include "engine/ISR/ISR.h"
#include "engine/Render/Render.h"
#include "engine/Scene/Scene.h"
#include "engine/VESA/VESA.h"

void ResetEngineState() {
  Reset_Frame_State();
  MatLib = nullptr;
  // They point into a machine's memory, which the next FreshMachine frees.
  DPMI_Core = nullptr;
  DPMI_Main = nullptr;
  VESA_Pal = nullptr;
  Timer = 0;
  for (auto& k : Keyboard) k = 0;
}
