// Transform.cpp -- per frame: bounding-sphere culling, projection of every
// vertex of the surviving meshes, clip outcodes, face selection, and the
// draw list (mesh faces, then flares, then particles) with its depth keys.
//
// A mesh's projection is folded into one 3x4 matrix: (X, Y, Z) = P * p + t
// gives the camera depth Z and the screen position X/Z, Y/Z at once.
#include <cmath>
#include <cstdlib>

#include "engine/CAMERAS/CAMERAS.h"
#include "engine/Frustrum/Frustrum.h"
#include "engine/Render/Render.h"
#include "engine/VESA/VESA.h"

namespace {
constexpr uint8_t Sphere_Front = 0x08;   // wholly in front of the camera plane
constexpr uint8_t Sphere_Inside = 0x10;  // ...and inside the four side planes
constexpr uint32_t Outcodes = 0x3F;

inline void Project(const float P[3][4], const Vector* p, Vector* out) {
  out->x = P[0][0] * p->x + P[0][1] * p->y + P[0][2] * p->z + P[0][3];
  out->y = P[1][0] * p->x + P[1][1] * p->y + P[1][2] * p->z + P[1][3];
  out->z = P[2][0] * p->x + P[2][1] * p->y + P[2][2] * p->z + P[2][3];
}

inline void MatrixXVector(const Matrix m, const Vector* v, Vector* out) {
  out->x = m[0][0] * v->x + m[0][1] * v->y + m[0][2] * v->z;
  out->y = m[1][0] * v->x + m[1][1] * v->y + m[1][2] * v->z;
  out->z = m[2][0] * v->x + m[2][1] * v->y + m[2][2] * v->z;
}

// Sphere tests against the camera plane, the far plane and the four sides.
// Returns false when the mesh is culled; otherwise sets its class bits.
bool Classify(_TriMesh_* m, const Vector& S, float r2, float farZ) {
  m->Flags &= uint8_t(~(Obj_Culled | Sphere_Front | Sphere_Inside));
  if (S.z * S.z > r2) {
    if (S.z < 0) return false;
    m->Flags |= Sphere_Front;
  }
  float d = S.z - farZ;
  if (d * d > r2 && d > 0) return false;
  float ax = FOVX * std::abs(S.x);
  float q = ax - CntrEX * S.z;
  if (q * q > (CntrEX * CntrEX + FOVX * FOVX) * r2) {
    if (ax > CntrEX * S.z) return false;
    if (m->Flags & Sphere_Front) m->Flags |= Sphere_Inside;
  }
  float ay = FOVY * std::abs(S.y);
  q = ay - CntrEY * S.z;
  if (q * q <= (CntrEY * CntrEY + FOVY * FOVY) * r2) {
    m->Flags &= uint8_t(~Sphere_Inside);
  } else if (ay > CntrEY * S.z) {
    return false;
  }
  return true;
}

inline uint32_t ScreenCodes(float sx, float sy) {
  uint32_t c = 0;
  if (sx < 0) c |= Vtx_Left;
  if (sx > float(XRes_1)) c |= Vtx_Right;
  if (sy < 0) c |= Vtx_Top;
  if (sy > float(YRes_1)) c |= Vtx_Bottom;
  return c;
}

// The three vertex loops, one per sphere class: the common case (wholly
// inside) pays for neither the near test nor the screen outcodes.
enum VertexClass { Class_Inside, Class_Front, Class_Near };

template <VertexClass K>
void Vertices(_TriMesh_* m, const float P[3][4], float farZ) {
  for (uint32_t i = 0; i < m->VNum; ++i) {
    Vertex& v = m->Verts[i];
    Project(P, &v.Pos, &v.TPos);
    v.Flags &= ~Outcodes;
    // The near plane is z = 1: at or behind it nothing is projected.
    if (K == Class_Near && v.TPos.z <= 1.0f) {
      v.Flags |= Vtx_Near;
    } else {
      v.RZ = 1.0f / v.TPos.z;
      v.SX = v.TPos.x * v.RZ;
      v.SY = v.TPos.y * v.RZ;
      if (K != Class_Inside) v.Flags |= ScreenCodes(v.SX, v.SY);
    }
    if (v.TPos.z > farZ) v.Flags |= Vtx_Far;
  }
}
}  // namespace

void Transform_Objects(Scene* sc) { Transform_Pass(sc, nullptr, false); }

namespace {
// What the vertex and face loops need of one mesh seen from the camera.
struct MeshView {
  float P[3][4];  // object space straight to screen (x, y scaled by z) and z
  Vector S;       // the bounding sphere's centre in camera space
  Vector e;       // the camera in object space, sign reversed (back-face test)
  float r2;       // the bounding sphere's squared radius, scaled as the mesh is
};

MeshView ViewOf(const _Camera_* cam, const _TriMesh_* m, bool mirrorY) {
  MeshView mv;
  // A mirrored mesh has its orientation's second column (what multiplies
  // the object-space y) negated: it is reflected through its own plane
  // y = 0 while its position stays.
  Matrix R;
  if (mirrorY) {
    Matrix mirrored;
    Matrix_Copy(mirrored, m->Rot);
    for (int r = 0; r < 3; ++r) mirrored[r][1] = -mirrored[r][1];
    MatrixXMatrix(cam->Rot, mirrored, R);
  } else {
    MatrixXMatrix(cam->Rot, m->Rot, R);
  }
  Vector rel = m->Pos;
  Vector_SelfSub(&rel, &cam->Pos);
  Vector c;
  MatrixXVector(cam->Rot, &rel, &c);
  for (int k = 0; k < 3; ++k) {
    mv.P[0][k] = FOVX * R[0][k] + CntrEX * R[2][k];
    mv.P[1][k] = -FOVY * R[1][k] + CntrEY * R[2][k];
    mv.P[2][k] = R[2][k];
  }
  mv.P[0][3] = FOVX * c.x + CntrEX * c.z;
  mv.P[1][3] = CntrEY * c.z - FOVY * c.y;
  mv.P[2][3] = c.z;

  MatrixXVector(R, &m->BSphere_Center, &mv.S);
  Vector_SelfAdd(&mv.S, &c);
  // The back-face test uses Rot, never the mirrored one: a reflected mesh
  // shows the faces its original turns to the viewer. A scaled mesh needs
  // Rot's true inverse: its transpose would put the camera s * s times as far
  // from the faces' planes and turn the wrong faces away.
  MatrixInvXVector(m->Rot, &rel, &mv.e);
  float s2 = 0;
  for (int r = 0; r < 3; ++r) {
    float l = m->Rot[r][0] * m->Rot[r][0] + m->Rot[r][1] * m->Rot[r][1] + m->Rot[r][2] * m->Rot[r][2];
    if (l > s2) s2 = l;
  }
  mv.r2 = s2 * m->BSphere_Rad2;
  return mv;
}

// The mesh's faces that can show (not wholly beyond an edge, not turned
// away unless two-sided) onto the draw list, farthest corner as sort key.
Face** ListFaces(_TriMesh_* m, const Vector& e, Face** out) {
  for (uint32_t i = 0; i < m->FNum; ++i) {
    Face& f = m->Faces[i];
    if (f.A->Flags & f.B->Flags & f.C->Flags & Outcodes) continue;
    if (!(f.Mat && (f.Mat->Flags & Mat_TwoSided)) && Dot_Product(&e, &f.N) >= f.D) continue;
    float z = f.A->TPos.z;
    if (f.B->TPos.z > z) z = f.B->TPos.z;
    if (f.C->TPos.z > z) z = f.C->TPos.z;
    f.SortZ = 100000.0f - z;
    *out++ = &f;
  }
  return out;
}

// The lights between the near and far planes, projected, onto the list.
Face** ListOmnis(Scene* sc, const _Camera_* cam, float farZ, Face** out) {
  for (_Omni_* o = sc->Omnies; o; o = o->Next) {
    Vector rel = o->Pos;
    Vector_SelfSub(&rel, &cam->Pos);
    Vertex& v = o->V;
    MatrixXVector(cam->Rot, &rel, &v.TPos);
    const float z = v.TPos.z;
    if (z > 1.0f && z < farZ) {
      v.RZ = 1.0f / z;
      v.SX = v.TPos.x * FOVX * v.RZ + CntrEX;
      v.SY = CntrEY - v.TPos.y * FOVY * v.RZ;
      o->F.SortZ = 100000.0f - z;
      *out++ = &o->F;
    }
  }
  return out;
}

// The live particles in front of the near plane (the particle pass has
// already projected them) onto the list.
Face** ListParticles(Scene* sc, Face** out) {
  for (uint32_t i = 0; i < sc->NumPcls; ++i) {
    Particle& p = sc->Pcls[i];
    if (!(p.Flags & 1) || !(p.V.TPos.z >= 1.0f)) continue;
    p.F.SortZ = 100000.0f - p.V.TPos.z;
    *out++ = &p.F;
  }
  return out;
}
}  // namespace

void Transform_Pass(Scene* sc, const _TriMesh_* skip, bool mirrorY) {
  const _Camera_* cam = View;
  const float farZ = sc->FarZ;
  Face** out = FList;

  for (_TriMesh_* m = sc->TriMeshes; m; m = m->Next) {
    if (m == skip || !(m->Flags & Obj_Shown)) {
      m->Flags |= Obj_Culled;
      continue;
    }
    const MeshView mv = ViewOf(cam, m, mirrorY);
    if (!Classify(m, mv.S, mv.r2, farZ)) {
      m->Flags |= Obj_Culled;
      continue;
    }
    if (m->Flags & Sphere_Inside) {
      Vertices<Class_Inside>(m, mv.P, farZ);
    } else if (m->Flags & Sphere_Front) {
      Vertices<Class_Front>(m, mv.P, farZ);
    } else {
      Vertices<Class_Near>(m, mv.P, farZ);
    }
    out = ListFaces(m, mv.e, out);
  }
  CPolys = uint32_t(out - FList);
  out = ListOmnis(sc, cam, farZ, out);
  COmnies = uint32_t(out - FList) - CPolys;
  out = ListParticles(sc, out);
  CAll = uint32_t(out - FList);
  CPcls = CAll - COmnies - CPolys;
}

void Alloc_DrawLists(Scene* sc) {
  uint64_t n = 0;
  for (_TriMesh_* m = sc->TriMeshes; m; m = m->Next) n += m->FNum;
  for (_Omni_* o = sc->Omnies; o; o = o->Next) ++n;
  n += sc->NumPcls;
  if (n == 0) n = 1;
  std::free(FList);
  std::free(SList);
  FList = static_cast<Face**>(std::calloc(size_t(n), sizeof(Face*)));
  SList = static_cast<Face**>(std::calloc(size_t(n), sizeof(Face*)));
}

void Free_DrawLists() {
  std::free(FList);
  std::free(SList);
  FList = SList = nullptr;
}
