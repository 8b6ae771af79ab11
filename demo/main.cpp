// main.cpp -- the program entry and the demo timeline: start the engine, load
// the soundtrack, run the parts in order on the shared tick counter, shut down.
#include <cstdio>
#include <cstdlib>

#include "demo/demo.h"
#include "demo/glat.h"
#include "engine/ISR/ISR.h"
#include "engine/MDSPLAY/MDSPLAY.h"
#include "engine/UNARJ/UNARJ.h"
#include "engine/Render/Orbit.h"
#include "platform/dos.h"

uint8_t* ModuleBuf = nullptr;

void Initialize_System() {
  LogFile = dos_fopen("Runtime.LOG", "wt");
  if (!Orbit_Init(320, 240, 32)) {
    std::printf("Initializing failed! Crashing to OS\n");
    dos_exit(1);
  }
  ModuleBuf = LoadARJ("Music\\Music.ARJ", "Ember.XM");
  Initialize_Module(ModuleBuf);
}

void Destroy_Scene(Scene* Sc) {
  for (_TriMesh_* m = Sc->TriMeshes; m; m = m->Next) {
    // Small meshes keep their arrays; the pointers are not cleared.
    if (m->VNum > 5 || m->FNum > 5) {
      std::free(m->Verts);
      std::free(m->Faces);
    }
  }
  for (Material* m = MatLib; m; m = m->Next) {
    if (m->Scene == Sc && m->Txtr && m->Txtr->Data) {
      std::free(m->Txtr->Data);
      m->Txtr->Data = nullptr;
    }
  }
}

int Demo_Main() {
  Initialize_System();
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::printf("Initializing, please wait...");
  SetGraphicsMode();
  Run_Glato();
  // The logo stays while the music plays on to 45 seconds.
  while (Timer.load() < 4500) dos_idle();
  ShutDown();
  Orbit_End();
  return 0;
}
