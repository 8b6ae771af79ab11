// scene_fountain.cpp -- the fountain scene.
#include "content/scenes.h"

// Not built yet.
bool Write_FountainScene(const std::string&) { return true; }
