// scene_city.cpp -- the city scene.
#include "content/scenes.h"

// Not built yet.
bool Write_CityScene(const std::string&) { return true; }
