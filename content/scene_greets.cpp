// scene_greets.cpp -- the greets scene.
#include "content/scenes.h"

// Not built yet.
bool Write_GreetsScene(const std::string&) { return true; }
