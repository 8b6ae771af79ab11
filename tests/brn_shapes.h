// brn_shapes.h -- small pieces of scenes made with the authoring API.
#pragma once
#include "engine/BRN/BRN_Author.h"

// A unit box at the origin, with a material of its own.
inline BrnScene* OneBox(BrnScene* s, const char* name) {
  BrnObj* o = Brn_AddMesh(s, name);
  Brn_Box(o, 0, 0, 0, 1, 1, 1, Brn_AddMaterial(o, BrnMaterialDesc{}));
  return s;
}

// A camera 100 units in front of the origin, looking at it.
inline void StillCamera(BrnScene* s) {
  BrnCamera* c = Brn_SetCamera(s, 0);
  BrnKeyDesc k;
  k.pos[2] = -100;
  Brn_AddCameraKey(c, k);
}
