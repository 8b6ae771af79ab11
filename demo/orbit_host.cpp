// orbit_host.cpp -- the demo as a desktop program: the virtual PC in a window.
// The program takes no arguments and reads its data from the working directory.
#include "demo/demo.h"
#include "platform/sdl/host_sdl.h"

int main() {
  MachineConfig cfg;
  return SdlHost_Run(Demo_Main, cfg);
}
