// CAMERAS.h -- projection scales from a camera's field of view, and the free
// camera the engine keeps beside the scenes' own.
#pragma once
#include "engine/Scene/Scene.h"

extern _Camera_* View;
extern _Camera_ FC;
extern Vector FV, FT;
extern float Vel_Speed;
extern float dTime;

void CalcPersp(_Camera_* cam);
void Init_FreeCamera();
// Steers the free camera from the held keys, with inertia and damping.
void Dynamic_Camera();
