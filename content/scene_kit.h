// scene_kit.h -- what the scene writers share: tiling value noise for their
// textures, and saving an authored scene image as a .BRN file.
#pragma once
#include <cstdint>
#include <string>

#include "engine/BRN/BRN.h"

float Clamp01(float v);
uint32_t HashU(int x, int y, int seed);
float Hash01(int x, int y, int seed);  // 0 ... 1
// Value noise on a lattice that repeats every `period` cells.
float Noise(float x, float y, int period, int seed);
// Fractal noise that tiles over a 256-texel texture: `cells` lattice cells
// across it in the first octave, twice as many in each further one.
float Fbm(float x, float y, int octaves, int seed, int cells = 4);

// Writes the image to `path` and frees it. An authored image owns its
// material and light names (a read one hands them on to the engine, so
// Delete_Scene keeps them): they are freed here too.
bool Save_Scene(BrnScene* s, const std::string& path);
