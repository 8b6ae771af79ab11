// Scene.cpp -- the draw list, the material list, and freeing a finished scene.
#include "engine/Scene/Scene.h"

#include <cstdlib>

Scene* CurScene = nullptr;
Face** FList = nullptr;
Face** SList = nullptr;
uint32_t CPolys = 0, COmnies = 0, CPcls = 0, CAll = 0;
Face* DoFace = nullptr;
Material* MatLib = nullptr;
Material Default_Mat;

void Destroy_Scene(Scene* Sc) {
  for (_TriMesh_* m = Sc->TriMeshes; m; m = m->Next) {
    // Small meshes keep their arrays; the pointers are not cleared.
    if (m->VNum > 5 || m->FNum > 5) {
      std::free(m->Verts);
      std::free(m->Faces);
    }
  }
  for (Material* m = MatLib; m; m = m->Next) {
    if (m->Scene == Sc && m->Txtr && m->Txtr->Data) {
      std::free(m->Txtr->Data);
      m->Txtr->Data = nullptr;
    }
  }
}
