// scene_kit.h -- what the scene writers share: tiling value noise for their
// textures, a stream of random numbers for scattering things, and saving an
// authored scene image as a .BRN file.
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

// A linear congruential stream for scattering pines and stars and for the
// fires' flicker: 16 bits from the middle of the state make each draw in
// [0, 1] (the low bits of such a stream repeat too soon).
struct SceneRng {
  uint32_t seed;
  float Next() {
    seed = seed * 1103515245u + 12345u;
    return float((seed >> 8) & 0xFFFF) / 65535.0f;
  }
};

// Writes the image to `path` and frees it. An authored image owns its
// material and light names (a read one hands them on to the engine, so
// Delete_Scene keeps them): they are freed here too.
bool Save_Scene(BrnScene* s, const std::string& path);
