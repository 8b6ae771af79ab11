// scene_kit.cpp -- noise for the scenes' textures, and saving a scene image.
#include "content/scene_kit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

uint32_t HashU(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

float Hash01(int x, int y, int seed) { return float(HashU(x, y, seed) & 0xFFFF) / 65535.0f; }

float Noise(float x, float y, int period, int seed) {
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  float fx = x - float(x0), fy = y - float(y0);
  // Wrapping keeps lattice indices in [0, period) even for negative inputs, so the noise repeats;
  // for example, -1 with period 4 gives ((-1 % 4) + 4) % 4 = 3.
  auto wrap = [&](int i) { return ((i % period) + period) % period; };
  auto at = [&](int i, int j) { return Hash01(wrap(i), wrap(j), seed); };
  // Smoothstep weights have zero slope at lattice points, so cells join without creases; fx = 0.5
  // gives 0.5.
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return a + (b - a) * sy;
}

float Fbm(float x, float y, int octaves, int seed, int cells) {
  float sum = 0, amp = 0.5f, norm = 0;
  // Each octave doubles the cells across the texture and halves the amplitude: with cells = 4 and
  // 4 octaves, that is 4, 8, 16 and 32 cells at 0.5 down to 0.0625.
  for (int o = 0; o < octaves; ++o, cells *= 2, amp *= 0.5f) {
    sum += amp * Noise(x * float(cells) / 256.0f, y * float(cells) / 256.0f, cells, seed + o);
    norm += amp;
  }
  // Dividing by the summed amplitudes keeps the result within the 0 ... 1 range that Noise
  // returns.
  return sum / norm;
}

bool Save_Scene(BrnScene* s, const std::string& path) {
  // The image is serialised first, because the names freed below and the scene deleted after them
  // are still needed for it.
  std::vector<uint8_t> bytes = Write_BRN(s);
  for (BrnObj* o = s->Objects; o; o = o->Next) {
    for (uint32_t i = 0; i < o->NumMats; ++i) {
      std::free(o->Mats[i].Name);
      o->Mats[i].Name = nullptr;
    }
  }
  for (BrnLgt* l = s->Lights; l; l = l->Next) {
    std::free(l->Name);
    l->Name = nullptr;
  }
  Delete_Scene(s);
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // A failed fclose also counts as a failure, since buffered bytes may not have reached the file.
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "orbit-content: cannot write %s\n", path.c_str());
  return ok;
}
