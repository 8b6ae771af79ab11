// PREPROC.h -- one-time preparation of a loaded scene. Here: the hierarchy
// order in which every parent precedes its children.
#pragma once
#include "engine/BRN/Scene.h"

extern Scene* HTSc;
extern _Object_** ObjSort;
extern _Object_** ObjPtr;
extern int32_t Objs;

void Hierarchy_Sort(Scene* sc);
void Hierarchy_TreeSort(_Object_* node);
