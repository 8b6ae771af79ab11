// Render.h -- the per-frame geometry pipeline: animation of meshes, lights
// and camera with the hierarchy, transform with culling and projection into
// the draw list, vertex lighting, the depth sort and the draw dispatch.
#pragma once
#include <cstdint>

#include "engine/Scene/Scene.h"

extern float CurFrame;          // the animation frame to show, set by the part
extern float Ambient_Factor;    // ambient light added to every lit vertex
extern float Diffusive_Factor;  // overall strength of the omni lights

// What a scene is played with, made current by Apply_Frame_Settings: each
// part and tool that plays a scene states all of it, so nothing carries over
// from the scene played before.
struct Frame_Settings {
  float Ambient = 0;        // Ambient_Factor
  float Diffusive = 0;      // Diffusive_Factor
  float FlareSize = 1000;   // ImageSize
  float ParticleSize = 0;   // CParticle_ISize
  float FarZ = 0;           // the far plane (Frust_SetFar)
  _Camera_* Camera = nullptr;  // View
};
void Apply_Frame_Settings(const Frame_Settings& s);
// The frame state as at program start: the settings above at their defaults,
// no current scene, no draw lists, no view, frame and frame time 0. Tests
// start every fixture from it.
void Reset_Frame_State();

// ---- animation
void Animate_Objects(Scene* sc);
void Restore_Splines(Scene* sc);
void Kick_Camera(const Vector* P, const Vector* T, float roll, Matrix M);

// ---- transform, culling, projection into FList
void Transform_Objects(Scene* sc);
// The same pass with the mesh `skip` left out and, with mirrorY, every mesh
// reflected through its own object-space plane y = 0 (a mirror image in a
// water plane). Lights and particles are entered as in the normal pass.
void Transform_Pass(Scene* sc, const _TriMesh_* skip, bool mirrorY);

// ---- lighting
void Lighting(Scene* sc);

// ---- sort (ascending SortZ bits, stable) and draw
void Radix_SortingASM(Face** list, Face** scratch, uint32_t count);
void Radix_Asm(Face** list, Face** scratch, uint32_t count);
void Render();

// Allocates FList and SList with room for every face, flare and particle of
// the scene (what a part does before its frame loop); Free_DrawLists undoes it.
void Alloc_DrawLists(Scene* sc);
void Free_DrawLists();
