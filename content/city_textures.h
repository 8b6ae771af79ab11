// city_textures.h -- the city's pictures: facades of lit windows, the
// water, the skyline backdrop and the stars overhead, the streets, roofs,
// stone and neon strips; and the random stream that the city's plan shares
// with them.
#pragma once
#include <cstdint>
#include <string>

namespace city {
// An integer hash that spreads every input bit over the whole word.
inline uint32_t HashU(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// A linear congruential stream, whitened by the hash: its low bits alone
// would repeat too soon for scattering stars and towers.
struct Rng {
  uint32_t s;
  explicit Rng(uint32_t seed) : s(seed * 2654435761u + 1) {}
  float Next() {
    s = s * 1664525u + 1013904223u;
    return float(HashU(s) & 0xFFFFFF) / 16777215.0f;
  }
  float Range(float a, float b) { return a + (b - a) * Next(); }
  int Int(int n) { return int(Next() * float(n)) % n; }
};
}  // namespace city

// Paints the city's textures into OUT/Textures under the names its
// materials ask for.
bool Write_CityTextures(const std::string& out);
