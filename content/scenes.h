// scenes.h -- the demo's scenes, built through the authoring API: each
// writer puts its .BRN under OUT/Scenes and its textures under OUT/Textures.
#pragma once
#include <string>

bool Write_CityScene(const std::string& out);
bool Write_FountainScene(const std::string& out);
bool Write_GreetsScene(const std::string& out);
bool Write_CrashScene(const std::string& out);
