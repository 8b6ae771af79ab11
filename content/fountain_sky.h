// fountain_sky.h -- the night over the fountain's plaza: a deck of clouds with
// a storm's eye above the fountain, a wall of horizon glow and hills round
// the edge of the world, and a distant city's towers in front of it.
#pragma once
#include <string>

#include "engine/BRN/BRN_Author.h"

// The sky's textures under OUT/Textures.
bool Write_FountainSkyTextures(const std::string& out);
// Its meshes: the cloud deck, the eye, the horizon wall and the towers.
void Add_FountainSky(BrnScene* s);
