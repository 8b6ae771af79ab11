// glat.cpp -- the intro: raytraced, textured planes (a floor and a ceiling,
// shaded by distance, slowly turning) mixed with three zooming, swirling
// credit images, each frame blended into the last so moving parts leave
// trails; the picture fades into the logo at the end. Every layer is a grid of
// control points, one every 8 pixels, filled by the grid texture mapper.
#include "demo/glat.h"
#include "demo/part.h"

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
#include "show/Timeline.h"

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

// Each credit zooms in from its change on: the ramp rises from 0 towards 2500
// as d / (d + 1000) of the ticks d since the change.
float Glato_PhaseRamp(int32_t t, int* phase) {
  int32_t d = t;
  *phase = 1;
  if (t > Show::CreditSfx) {
    *phase = 3;
    d = t - Show::CreditSfx;
  } else if (t > Show::CreditGfx) {
    *phase = 2;
    d = t - Show::CreditGfx;
  }
  return float((d * 2500) / (d + 1000));
}

int32_t Glato_FadeWeight(int32_t t) {
  return t > Show::FadeFrom ? ((t - Show::FadeFrom) * 256) / Show::FadeLength : -1;
}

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

namespace {
constexpr int kGridW = 41, kGridH = 31, kPoints = kGridW * kGridH;

// What a grid point's entries depend on that never changes: its ray through
// the screen, its credit offset, and which of the distinct distances from the
// screen centre it has (the swirl's angle depends only on that distance, and
// the grid's symmetry leaves a few hundred distinct ones among 1271 points).
struct GridConsts {
  alignas(16) float rayX[kPoints + 3], rayY[kPoints + 3];
  alignas(16) float su[kPoints + 3], sv[kPoints + 3];
  int16_t rhoIndex[kPoints];
  float rho[kPoints];
  int rhoCount = 0;
  GridConsts() {
    for (int y = 0, j = 0; y <= 240; y += 8) {
      for (int x = 0; x <= 320; x += 8, ++j) {
        float dx = float(x - 160), dy = float(y - 120);
        rayX[j] = float(x - 160);
        rayY[j] = float(y - 100);
        su[j] = dx * 204.8f;
        sv[j] = dy * 327.68f;
        float r = std::sqrt(dx * dx + dy * dy);
        int k = 0;
        while (k < rhoCount && rho[k] != r) ++k;
        if (k == rhoCount) rho[rhoCount++] = r;
        rhoIndex[j] = int16_t(k);
      }
    }
    for (int j = kPoints; j < kPoints + 3; ++j) rayX[j] = rayY[j] = su[j] = sv[j] = 0;
  }
};

const GridConsts& Consts() {
  static const GridConsts c;
  return c;
}

// Four plane points at once, each operation the one Glato_PlanePoint does in
// the same order (no fused multiply-adds), so the entries are the same bits.
// False, with nothing written, when a ray of the four runs level with the
// planes: X2 then carries over from point to point and the caller goes one
// by one.
bool PlanePoints4(const Matrix M, const Vector& O, const float* rx, const float* ry, float w, AGridPoint* out) {
  const __m128 dx = _mm_load_ps(rx), dy = _mm_load_ps(ry), dz = _mm_set1_ps(256.0f);
  auto row = [&](int i) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(M[i][0]), dx), _mm_mul_ps(_mm_set1_ps(M[i][1]), dy)),
                      _mm_mul_ps(_mm_set1_ps(M[i][2]), dz));
  };
  __m128 Dx = row(0), Dy = row(1), Dz = row(2);
  const __m128 l = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(Dx, Dx), _mm_mul_ps(Dy, Dy)), _mm_mul_ps(Dz, Dz)));
  Dx = _mm_div_ps(Dx, l);
  Dy = _mm_div_ps(Dy, l);
  Dz = _mm_div_ps(Dz, l);
  if (_mm_movemask_ps(_mm_cmpeq_ps(Dy, _mm_setzero_ps())) != 0) return false;
  const __m128 Ox = _mm_set1_ps(O.x), Oy = _mm_set1_ps(O.y), Oz = _mm_set1_ps(O.z);
  const __m128 x1 = _mm_div_ps(_mm_sub_ps(_mm_set1_ps(1.0f), Oy), Dy);
  const __m128 x2 = _mm_div_ps(_mm_sub_ps(_mm_set1_ps(-1.0f), Oy), Dy);
  const __m128 X = _mm_min_ps(x2, x1);  // x2 < x1 ? x2 : x1
  const __m128 Px = _mm_add_ps(Ox, _mm_mul_ps(Dx, X)), Py = _mm_add_ps(Oy, _mm_mul_ps(Dy, X)),
               Pz = _mm_add_ps(Oz, _mm_mul_ps(Dz, X));
  alignas(16) float px[4], pz[4], cu[4], sv[4], lastX[4];
  _mm_store_ps(px, Px);
  _mm_store_ps(pz, Pz);
  for (int i = 0; i < 4; ++i) {
    cu[i] = std::cos(w + pz[i]);
    sv[i] = std::sin(w + px[i]);
  }
  const __m128 half = _mm_set1_ps(0.5f), scale = _mm_set1_ps(65536.0f);
  const __m128 u = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(cu), half), Px), half), scale);
  const __m128 v = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(sv), half), Pz), half), scale);
  const __m128 relx = _mm_sub_ps(Px, Ox), rely = _mm_sub_ps(Py, Oy), relz = _mm_sub_ps(Pz, Oz);
  __m128 r = _mm_mul_ps(
      _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(relx, relx), _mm_mul_ps(rely, rely)), _mm_mul_ps(relz, relz))),
      _mm_set1_ps(32.0f));
  const __m128 c1 = _mm_set1_ps(1.0f), c255 = _mm_set1_ps(255.0f);
  r = _mm_min_ps(c255, r);  // r > 255 ? 255 : r
  r = _mm_sub_ps(c255, r);
  r = _mm_max_ps(c1, r);  // r < 1 ? 1 : r
  __m128 gr = _mm_sub_ps(_mm_mul_ps(r, _mm_set1_ps(0.8f)), _mm_set1_ps(float(Frames / 10)));
  __m128 bl = _mm_sub_ps(_mm_mul_ps(r, _mm_set1_ps(0.7f)), _mm_set1_ps(float(Frames / 20)));
  gr = _mm_max_ps(c1, _mm_min_ps(c255, gr));  // below 1 to 1, above 255 to 255, NaN kept
  bl = _mm_max_ps(c1, _mm_min_ps(c255, bl));
  const __m128 k254 = _mm_set1_ps(254.0f);
  alignas(16) int32_t U[4], V[4], R[4], G[4], B[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(U), _mm_cvttps_epi32(u));
  _mm_store_si128(reinterpret_cast<__m128i*>(V), _mm_cvttps_epi32(v));
  _mm_store_si128(reinterpret_cast<__m128i*>(R), _mm_cvttps_epi32(_mm_mul_ps(r, k254)));
  _mm_store_si128(reinterpret_cast<__m128i*>(G), _mm_cvttps_epi32(_mm_mul_ps(gr, k254)));
  _mm_store_si128(reinterpret_cast<__m128i*>(B), _mm_cvttps_epi32(_mm_mul_ps(bl, k254)));
  for (int i = 0; i < 4; ++i) out[i] = AGridPoint{U[i], V[i], R[i], G[i], B[i]};
  _mm_store_ps(lastX, x1);
  X1 = lastX[3];
  _mm_store_ps(lastX, x2);
  X2 = lastX[3];
  return true;
}

// Four credit entries of one layer, as CreditPointSC makes them. Mirrored:
// the swirl by minus the angle, with the sine's sign taken into the sums
// (tv C - tu S, tu C + tv S) the way the compiler folds CreditPointSC(-S):
// the show rounds upward, where the two spellings differ in the last bit.
inline void CreditPoints4(AGridPoint* out, __m128 u, __m128 v, float S1, float C1, float scale, const float* S,
                          const float* C, bool mirrored) {
  const __m128 s1 = _mm_set1_ps(S1), c1 = _mm_set1_ps(C1), k = _mm_set1_ps(scale), mid = _mm_set1_ps(32767);
  __m128 tu = _mm_add_ps(_mm_mul_ps(u, s1), _mm_mul_ps(v, c1)), tv = _mm_sub_ps(_mm_mul_ps(u, c1), _mm_mul_ps(v, s1));
  tu = _mm_mul_ps(tu, k);
  tv = _mm_mul_ps(tv, k);
  const __m128 sn = _mm_load_ps(S), cs = _mm_load_ps(C);
  const __m128 fu = mirrored ? _mm_add_ps(_mm_sub_ps(_mm_mul_ps(tv, cs), _mm_mul_ps(tu, sn)), mid)
                             : _mm_add_ps(_mm_add_ps(_mm_mul_ps(tu, sn), _mm_mul_ps(tv, cs)), mid);
  const __m128 fv = mirrored ? _mm_add_ps(_mm_add_ps(_mm_mul_ps(tu, cs), _mm_mul_ps(tv, sn)), mid)
                             : _mm_add_ps(_mm_sub_ps(_mm_mul_ps(tu, cs), _mm_mul_ps(tv, sn)), mid);
  alignas(16) int32_t U[4], V[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(U), _mm_cvttps_epi32(fu));
  _mm_store_si128(reinterpret_cast<__m128i*>(V), _mm_cvttps_epi32(fv));
  for (int i = 0; i < 4; ++i) {
    out[i].U = U[i] < 0 ? 0 : (U[i] > 65535 ? 65535 : U[i]);
    out[i].V = V[i] < 0 ? 0 : (V[i] > 65535 ? 65535 : V[i]);
    out[i].R = out[i].G = out[i].B = 0;
  }
}
}  // namespace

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
  const GridConsts& K = Consts();

  // The plane layer, four points at a time in grid order (X2 carries over).
  int j = 0;
  for (; j + 4 <= kPoints; j += 4) {
    if (PlanePoints4(M, O, &K.rayX[j], &K.rayY[j], w, &g->G0[j])) continue;
    for (int i = j; i < j + 4; ++i) {
      g->G0[i] = Glato_PlanePoint(M, &O, int(K.rayX[i]) + 160, int(K.rayY[i]) + 100, w, &X1, &X2);
    }
  }
  for (; j < kPoints; ++j) g->G0[j] = Glato_PlanePoint(M, &O, int(K.rayX[j]) + 160, int(K.rayY[j]) + 100, w, &X1, &X2);

  // The credit layers swirl about the screen centre by an angle that depends
  // on the point's distance from it: one sine and cosine per distance. Sfx
  // turns the other way, by the same sine negated.
  float Sc[kPoints], Cc[kPoints], Sg[kPoints], Cg[kPoints];
  for (int k = 0; k < K.rhoCount; ++k) {
    float rho = K.rho[k];
    float phiCode = rho / 200 + s / 100, phiGfx = rho / 120 - s / 100;
    sincosf(phiCode, &Sc[k], &Cc[k]);  // the same values as sinf and cosf, in one pass
    sincosf(phiGfx, &Sg[k], &Cg[k]);
  }
  const float kCode = -5 * Code_RS, kGfx = 20 * Gfx_RS;
  for (j = 0; j < kPoints; j += 4) {
    const int n = kPoints - j < 4 ? kPoints - j : 4;
    alignas(16) float sc[4] = {}, cc[4] = {}, sg[4] = {}, cg[4] = {};
    for (int i = 0; i < n; ++i) {
      int k = K.rhoIndex[j + i];
      sc[i] = Sc[k], cc[i] = Cc[k], sg[i] = Sg[k], cg[i] = Cg[k];
    }
    const __m128 su = _mm_load_ps(&K.su[j]), sv = _mm_load_ps(&K.sv[j]);
    const __m128 codeU = _mm_mul_ps(su, _mm_set1_ps(kCode)), codeV = _mm_mul_ps(sv, _mm_set1_ps(kCode));
    const __m128 gfxU = _mm_mul_ps(su, _mm_set1_ps(kGfx)), gfxV = _mm_mul_ps(sv, _mm_set1_ps(kGfx));
    AGridPoint tmp[3][4];
    AGridPoint* d1 = n == 4 ? &g->G1[j] : tmp[0];
    AGridPoint* d2 = n == 4 ? &g->G2[j] : tmp[1];
    AGridPoint* d3 = n == 4 ? &g->G3[j] : tmp[2];
    CreditPoints4(d1, codeU, codeV, CSinR1, CCosR1, 1, sc, cc, false);
    CreditPoints4(d2, gfxU, gfxV, GSinR1, GCosR1, 10, sg, cg, false);
    CreditPoints4(d3, codeU, codeV, CSinR1, CCosR1, 1, sc, cc, true);
    if (n < 4) {
      for (int i = 0; i < n; ++i) g->G1[j + i] = tmp[0][i], g->G2[j + i] = tmp[1][i], g->G3[j + i] = tmp[2][i];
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

namespace {
GlatoState Intro;
Vector Origin;
const int32_t IntroLength = Show::IntroEnd;

void Intro_Setup() {
  Intro = GlatoState{};
  Glato_Load(&Intro);
  Play_Module();  // the song starts: Timer = 0
  Origin = CameraPos;
}

bool Intro_Frame(int32_t t) {
  Glato_Frame(&Intro, t, &Origin);
  return true;
}

void Intro_End() { Glato_Free(&Intro); }
}  // namespace

// The intro keeps the clock as it is: the song's time runs on into the logo.
void Run_Glato() { Run_Part(Part{Intro_Setup, Intro_Frame, Intro_End, &IntroLength, false, true}); }
