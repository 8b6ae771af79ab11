// Select.cpp -- the filler and clip set of every face.
//
// Chosen once per scene from the material and the surface depth, so the draw
// loop only ever calls the stored pointers. Within a depth the first rule
// that matches wins: for textured faces transparency decides before Gouraud.
#include "engine/Fillers/Fillers.h"
#include "engine/Frustrum/Frustrum.h"
#include "engine/MISC/CPU.h"
#include "engine/VESA/VESA.h"

namespace {

struct Choice {
  FillerRoutine filler;
  SetupRoutine setup;
};

// False when the depth has no fillers: the face keeps what it had.
bool Choose(const Material* m, Choice* c) {
  const bool T = m->Txtr != nullptr;
  const bool G = (m->Flags & Mat_Gouraud) != 0;
  const bool X = (m->Flags & Mat_Transparent) != 0;
  switch (BPP) {
    case 8:
      *c = T ? Choice{The_Bilinear, Frust_Set_UV} : Choice{Flat_Poly_8Bit, Frust_Set_Flat};
      return true;
    case 15:
    case 16:
      *c = T ? Choice{The_BiHi, Frust_Set_UV} : Choice{Flat_Poly_ManyBits, Frust_Set_Flat};
      return true;
    case 32:
      if (!T) {
        if (!G) *c = {Flat_Poly_ManyBits, Frust_Set_Flat};
        else if (X) *c = {The_Specular_TGouraud, Frust_Set_L};
        else if (MMXState == 1) *c = {The_MMX_Gouraud, Frust_Set_L};
        else *c = {The_Specular_Gouraud, Frust_Set_L};
      } else {
        if (X) *c = {The_BiTTrue, Frust_Set_UV};
        else if (G && MMXState == 1) *c = {The_BiGMMXTrue, Frust_Set_UVL};
        else if (G) *c = {The_BiGTrue, Frust_Set_UVL};
        else *c = {The_BiTrue, Frust_Set_UV};
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

void Assign_Fillers(Scene* sc) {
  if (!sc) return;
  for (_TriMesh_* m = sc->TriMeshes; m; m = m->Next) {
    // Below 32 bits there is no lit texturing: a mesh whose first face is
    // textured is drawn unlit, and that material loses its Gouraud flag.
    if (BPP != 32 && m->FNum > 0 && m->Faces && m->Faces[0].Mat && m->Faces[0].Mat->Txtr) {
      m->Flags |= Obj_Unlit;
      m->Faces[0].Mat->Flags &= uint8_t(~Mat_Gouraud);
    }
    if (!m->Faces) continue;
    for (uint32_t i = 0; i < m->FNum; ++i) {
      Face& f = m->Faces[i];
      Choice c;
      if (f.Mat && Choose(f.Mat, &c)) {
        f.Filler = c.filler;
        f.Setup = c.setup;
      }
    }
  }
  for (_Omni_* o = sc->Omnies; o; o = o->Next) {
    switch (BPP) {
      case 8: o->F.Filler = Dark_Sprite; break;
      case 15:
      case 16: o->F.Filler = Spirit_16; break;
      case 32: o->F.Filler = MMXState == 1 ? The_MMX_Scalar : The_Seven_UP; break;
      default: break;
    }
  }
}
