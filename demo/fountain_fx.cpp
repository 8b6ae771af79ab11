// fountain_fx.cpp -- the fountain's lightning and vortex. A bolt is a jagged
// random walk from high above a pylon down to the ground, drawn for one frame
// as 2D lines straight into the page after the scene (its own segment
// clipper, two line rasterizers with a sideways glow), while the ambient
// light flashes and decays. The vortex is a flat square above the fountain
// whose disc-shaped texture is re-warped through a 33 x 33 grid every frame.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "demo/fountain.h"
#include "engine/CAMERAS/CAMERAS.h"
#include "engine/Frustrum/Frustrum.h"
#include "engine/ISR/ISR.h"
#include "engine/ImgCode/ImgCode.h"
#include "engine/ImgGenr/ImgGenr.h"
#include "engine/Render/Render.h"
#include "engine/VESA/VESA.h"
#include "platform/dos.h"

int LightningFlag = 0;
Vector Rsv_LSrc, Rsv_LTarg;
int Rsv_LPow = 0, Rsv_LState = 0;

Texture VorTexture;
uint32_t VorBuf[65536];
Material VortexMat;
_Object_ VortexObj;
_TriMesh_ VortexTri;
const Vector Vortex_Center = {-0.053f, 343.381f, 0.251f};

namespace {
inline float R() { return float(dos_rand()); }

// ---------------------------------------------------------------- schedule

// One strike per pylon, harder each time.
constexpr int StrikePower[Show::Strikes] = {45, 50, 55, 60, 65, 70};

void Strike(const Vector& P, int power) {
  Vector src;
  src.x = P.x + (R() - 16384) / 16384 * 75;
  src.y = P.y + 1000;
  src.z = P.z + (R() - 16384) / 16384 * 75;
  Vector targ{P.x, 0, P.z};
  Reserve_Lightning_Bolt(&src, &targ, power);
  Ambient_Factor = 255.0f;
}
}  // namespace

void Reserve_Lightning_Bolt(const Vector* src, const Vector* targ, int power) {
  if (src) Rsv_LSrc = *src;
  if (targ) Rsv_LTarg = *targ;
  Rsv_LPow = power;
  Rsv_LState = 1;
}

void Handle_Lightning(int32_t T) {
  // The flash fades back to the night's ambient level.
  if (Ambient_Factor > 32.0f) Ambient_Factor = (Ambient_Factor - 32) * std::exp(-dTime * 0.02f) + 32;
  if (LightningFlag >= 0 && LightningFlag < Show::Strikes) {
    if (T > Show::StrikeAt[LightningFlag]) {
      Strike(Pylon[LightningFlag], StrikePower[LightningFlag]);
      ++LightningFlag;
    }
  } else if (LightningFlag == Show::Strikes) {
    // The held chord: a flash every frame without a bolt.
    if (T > Show::HeldLightFrom) {
      Reserve_Lightning_Bolt(nullptr, nullptr, -1);
      Ambient_Factor = 63.0f;
      if (T > Show::HeldLightUntil) LightningFlag = Show::Strikes + 1;  // done
    }
  }
}

// ---------------------------------------------------------------- bolts

void Lightning_Bolt(Vector src, Vector targ, int power) {
  Vector cur = src;
  float L;
  do {
    Vector d{targ.x - cur.x, targ.y - cur.y, targ.z - cur.z};
    Vector_Norm(&d);
    d.x += (R() - 16384) * 0.5f / 16384;
    d.y += (R() - 16384) * 0.5f / 16384;
    d.z += (R() - 16384) * 0.5f / 16384;
    Vector_Norm(&d);
    float step = 30 + 30 * R() / 32768;
    Vector n{cur.x + d.x * step, cur.y + d.y * step, cur.z + d.z * step};
    Lightning_Bolt_Frag(&cur, &n, power >> 4);
    cur = n;
    Vector rest{targ.x - cur.x, targ.y - cur.y, targ.z - cur.z};
    L = Vector_Length(&rest);
    // Side branches fork straight down at half the power, more readily
    // close to the target.
    if (L > 60 && L < 400 && R() < float(power * 320) - L * 15) {
      Lightning_Bolt(cur, Vector{cur.x, 0, cur.z}, power >> 1);
    }
    // A walk that went bad (a zero direction gives not-a-number) ends here.
  } while (L > 60);
}

void Fnt_SegmentEnd(Vertex* v, const Vector* cam, float power) {
  std::memset(v, 0, sizeof *v);
  // The projected position before the divide, so the near cut can
  // interpolate it linearly.
  v->TPos = Vector{float(CntrX) * cam->z + FOVX * cam->x, float(CntrY) * cam->z - FOVY * cam->y, cam->z};
  if (cam->z != 0) {
    v->RZ = 1.0f / cam->z;
    v->SX = v->TPos.x * v->RZ;
    v->SY = v->TPos.y * v->RZ;
  }
  v->LR = power;
}

void Lightning_Bolt_Frag(const Vector* a, const Vector* b, int power) {
  if (power < 1) power = 1;
  Vertex ends[2];
  const Vector* pts[2] = {a, b};
  for (int i = 0; i < 2; ++i) {
    Vector d{pts[i]->x - View->Pos.x, pts[i]->y - View->Pos.y, pts[i]->z - View->Pos.z};
    const Matrix& M = View->Rot;
    Vector c{M[0][0] * d.x + M[0][1] * d.y + M[0][2] * d.z, M[1][0] * d.x + M[1][1] * d.y + M[1][2] * d.z,
             M[2][0] * d.x + M[2][1] * d.y + M[2][2] * d.z};
    Fnt_SegmentEnd(&ends[i], &c, float(power));
  }
  Bivex_Frustrum_Perspective(&ends[0], &ends[1], power > 1 ? Lightning_Line : Spark_Line);
}

// ---------------------------------------------------------------- clipper

namespace {
// A cut outside the segment (or not a number) means the coordinates were
// not finite: the program stops with the stage's message.
inline bool AbnormalRate(float t) { return !(t >= -0.01f && t <= 1.01f); }

[[noreturn]] void Abnormal2(const char* fmt, const Vertex* a, const Vertex* b, float t) {
  std::printf(fmt, double(a->TPos.x), double(a->TPos.z), double(a->TPos.y), double(b->TPos.x), double(b->TPos.z),
              double(b->TPos.y), 0.0, 0.0, double(t));
  dos_exit(1);
}

[[noreturn]] void Abnormal4(const char* fmt, const Vertex* a, const Vertex* b, float t) {
  std::printf(fmt, double(a->TPos.x), double(a->TPos.z), double(a->TPos.y), double(a->SX), double(a->SY),
              double(b->TPos.x), double(b->TPos.z), double(b->TPos.y), double(b->SX), double(b->SY), 0.0, 0.0,
              double(t));
  dos_exit(1);
}

constexpr const char* MsgLeft = "UFC1:Abnormal Interpolation rate (A=(%f,%f,%f),B=(%f,%f,%f),Y1=%f,Y2=%f,L=%f)";
constexpr const char* MsgRight = "UFC2:Abnormal Interpolation rate (A=(%f,%f,%f),B=(%f,%f,%f),Y1=%f,Y2=%f,R=%f)";
constexpr const char* MsgTop =
    "UFC3:Abnormal Interpolation rate (A=(%f,%f,%f)|(%f,%f),B=(%f,%f,%f)|(%f,%f),Y1=%f,Y2=%f,L=%f)";
constexpr const char* MsgBottom =
    "UFC4:Abnormal Interpolation rate (A=(%f,%f,%f)|(%f,%f),B=(%f,%f,%f)|(%f,%f),Y1=%f,Y2=%f,R=%f)";
}  // namespace

void Bivex_Frustrum_Perspective(Vertex* a, Vertex* b, LineRoutine line) {
  if (a->TPos.z > b->TPos.z) std::swap(a, b);
  if (b->TPos.z < 1) return;  // wholly behind the near plane
  if (a->TPos.z >= 1) {
    UFP1(a, b, line);
    return;
  }
  // At z = 1 the projected position is the interpolated one itself.
  const float t = (a->TPos.z - 1) / (a->TPos.z - b->TPos.z);
  Vertex c = *a;
  c.TPos = Vector{a->TPos.x + t * (b->TPos.x - a->TPos.x), a->TPos.y + t * (b->TPos.y - a->TPos.y), 1.0f};
  c.RZ = 1.0f;
  c.SX = c.TPos.x;
  c.SY = c.TPos.y;
  c.LR = a->LR + t * (b->LR - a->LR);
  UFP1(&c, b, line);
}

void UFP1(Vertex* a, Vertex* b, LineRoutine line) {
  if (a->SX > b->SX) std::swap(a, b);
  if (b->SX < 0) return;
  if (a->SX < 0) {
    const float t = a->SX / (a->SX - b->SX);
    if (AbnormalRate(t)) Abnormal2(MsgLeft, a, b, t);
    Vertex c = *a;
    c.SX = 0;
    c.SY = a->SY * (1 - t) + b->SY * t;
    c.LR = a->LR * (1 - t) + b->LR * t;
    UFP2(&c, b, line);
    return;
  }
  UFP2(a, b, line);
}

void UFP2(Vertex* a, Vertex* b, LineRoutine line) {
  if (a->SX > b->SX) std::swap(a, b);
  const float edge = float(XRes_1);
  if (a->SX > edge) return;
  if (b->SX > edge) {
    const float t = (b->SX - edge) / (b->SX - a->SX);
    if (AbnormalRate(t)) Abnormal2(MsgRight, a, b, t);
    Vertex c = *b;
    c.SX = edge;
    c.SY = a->SY * t + b->SY * (1 - t);
    c.LR = a->LR * t + b->LR * (1 - t);
    UFP3(a, &c, line);
    return;
  }
  UFP3(a, b, line);
}

void UFP3(Vertex* a, Vertex* b, LineRoutine line) {
  if (a->SY > b->SY) std::swap(a, b);
  if (b->SY < 0) return;
  if (a->SY < 0) {
    const float t = a->SY / (a->SY - b->SY);
    if (AbnormalRate(t)) Abnormal4(MsgTop, a, b, t);
    Vertex c = *a;
    c.SY = 0;
    c.SX = a->SX * (1 - t) + b->SX * t;
    c.LR = a->LR * (1 - t) + b->LR * t;
    UFP4(&c, b, line);
    return;
  }
  UFP4(a, b, line);
}

void UFP4(Vertex* a, Vertex* b, LineRoutine line) {
  if (a->SY > b->SY) std::swap(a, b);
  const float edge = float(YRes_1);
  if (a->SY > edge) return;
  if (b->SY > edge) {
    const float t = (b->SY - edge) / (b->SY - a->SY);
    if (AbnormalRate(t)) Abnormal4(MsgBottom, a, b, t);
    Vertex c = *b;
    c.SY = edge;
    c.SX = a->SX * t + b->SX * (1 - t);
    c.LR = a->LR * t + b->LR * (1 - t);
    line(a, &c);
    return;
  }
  line(a, b);
}

// ---------------------------------------------------------------- lines

namespace {
// An end rounds onto the page; a not-a-number end (which passes every clip
// comparison untouched) does not.
inline bool OnPage(const Vertex* v) {
  return v->SX + 0.5f >= 0 && v->SX + 0.5f < float(XRes) && v->SY + 0.5f >= 0 && v->SY + 0.5f < float(YRes);
}

inline uint8_t* Pixel(int32_t x, int32_t y) { return VPage + (size_t(y) * size_t(XRes) + size_t(x)) * 4; }

inline void White(int32_t x, int32_t y) {
  const uint32_t w = 0x00FFFFFF;
  std::memcpy(Pixel(x, y), &w, 4);
}

// The glow beside a line on the page border would fall off the page: those
// pixels are skipped, the line itself is drawn to the border.
inline void Add(int32_t x, int32_t y, int32_t b, int32_t g, int32_t r) {
  if (x < 0 || y < 0 || x >= XRes || y >= YRes) return;
  uint8_t* p = Pixel(x, y);
  const int32_t v[3] = {p[0] + b, p[1] + g, p[2] + r};
  for (int k = 0; k < 3; ++k) p[k] = uint8_t(v[k] > 255 ? 255 : v[k]);
}

// Midpoint stepping from a to b; at every pixel after the first, plot(x, y,
// mostlyHorizontal, f, g) with f the distance weight towards the row or
// column not taken (0 ... 127) and g = 128 - f.
template <typename Plot>
void Walk(const Vertex* a, const Vertex* b, Plot plot) {
  if (!OnPage(a) || !OnPage(b)) return;
  int32_t x = int32_t(a->SX + 0.5f), y = int32_t(a->SY + 0.5f);
  const int32_t x1 = int32_t(b->SX + 0.5f), y1 = int32_t(b->SY + 0.5f);
  const int32_t W = std::abs(x1 - x), D = std::abs(y1 - y);
  const int32_t sx = x1 >= x ? 1 : -1, sy = y1 >= y ? 1 : -1;
  White(x, y);
  if (W > D) {
    int32_t err = 2 * D - W;
    for (int32_t i = 0; i < W; ++i) {
      if (err >= 0) {
        y += sy;
        err += 2 * (D - W);
      } else {
        err += 2 * D;
      }
      x += sx;
      const int32_t f = ((err - 2 * (D - W)) * 128) / (2 * W);
      plot(x, y, true, f, 128 - f);
    }
  } else {
    // Also the exact diagonal (W = D).
    int32_t err = 2 * W - D;
    for (int32_t i = 0; i < D; ++i) {
      if (err >= 0) {
        x += sx;
        err += 2 * (W - D);
      } else {
        err += 2 * W;
      }
      y += sy;
      const int32_t f = ((err - 2 * (W - D)) * 128) / (2 * D);
      plot(x, y, false, f, 128 - f);
    }
  }
}
}  // namespace

void Lightning_Line(Vertex* a, Vertex* b) {
  Walk(a, b, [](int32_t x, int32_t y, bool horizontal, int32_t f, int32_t g) {
    if (!horizontal) {
      Add(x - 2, y, f >> 5, f >> 4, f >> 1);
      Add(x - 1, y, f >> 3, f >> 2, f >> 1);
      Add(x + 1, y, g >> 3, g >> 2, g >> 1);
      Add(x + 2, y, g >> 5, g >> 4, g >> 3);
    }
    White(x, y);
  });
}

void Spark_Line(Vertex* a, Vertex* b) {
  Walk(a, b, [](int32_t x, int32_t y, bool horizontal, int32_t f, int32_t g) {
    if (horizontal) {
      Add(x, y - 1, f >> 5, f >> 4, f >> 3);
      Add(x, y, 128, 128, 128);
      Add(x, y + 1, g >> 5, g >> 4, g >> 3);
    } else {
      Add(x - 1, y, f >> 5, f >> 4, f >> 3);
      Add(x, y, 24, 48, 96);
      Add(x + 1, y, g >> 5, g >> 4, g >> 3);
    }
  });
}

// ---------------------------------------------------------------- vortex

void Load_Vortex() {
  VorTexture.FileName = strdup("Textures//Vortex.JPG");
  Identify_Texture(&VorTexture);
  if (VorTexture.BPP == 0) {
    std::printf("Error Loading texture!\n");
    dos_exit(1);
  }
  Load_Texture(&VorTexture);
  // A file that identifies but does not decode leaves no texels to copy.
  if (!VorTexture.Data) {
    std::printf("Error Loading texture!\n");
    dos_exit(1);
  }
  BPPConvert_Texture(&VorTexture, 32);
  VortexMat.Txtr = &VorTexture;
  VortexMat.Flags = 0;
  VortexMat.Scene = FntSc;
  VortexMat.Next = nullptr;
  Material** end = &MatLib;
  while (*end) end = &(*end)->Next;
  *end = &VortexMat;
  std::memcpy(VorBuf, VorTexture.Data, sizeof VorBuf);
}

void Add_Vortex_ToScene() {
  Load_Vortex();
  _Object_* last = nullptr;
  for (_Object_* o = FntSc->Objects; o; o = o->Next) last = o;
  VortexObj = _Object_{};
  VortexObj.Data = &VortexTri;
  VortexObj.Type = Obj_TypeMesh;
  VortexObj.Index = last ? last->Index + 1 : 0;
  VortexObj.Pos = &VortexTri.Pos;
  VortexObj.Rot = &VortexTri.Rot;
  VortexObj.ParentIndex = -1;
  VortexObj.Prev = last;
  if (last) {
    last->Next = &VortexObj;
  } else {
    FntSc->Objects = &VortexObj;
  }

  // A 300 x 300 square in its own xz plane, carrying the whole texture.
  VortexTri = _TriMesh_{};
  VortexTri.VNum = 4;
  VortexTri.FNum = 2;
  VortexTri.Verts = static_cast<Vertex*>(std::calloc(4, sizeof(Vertex)));
  VortexTri.Faces = static_cast<Face*>(std::calloc(2, sizeof(Face)));
  const float corner[4][2] = {{-150, -150}, {-150, 150}, {150, 150}, {150, -150}};
  for (int i = 0; i < 4; ++i) VortexTri.Verts[i].Pos = Vector{corner[i][0], 0, corner[i][1]};
  const int corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
  const float uv[2][6] = {{0, 0, 255, 0, 255, 255}, {0, 0, 255, 255, 0, 255}};
  for (int f = 0; f < 2; ++f) {
    Face& F = VortexTri.Faces[f];
    F.A = &VortexTri.Verts[corners[f][0]];
    F.B = &VortexTri.Verts[corners[f][1]];
    F.C = &VortexTri.Verts[corners[f][2]];
    F.U1 = uv[f][0];
    F.V1 = uv[f][1];
    F.U2 = uv[f][2];
    F.V2 = uv[f][3];
    F.U3 = uv[f][4];
    F.V3 = uv[f][5];
    F.Mat = &VortexMat;
  }
  for (KeyTrack* t : {&VortexTri.PosTrack, &VortexTri.ScaleTrack, &VortexTri.RotTrack}) {
    t->NumKeys = 1;
    t->Keys = static_cast<SplineKey*>(std::calloc(1, sizeof(SplineKey)));
  }
  VortexTri.PosTrack.Keys[0].Val = Quaternion{0, Vortex_Center.x, Vortex_Center.y, Vortex_Center.z};
  VortexTri.ScaleTrack.Keys[0].Val = Quaternion{0, 1, 1, 1};
  VortexTri.RotTrack.Keys[0].Val = Quaternion{1, 0, 0, 0};
  VortexTri.AnimFlags = 0;  // a quaternion rotation track
  Matrix_Identity(VortexTri.Rot);
  VortexTri.Scale = Vector{1, 1, 1};
  VortexTri.BSphere_Center = Vector{0, 0, 0};
  VortexTri.BSphere_Rad2 = 10000.0f;
  _TriMesh_* lastMesh = nullptr;
  for (_TriMesh_* m = FntSc->TriMeshes; m; m = m->Next) lastMesh = m;
  VortexTri.Prev = lastMesh;
  if (lastMesh) {
    lastMesh->Next = &VortexTri;
  } else {
    FntSc->TriMeshes = &VortexTri;
  }
}

void Vortex_Distort(int32_t t) {
  if (!VorTexture.Data) return;
  const float a0 = -float(t) * 0.01f;
  AGridPoint* grid = static_cast<AGridPoint*>(std::calloc(33 * 33, sizeof(AGridPoint)));
  // The distance term of every grid point does not change from frame to frame.
  struct Point {
    float rho, c5;
  };
  static const auto Swirl = [] {
    std::array<Point, 33 * 33> p{};
    for (int y = 0, i = 0; y <= 256; y += 8) {
      for (int x = 0; x <= 256; x += 8, ++i) {
        const float dx = float(2 * x - 256), dy = float(2 * y - 256);
        // The swirl's angle grows with the distance from the centre up to
        // 0.85 and is constant beyond, so the corners turn rigidly.
        float rho = std::sqrt(dx * dx + dy * dy) / 180.736f;
        if (rho > 0.85f) rho = 0.85f;
        p[size_t(i)] = Point{rho, std::cos(5 * rho)};
      }
    }
    return p;
  }();
  for (int y = 0, i = 0; y <= 256; y += 8) {
    for (int x = 0; x <= 256; x += 8, ++i) {
      const float a = Swirl[size_t(i)].c5 + a0 - Swirl[size_t(i)].rho;
      const float X = float(512 * x), Y = float(512 * y);
      float s, c;
      sincosf(a, &s, &c);
      grid[i].U = int32_t((Y - 32767) * s + (X - 32767) * c + 32767);
      grid[i].V = int32_t((Y - 32767) * c - (X - 32767) * s + 32767);
    }
  }
  // Warped straight from the untouched copy into the texture: the same
  // texels as restoring the copy first and warping through a spare buffer.
  Image src{256, 256, reinterpret_cast<uint8_t*>(VorBuf), 0};
  Grid_Texture_Mapper(grid, &src, VorTexture.Data);
  // Only the inscribed disc stays: clear each row outside its chord.
  uint32_t* texel = reinterpret_cast<uint32_t*>(VorTexture.Data);
  static const auto Half = [] {
    std::array<int, 256> h{};  // texels x with (x - 128)^2 <= 16384 - (y - 128)^2 are kept
    for (int y = 0; y < 256; ++y) {
      while ((h[size_t(y)] + 1) * (h[size_t(y)] + 1) <= 16384 - (y - 128) * (y - 128)) ++h[size_t(y)];
    }
    return h;
  }();
  for (int y = 0; y < 256; ++y) {
    const int x0 = 128 - Half[size_t(y)], x1 = 128 + Half[size_t(y)];  // kept: x0 ... x1
    std::memset(texel + y * 256, 0, size_t(x0) * 4);
    if (x1 < 255) std::memset(texel + y * 256 + x1 + 1, 0, size_t(255 - x1) * 4);
  }
  std::free(grid);
}
