// fountain_sky.h -- the night over the fountain's plaza: a deck of clouds with
// a storm's eye above the fountain opening onto the stars, and round the edge
// of the world a wall of horizon glow with hills and a distant city on it.
#pragma once
#include <string>

#include "engine/BRN/BRN_Author.h"

// The sky's textures under OUT/Textures.
bool Write_FountainSkyTextures(const std::string& out);
// Its meshes: the cloud deck, the eye's wall, the stars and the horizon wall.
void Add_FountainSky(BrnScene* s);
