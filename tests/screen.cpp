// screen.cpp -- a fresh machine with a 320 x 240 x 32 screen.
#include "tests/screen.h"

#include "engine/DPMI/DPMI.h"
#include "engine/VESA/VESA.h"
#include "tests/guest.h"

std::string FreshScreen(MachineConfig cfg) {
  std::string dir = FreshMachine(cfg);
  // The new machine freed the old one's memory: the video unit starts over.
  DPMI_Core = nullptr;
  DPMI_Main = nullptr;
  VESA_Pal = nullptr;
  Initialize_VESA();
  Set_Screen(320, 240, 32, 0, 0.0f);
  VBE_Detect();
  VESA_Surface2Global(Screen);
  return dir;
}
