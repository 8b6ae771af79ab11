// PREPROC.cpp -- scene preparation: the hierarchy order.
#include "engine/MISC/PREPROC.h"

#include <cstdlib>

Scene* HTSc = nullptr;
_Object_** ObjSort = nullptr;
_Object_** ObjPtr = nullptr;
int32_t Objs = 0;

// The node, then for every node of the list (in list order) whose parent it
// is, that node's subtree. A node is taken once, so a parent chain that loops
// cannot run away.
void Hierarchy_TreeSort(_Object_* node) {
  for (_Object_** p = ObjSort; p < ObjPtr; ++p) {
    if (*p == node) return;
  }
  *ObjPtr++ = node;
  for (_Object_* n = HTSc->Objects; n; n = n->Next) {
    if (n->Parent == node) Hierarchy_TreeSort(n);
  }
}

void Hierarchy_Sort(Scene* sc) {
  HTSc = sc;
  Objs = 0;
  for (_Object_* n = sc->Objects; n; n = n->Next) ++Objs;
  if (Objs == 0) return;
  ObjSort = static_cast<_Object_**>(std::calloc(size_t(Objs), sizeof(_Object_*)));
  ObjPtr = ObjSort;
  for (_Object_* n = sc->Objects; n; n = n->Next) {
    if (!n->Parent) Hierarchy_TreeSort(n);
  }
  // Nodes of a parent cycle are reached from no root: they keep their order
  // after everything else rather than vanish from the list.
  for (_Object_* n = sc->Objects; n; n = n->Next) {
    bool placed = false;
    for (_Object_** p = ObjSort; p < ObjPtr && !placed; ++p) placed = *p == n;
    if (!placed) *ObjPtr++ = n;
  }
  int32_t count = int32_t(ObjPtr - ObjSort);
  sc->Objects = ObjSort[0];
  for (int32_t i = 0; i < count; ++i) {
    ObjSort[i]->Prev = i > 0 ? ObjSort[i - 1] : nullptr;
    ObjSort[i]->Next = i + 1 < count ? ObjSort[i + 1] : nullptr;
  }
  std::free(ObjSort);
  ObjSort = ObjPtr = nullptr;
}

// Not built yet.
void Materials_Remap_Aligned() {}
