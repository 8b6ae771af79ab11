// demo.h -- the demo program: its entry and the parts.
#pragma once

// The program's main: the whole timeline. Runs on the virtual PC's guest
// thread; returns the exit code of the normal end.
int Demo_Main();
void Initialize_System();

#include <cstdint>

#include "engine/Scene/Scene.h"
extern uint8_t* ModuleBuf;  // the soundtrack as read from the archive; never freed

