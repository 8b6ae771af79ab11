// ImgGenr.cpp -- noise and lens flares.
#include "engine/ImgGenr/ImgGenr.h"

#include <cmath>
#include <cstdlib>

#include "engine/ImgCode/ImgCode.h"
#include "engine/VESA/VESA.h"

float* NoiseTbl = nullptr;
uint8_t NoiseTblRdy = 0;

// Hashes n to a value in (-1, 1]: v is masked to 0 ... 2^31 - 1, and 1 - v / 2^30 runs from 1 at v
// = 0 to just above -1.
float frand1d(int32_t n) {
  // 32-bit wrapping arithmetic.
  uint32_t x = uint32_t(n) * 71u;
  x ^= x << 13;
  uint32_t v = (x * (x * x * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
  return float(1.0 - double(v) / 1073741824.0);
}

// Blends the hashed values at the integers on either side of x, so x = 2.25 gives frand1d(2) +
// 0.25 x (frand1d(3) - frand1d(2)).
float Noise1D(float x) {
  float i = std::floor(x);
  float f = x - i;
  float a = frand1d(int32_t(i)), b = frand1d(int32_t(i) + 1);
  return a + (b - a) * f;
}

void Make_Noise() {
  // The table is allocated on the first call only but refilled on every call.
  if (!NoiseTblRdy) {
    NoiseTblRdy = 1;
    NoiseTbl = static_cast<float*>(std::malloc(6284 * sizeof(float)));
  }
  for (int k = 0; k < 6284; ++k) NoiseTbl[k] = Noise1D(float(k) * 0.01f);
}

void Generate_Flare_Image(Image* image, float r, float g, float b) {
  if (!NoiseTblRdy) Make_Noise();
  const float pi = 3.14159265358f;
  uint8_t* p = image->Data;
  for (int32_t y = 0; y < image->YRes; ++y) {
    float o = float(image->YRes / 2 - y);
    for (int32_t x = 0; x < image->XRes; ++x, p += 4) {
      float i = float(x - image->XRes / 2);
      float d = std::sqrt(i * i + o * o) * 0.3f;
      // The glow reaches zero where exp(-0.04d) falls to 0.2, about d = 40, and the clamp holds it
      // there.
      float w = 0.5f * std::exp(-0.04f * d) - 0.1f;  // glow
      if (w < 0) w = 0;
      float d3 = -0.002f * d * d * d;  // core
      // The core counts only while d^3 < 3500, about d < 15.2; at the centre w = 0.4 + 4 = 4.4.
      if (d3 > -7) w += 8 * 0.5f * std::exp(d3);
      float R = w * r, G = w * g, B = w * b;
      if (R >= 1 && G >= 1 && B >= 1) {
        p[0] = p[1] = p[2] = 0xFF;
        p[3] = 0;
        continue;
      }
      float e = 0;  // ring
      // h runs from 0 at d = 27 to 1 at both band edges, so e is 0.1 at d = 27 and fades to 0 at
      // the edges.
      if (d >= 25.4f && d <= 28.6f) {
        float h = std::fabs(d - 27) * 0.625f;
        e = (1 - (3 - 2 * h) * h * h) * 0.1f;
      }
      float theta = std::atan2(i, o) + pi;  // rays
      // theta lies in [0, 2 pi], so the index reaches at most 6283, the table's last entry.
      float n = NoiseTbl[int(theta * 1000)];
      float s = std::fmod(n + theta * (1 / pi) * 0.2f + 1, 1.0f);
      float z = 2 * (s - 0.5f);
      float S = 0.35f * z * z / (0.05f * d * d + 1);
      float Rp = std::fmin(R + e * r + S, 1.0f), Gp = std::fmin(G + e * g + S, 1.0f), Bp = std::fmin(B + e * b + S, 1.0f);
      p[0] = uint8_t(int(255 * Bp));
      p[1] = uint8_t(int(255 * Gp));
      p[2] = uint8_t(int(255 * Rp));
    }
  }
}

Material* Generate_RGBFlare(uint8_t r, uint8_t g, uint8_t b) {
  Material* m = static_cast<Material*>(std::calloc(1, sizeof(Material)));
  m->Flags = 1;
  m->Txtr = static_cast<Texture*>(std::calloc(1, sizeof(Texture)));
  m->Txtr->BPP = uint32_t(BPP);
  Image img{256, 256, static_cast<uint8_t*>(std::calloc(65536, 4)), 0};
  const double k = 1.0 / 255;
  Generate_Flare_Image(&img, float(r * k), float(g * k), float(b * k));
  Convert_Image2Texture(&img, m->Txtr);
  std::free(img.Data);
  return m;
}
