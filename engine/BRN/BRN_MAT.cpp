// BRN_MAT.cpp -- materials of a scene file: registration in the material
// list with shared textures, and texture coordinates by the material's
// projection (planar, cylindrical, spherical, cubic).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "engine/BRN/BRN.h"
#include "engine/ImgCode/ImgCode.h"

namespace {
constexpr float kHalfPi = 1.57079632679f;  // used as written: a little under pi/2
constexpr float kPi = 3.14159265358f;
constexpr double kInv2Pi = 0.15915494309239145;
constexpr double kInvPi = 0.3183098861847829;

// The textures the scene being converted already has, by file name: a scene
// with thousands of textured materials must not walk the material list for
// each of them.
std::unordered_map<std::string, Texture*> g_sceneTextures;
}  // namespace

void Materials_BeginScene() {
  g_sceneTextures.clear();
  for (Material* e = MatLib; e; e = e->Next) {
    if (e->Scene == SceneGroup && e->Txtr && e->Txtr->FileName) g_sceneTextures.emplace(e->Txtr->FileName, e->Txtr);
  }
}

float xyztoh(float x, float, float z) {
  if (x == 0 && z == 0) return 0;
  if (z == 0) return x < 0 ? kHalfPi : -kHalfPi;
  if (z > 0) return -std::atan(x / z);
  return kPi - std::atan(x / z);
}

void xyztohp(float x, float y, float z, float* h, float* p) {
  auto vertical = [](float yy) { return yy == 0 ? 0.0f : (yy < 0 ? -kHalfPi : kHalfPi); };
  if (x == 0 && z == 0) {
    *h = 0;
    *p = vertical(y);
    return;
  }
  *h = xyztoh(x, y, z);
  float r = std::sqrt(x * x + z * z);
  *p = r == 0 ? vertical(y) : std::atan(y / r);
}

void AddMaterial(const BrnMat* fm, Scene* sc) {
  if (!fm) return;  // an object without materials adds nothing
  Material* m = static_cast<Material*>(std::calloc(1, sizeof(Material)));
  if (CurMat) {
    CurMat->Next = m;
  } else {
    Material** at = &MatLib;
    while (*at) at = &(*at)->Next;
    *at = m;
  }
  CurMat = m;
  m->Scene = SceneGroup;
  m->Name = fm->Name;
  m->R = fm->R;
  m->G = fm->G;
  m->B = fm->B;
  m->ShadeFlags = fm->ShadeFlags;
  m->Unused1 = fm->Unused1;
  m->SurfaceA = fm->SurfaceA * 0.01f;
  m->SurfaceB = fm->SurfaceB * 0.01f;
  m->Unused2 = fm->Unused2;
  m->Transparency = fm->Transparency;
  m->Unused3 = fm->Unused3;
  m->Unused4 = fm->Unused4;
  if (fm->ShadeFlags & 4) m->Flags |= Mat_Gouraud;
  if (fm->ShadeFlags & 0x100) m->Flags |= Mat_TwoSided;
  if (fm->Transparency > 0) m->Flags |= Mat_Transparent;

  if (fm->TextureName && fm->TextureName[0]) {
    // Names come from the file: the DOS file layer keeps them inside the
    // data directory, whatever they say.
    std::string path = std::string("Textures//") + fm->TextureName;
    auto known = g_sceneTextures.find(path);
    if (known != g_sceneTextures.end()) {
      m->Txtr = known->second;  // one texture per file and scene
    } else {
      Texture* t = static_cast<Texture*>(std::calloc(1, sizeof(Texture)));
      t->FileName = strdup(path.c_str());
      Identify_Texture(t);
      if (t->BPP) {
        m->Txtr = t;
        g_sceneTextures.emplace(path, t);
      } else {
        std::free(t->FileName);
        std::free(t);
      }
    }
  }
  if (fm->TexFlags & 8) {
    std::printf("WARNING! World coordinates are currently unsupported!\n (%s)", fm->Name ? fm->Name : "");
  }
}

void Get_UV(const Face* f, Vertex* v, const BrnMat* m) {
  const char* proj = m->Projection ? m->Projection : "";
  const float dx = v->Pos.x - m->TexCentre[0], dy = v->Pos.y - m->TexCentre[1], dz = v->Pos.z - m->TexCentre[2];
  const float* s = m->TexSize;
  const int axis = (m->TexFlags & 1) ? 0 : ((m->TexFlags & 2) ? 1 : 2);
  float u, w;
  if (std::strcmp(proj, "Planar Image Map") == 0) {
    u = (m->TexFlags & 1) ? dz / s[2] + 0.5f : dx / s[0] + 0.5f;
    w = (m->TexFlags & 2) ? -dz / s[2] + 0.5f : -dy / s[1] + 0.5f;
  } else if (std::strcmp(proj, "Cylindrical Image Map") == 0) {
    float h = axis == 0 ? xyztoh(dz, dx, -dy) : (axis == 1 ? xyztoh(-dx, dy, dz) : xyztoh(-dx, dz, -dy));
    u = float(1 - h * kInv2Pi);
    w = axis == 0 ? -dx / s[0] + 0.5f : (axis == 1 ? -dy / s[1] + 0.5f : -dz / s[2] + 0.5f);
  } else if (std::strcmp(proj, "Spherical Image Map") == 0) {
    float h, p;
    if (axis == 0) {
      xyztohp(dz, dx, -dy, &h, &p);
    } else if (axis == 1) {
      xyztohp(-dx, dy, dz, &h, &p);
    } else {
      xyztohp(-dx, dz, -dy, &h, &p);
    }
    u = float(1 - h * kInv2Pi);
    w = float(0.5 - p * kInvPi);
  } else if (std::strcmp(proj, "Cubic Image Map") == 0) {
    Vector ab{f->B->Pos.x - f->A->Pos.x, f->B->Pos.y - f->A->Pos.y, f->B->Pos.z - f->A->Pos.z};
    Vector ac{f->C->Pos.x - f->A->Pos.x, f->C->Pos.y - f->A->Pos.y, f->C->Pos.z - f->A->Pos.z};
    Vector n;
    Cross_Product(&ab, &ac, &n);
    float nx = std::fabs(n.x), ny = std::fabs(n.y), nz = std::fabs(n.z);
    if (nx > ny && nx > nz) {
      u = dz / s[2], w = -dy / s[1];
    } else if (ny > nx && ny > nz) {
      u = dx / s[0], w = -dz / s[2];
    } else {
      u = dx / s[0], w = -dy / s[1];
    }
    u += 0.5f;
    w += 0.5f;
  } else {
    return;  // no projection: the vertex keeps what it had
  }
  v->U = u * 256.0f;
  v->V = w * 256.0f;
}

void Get_Mapping(Face* f, const BrnMat* m) {
  Get_UV(f, f->A, m);
  Get_UV(f, f->B, m);
  Get_UV(f, f->C, m);
  f->U1 = f->A->U, f->V1 = f->A->V;
  f->U2 = f->B->U, f->V2 = f->B->V;
  f->U3 = f->C->U, f->V3 = f->C->V;
}
