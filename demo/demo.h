// demo.h -- the demo program: its entry and the parts.
#pragma once

// The program's main: the whole timeline. Runs on the virtual PC's guest
// thread; returns the exit code of the normal end.
int Demo_Main();
void Initialize_System();

#include <cstdint>

#include "engine/BRN/Scene.h"
extern uint8_t* ModuleBuf;
// Frees a finished part's large buffers: the arrays of meshes with more than
// five vertices or faces, and the texels of the scene's textures.
void Destroy_Scene(Scene* Sc);  // the soundtrack as read from the archive; never freed
