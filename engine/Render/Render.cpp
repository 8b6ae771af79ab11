// Render.cpp -- the draw dispatch: every entry of the sorted draw list to its
// filler, or to the clipper when a corner lies outside the view volume.
#include <utility>

#include "engine/Frustrum/Frustrum.h"
#include "engine/Render/Render.h"

void Render() {
  for (uint32_t i = 0; i < CAll; ++i) {
    Face* f = FList[i];
    // A surface depth without fillers leaves faces without one: nothing to draw.
    if (!f->Filler) continue;
    Vertex *a = f->A, *b = f->B, *c = f->C;
    // A vertex is shared by faces with their own texture coordinates: load
    // this face's into its corners just before it is drawn.
    a->U = f->U1, a->V = f->V1;
    b->U = f->U2, b->V = f->V2;
    c->U = f->U3, c->V = f->V3;
    a->UZ = a->U * a->RZ, a->VZ = a->V * a->RZ;
    b->UZ = b->U * b->RZ, b->VZ = b->V * b->RZ;
    c->UZ = c->U * c->RZ, c->VZ = c->V * c->RZ;
    DoFace = f;
    if ((a->Flags | b->Flags | c->Flags) & 0x3F) {
      Universal_Frustrum_Elite();
      continue;
    }
    // Top corner first, bottom corner last.
    if (a->SY > b->SY) std::swap(a, b);
    if (a->SY > c->SY) std::swap(a, c);
    if (b->SY > c->SY) std::swap(b, c);
    f->Filler(a, b, c);
  }
}
