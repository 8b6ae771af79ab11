// scene_crash.cpp -- the crash scene.
#include "content/scenes.h"

// Not built yet.
bool Write_CrashScene(const std::string&) { return true; }
