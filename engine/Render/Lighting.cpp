// Lighting.cpp -- ambient plus omni lights per vertex, Lambert with inverse
// square falloff. Works in each mesh's own space, so positions and normals
// need no transform: the light is moved into the mesh instead.
#include "engine/Render/Render.h"

float Ambient_Factor = 0;
float Diffusive_Factor = 0;

void Lighting(Scene* sc) {
  const float ambient = Ambient_Factor;
  const float diffuse = Diffusive_Factor;
  for (_TriMesh_* m = sc->TriMeshes; m; m = m->Next) {
    if (m->Flags & (Obj_Culled | Obj_Unlit)) continue;
    Vertex* vs = m->Verts;
    const uint32_t n = m->VNum;
    for (uint32_t i = 0; i < n; ++i) vs[i].LR = vs[i].LG = vs[i].LB = ambient;
    // 1 for an unscaled mesh; for a scaled one the falloff's squared
    // distance measured in the mesh's own units is s * s times the world's.
    const float s2 = Matrix_AreaScale(m->Rot);
    for (_Omni_* o = sc->Omnies; o; o = o->Next) {
      Vector d0 = m->Pos;
      Vector_SelfSub(&d0, &o->Pos);
      Vector rel;
      MatrixInvXVector(m->Rot, &d0, &rel);
      // The mesh test as the scenes were lit with: a mesh whose distance
      // (less its radius) is inside the range is passed over. Distances in
      // a scaled mesh's own space are brought back to the world's.
      if (Vector_SelfDot(&rel) * s2 - m->BSphere_Rad2 * s2 < o->RangeSq) continue;
      if (o->RangeSq == 0) continue;
      const float k = 0.5f * diffuse * o->Intensity / s2;
      const float r = o->R * k, g = o->G * k, b = o->B * k;
      for (uint32_t i = 0; i < n; ++i) {
        Vertex& v = vs[i];
        const float dx = v.Pos.x + rel.x, dy = v.Pos.y + rel.y, dz = v.Pos.z + rel.z;
        const float inv = Table_RSqrt(dx * dx + dy * dy + dz * dz);
        const float cosA = -(dx * v.Normal.x + dy * v.Normal.y + dz * v.Normal.z) * inv;
        if (cosA > 0) {
          const float f = cosA * inv * inv;
          v.LR += r * f;
          v.LG += g * f;
          v.LB += b * f;
        }
      }
    }
    for (uint32_t i = 0; i < n; ++i) {
      if (vs[i].LR > 253) vs[i].LR = 253;
      if (vs[i].LG > 253) vs[i].LG = 253;
      if (vs[i].LB > 253) vs[i].LB = 253;
    }
  }
}
