// glat.cpp -- the intro: raytraced, textured planes (a floor and a ceiling,
// shaded by distance, slowly turning) mixed with three zooming, swirling
// credit images, each frame blended into the last so moving parts leave
// trails; the picture fades into the logo at the end. Every layer is a grid of
// control points, one every 8 pixels, filled by the grid texture mapper.
#include "demo/glat.h"

#include <immintrin.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/ISR/ISR.h"
#include "engine/ImgCode/ImgCode.h"
#include "engine/MDSPLAY/MDSPLAY.h"
#include "engine/Render/Orbit.h"
#include "platform/dos.h"

namespace {
// Kept from frame to frame, all starting at zero.
float Rx, Ry, Rz;
float Code_RS, Gfx_RS;
const Vector CameraPos = {0, 0, 0};
// The plane layer's ray parameters: X2 carries over to the next point where a
// ray runs level with the planes (0 at the very start).
float X1, X2;
}  // namespace

void Glato_SetAngles(float rx, float ry, float rz) {
  Rx = rx;
  Ry = ry;
  Rz = rz;
}

namespace {
// The credit entry once the swirl's sine and cosine are known.
inline void CreditPointSC(AGridPoint* p, float u, float v, float S1, float C1, float scale, float S, float C) {
  float tu = u * S1 + v * C1, tv = u * C1 - v * S1;  // the first turn
  tu *= scale;
  tv *= scale;
  float fu = tu * S + tv * C + 32767, fv = tu * C - tv * S + 32767;
  // Beyond the texture the coordinate is held at the edge.
  int32_t U = int32_t(fu), V = int32_t(fv);
  p->U = U < 0 ? 0 : (U > 65535 ? 65535 : U);
  p->V = V < 0 ? 0 : (V > 65535 ? 65535 : V);
  p->R = p->G = p->B = 0;
}
}  // namespace

// A credit layer's grid entry: the start offset turned, scaled and swirled.
void Glato_CreditPoint(AGridPoint* p, float u, float v, float S1, float C1, float scale, float phi) {
  CreditPointSC(p, u, v, S1, C1, scale, std::sin(phi), std::cos(phi));
}

float Glato_PhaseRamp(int32_t t, int* phase) {
  if (t <= 1100) {
    *phase = 1;
    return float((t * 2500) / (t + 1000));
  }
  if (t <= 2300) {
    *phase = 2;
    return float(((t - 1100) * 2500) / (t - 100));
  }
  *phase = 3;
  return float(((t - 2300) * 2500) / (t - 1300));
}

int32_t Glato_FadeWeight(int32_t t) { return t > 3200 ? ((t - 3200) * 256) / 300 : -1; }

AGridPoint Glato_PlanePoint(const Matrix M, const Vector* origin, int x, int y, float w, float* pX1, float* pX2) {
  // A ray through the point meets the planes y = 1 and y = -1.
  const Vector O = *origin;
  Vector d0{float(x - 160), float(y - 100), 256.0f}, D;
  D.x = M[0][0] * d0.x + M[0][1] * d0.y + M[0][2] * d0.z;
  D.y = M[1][0] * d0.x + M[1][1] * d0.y + M[1][2] * d0.z;
  D.z = M[2][0] * d0.x + M[2][1] * d0.y + M[2][2] * d0.z;
  Vector_Norm(&D);
  if (D.y == 0) {
    *pX1 = 0;  // level with the planes: X2 stays as it was
  } else {
    *pX1 = (1 - O.y) / D.y;
    *pX2 = (-1 - O.y) / D.y;
  }
  float X = *pX2 < *pX1 ? *pX2 : *pX1;
  Vector P{O.x + D.x * X, O.y + D.y * X, O.z + D.z * X};
  float u = (std::cos(w + P.z) * 0.5f + P.x) * 0.5f * 65536;
  float v = (std::sin(w + P.x) * 0.5f + P.z) * 0.5f * 65536;
  // Shaded by distance, drifting from blue-green toward red as frames pass.
  Vector rel{P.x - O.x, P.y - O.y, P.z - O.z};
  float r = Vector_Length(&rel) * 32;
  if (r > 255) r = 255;
  r = 255 - r;
  if (r < 1) r = 1;
  float gr = r * 0.8f - float(Frames / 10), bl = r * 0.7f - float(Frames / 20);
  gr = gr < 1 ? 1 : (gr > 255 ? 255 : gr);
  bl = bl < 1 ? 1 : (bl > 255 ? 255 : bl);
  return AGridPoint{int32_t(u), int32_t(v), int32_t(r * 254), int32_t(gr * 254), int32_t(bl * 254)};
}

void Glato_FillGrids(GlatoState* g, float s, const Vector* origin) {
  Matrix M;
  Euler_Angles(M, Rx, Ry, Rz);
  const float Code_R1 = s * 0.0005f;
  const float CSinR1 = std::sin(Code_R1 * 0.1f), CCosR1 = std::cos(Code_R1 * 0.1f);
  if (s < 700) Code_RS = Code_R1 * 0.5f;
  const float Gfx_R1 = -s * 0.000001f;
  const float GSinR1 = std::sin(Gfx_R1 * 0.05f), GCosR1 = std::cos(Gfx_R1 * 0.05f);
  if (s < 400) Gfx_RS = s * 0.00001f;
  const Vector O = *origin;
  const float w = s * 0.1f / 28.65f;
  static float Rho[41 * 31];
  static bool rhoReady = false;
  if (!rhoReady) {
    for (int y = 0, j = 0; y <= 240; y += 8) {
      for (int x = 0; x <= 320; x += 8, ++j) {
        float dx = float(x - 160), dy = float(y - 120);
        Rho[j] = std::sqrt(dx * dx + dy * dy);
      }
    }
    rhoReady = true;
  }
  int j = 0;
  for (int y = 0; y <= 240; y += 8) {
    for (int x = 0; x <= 320; x += 8, ++j) {
      g->G0[j] = Glato_PlanePoint(M, &O, x, y, w, &X1, &X2);

      // The credit layers swirl about the screen centre; the point's distance
      // from it is the same every frame. Sfx turns the other way: sin(-a) is
      // -sin(a), cos(-a) is cos(a).
      float dx = float(x - 160), dy = float(y - 120);
      float rho = Rho[j];
      float su = dx * 204.8f, sv = dy * 327.68f;
      float phiCode = rho / 200 + s / 100, phiGfx = rho / 120 - s / 100;
      float Sc, Cc, Sg, Cg;
      sincosf(phiCode, &Sc, &Cc);  // the same values as sinf and cosf, in one pass
      sincosf(phiGfx, &Sg, &Cg);
      CreditPointSC(&g->G1[j], su * (-5 * Code_RS), sv * (-5 * Code_RS), CSinR1, CCosR1, 1, Sc, Cc);
      CreditPointSC(&g->G2[j], su * (20 * Gfx_RS), sv * (20 * Gfx_RS), GSinR1, GCosR1, 10, Sg, Cg);
      CreditPointSC(&g->G3[j], su * (-5 * Code_RS), sv * (-5 * Code_RS), CSinR1, CCosR1, 1, -Sc, Cc);
    }
  }
}

void Glato_Mix(GlatoState* g, int phase) {
  VESA_Surface* layer = phase == 1 ? &g->B : (phase == 2 ? &g->C : &g->D);
  Grid_Texture_Mapper_MMX(g->G0, &g->SC13, g->A.Data);
  Grid_Texture_Mapper_320(g->G1, &g->Code, g->B.Data);
  Grid_Texture_Mapper_320(g->G2, &g->Gfx, g->C.Data);
  Grid_Texture_Mapper_320(g->G3, &g->Sfx, g->D.Data);
  Modulate(&g->A, layer, 0xA0A0A0, phase == 2 ? 0xD0D0D0 : 0xA0A0A0);
  Modulate(layer, Screen, 0xA0A0A0, 0xA0A0A0);
}

void Glato_Frame(GlatoState* g, int32_t t, Vector* origin) {
  int phase;
  float s = Glato_PhaseRamp(t, &phase);
  Glato_FillGrids(g, s, origin);
  Glato_Mix(g, phase);
  int32_t k = Glato_FadeWeight(t);
  if (k >= 0) Cross_Fade(VPage, g->Logo.Data, VPage, uint32_t(k));
  Flip(Screen);
  Rx += 0.01f;
  Ry += 0.01f;
  origin->z += 0.01f;
  Frames += 1;
}

void Cross_Fade(const uint8_t* a, const uint8_t* b, uint8_t* out, uint32_t k) {
  size_t n = size_t(PageSize), i = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i ka = _mm_set1_epi16(short(256 - k)), kb = _mm_set1_epi16(short(k));
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // a * (256 - k) + b * k fits 16 bits unsigned: at most 255 * 256.
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), ka), _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), kb));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), ka), _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), kb));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
  }
  for (; i < n; ++i) out[i] = uint8_t((uint32_t(a[i]) * (256 - k) + uint32_t(b[i]) * k) >> 8);
}

namespace {
// Loads one of the intro's images; the logo goes to 32 bits and the screen size.
void LoadImage(const char* name, Image* img, bool logo) {
  Texture* t = static_cast<Texture*>(std::calloc(1, sizeof(Texture)));
  t->FileName = strdup(name);
  Identify_Texture(t);
  if (t->BPP == 0) {
    std::printf("Error Loading texture!\n");
    dos_exit(1);
  }
  Load_Texture(t);
  if (logo) BPPConvert_Texture(t, 32);
  Convert_Texture2Image(t, img);
  if (logo) Scale_Image(img, XRes, YRes);
  // The image has its own pixels: the texture was only the way in.
  std::free(t->Data);
  std::free(t->Pal);
  std::free(t->FileName);
  std::free(t);
}

uint8_t* NewPage() { return static_cast<uint8_t*>(std::aligned_alloc(64, (size_t(PageSize) + 63) & ~size_t(63))); }
}  // namespace

void Glato_Load(GlatoState* g) {
  LoadImage("Textures//Logo.JPG", &g->Logo, true);
  LoadImage("Textures//SC13.JPG", &g->SC13, false);
  LoadImage("Textures//Code.JPG", &g->Code, false);
  LoadImage("Textures//Gfx.JPG", &g->Gfx, false);
  LoadImage("Textures//Sfx.JPG", &g->Sfx, false);
  for (VESA_Surface* s : {&g->A, &g->B, &g->C, &g->D}) {
    *s = *Screen;
    s->Data = NewPage();
    std::memset(s->Data, 0, size_t(PageSize));
    s->Flags = 0x01;
    s->Target = VGAPtr;
    s->Next = s->Prev = nullptr;
  }
  size_t points = size_t(XRes) * size_t(YRes) / 60;
  for (AGridPoint** grid : {&g->G0, &g->G1, &g->G2, &g->G3}) {
    *grid = static_cast<AGridPoint*>(std::calloc(points, sizeof(AGridPoint)));
  }
}

void Glato_Free(GlatoState* g) {
  for (AGridPoint* grid : {g->G0, g->G1, g->G2, g->G3}) std::free(grid);
  for (VESA_Surface* s : {&g->A, &g->B, &g->C, &g->D}) std::free(s->Data);
  for (Image* i : {&g->Logo, &g->SC13, &g->Code, &g->Gfx, &g->Sfx}) {
    std::free(i->Data);
    i->Data = nullptr;
  }
}

void Run_Glato() {
  GlatoState g{};
  Glato_Load(&g);
  Play_Module();  // the song starts: Timer = 0
  Vector origin = CameraPos;
  for (;;) {
    int32_t t = Timer.load();
    if (Keyboard[Key_Escape].load() || t >= 3500) break;
    Glato_Frame(&g, t, &origin);
  }
  if (Keyboard[Key_Escape].load()) {
    ShutDown();
    Orbit_End();
    dos_exit(-1);
  }
  Glato_Free(&g);
}
