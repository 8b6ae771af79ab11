// main.cpp -- the program entry and the demo timeline: start the engine, load
// the soundtrack, run the parts in order on the shared tick counter, shut down.
#include <cstdio>
#include <cstdlib>

#include "demo/demo.h"
#include "demo/city.h"
#include "demo/crash.h"
#include "demo/fountain.h"
#include "demo/glat.h"
#include "demo/greets.h"
#include "engine/ISR/ISR.h"
#include "engine/MISC/PREPROC.h"
#include "engine/MDSPLAY/MDSPLAY.h"
#include "engine/UNARJ/UNARJ.h"
#include "engine/Render/Orbit.h"
#include "platform/dos.h"
#include "show/Timeline.h"

uint8_t* ModuleBuf = nullptr;

void Initialize_System() {
  LogFile = dos_fopen("Runtime.LOG", "wt");
  if (!Orbit_Init(320, 240, 32)) {
    std::printf("Initializing failed! Crashing to OS\n");
    dos_exit(1);
  }
  ModuleBuf = LoadARJ("Music\\Music.ARJ", "Ember.XM");
  Initialize_Module(ModuleBuf);
  if (BPP == 8) Materials_Remap_Aligned();
}

int Demo_Main() {
  Initialize_System();
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::printf("Initializing, please wait...");
  SetGraphicsMode();
  // Both scenes are loaded before anything is shown.
  Initialize_City();
  Initialize_Fountain();
  Run_Glato();
  // The logo stays while the music plays on to the city.
  while (Timer.load() < Show::CityStart) dos_idle();
  // Each part counts its length from 1, however long loading took.
  Timer = 1;
  Run_City();
  Timer = 1;
  Run_Fountain();
  Initialize_Greets();
  Timer = 1;
  Run_Greets();
  // The crash scene is loaded but not played: the show ends with the greets.
  Initialize_Crash();
  Timer = 1;
  ShutDown();
  Orbit_End();
  return 0;
}
