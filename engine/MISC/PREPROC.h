// PREPROC.h -- one-time preparation of a loaded scene: flare materials,
// textures loaded and brought to the surface depth, normals, bounding
// spheres, lighting flags, fillers, and the hierarchy order in which every
// parent precedes its children.
#pragma once
#include "engine/Scene/Scene.h"

extern Scene* HTSc;
extern _Object_** ObjSort;
extern _Object_** ObjPtr;
extern int32_t Objs;

void Hierarchy_Sort(Scene* sc);
void Hierarchy_TreeSort(_Object_* node);

void Preprocess_Scene(Scene* sc);
void Init_Flares(Scene* sc);
void Materials_Load(Scene* sc);
void Scene_Computations(Scene* sc);
void Compute_Face_Normals(_TriMesh_* mesh);
void Compute_Vertex_Normals(_TriMesh_* mesh);
void Compute_Normal_Products(_TriMesh_* mesh);
void Compute_Bounding_Sphere(_TriMesh_* mesh);
void Compute_Lighting_Flag(_TriMesh_* mesh);
void Materials_Remap_Aligned();
