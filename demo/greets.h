// greets.h -- the greets part: the last scene of the show, "Scenes\\Greets.BRN"
// played once through the engine's standard frame.
#pragma once
#include <cstdint>

#include "engine/Scene/Scene.h"

void Initialize_Greets();
void Run_Greets();

extern Scene* GreetSc;      // the greets scene, from Initialize_Greets to the end of Run_Greets
extern int32_t CHPartTime;  // the part's length in ticks

// ---- the pieces of the part, for tests and benchmarks

// The part's length for a frame range: 30 frames per 100 ticks, truncated;
// ranges too long for the tick counter give the longest part it can time.
int32_t Greets_PartTime(float startFrame, float endFrame);
// The frame shown at tick t of a part of the given length.
float Greets_CurFrame(float startFrame, float endFrame, int32_t t, int32_t partTime);
// Everything Run_Greets does before its loop: the current scene, the draw
// lists, the scene's camera, the far plane and the light and flare factors.
void Greets_Setup();
void Greets_End();  // what Run_Greets does after its loop
// One frame at tick t: page cleared, animation, transform, lighting, and,
// when anything is to be drawn, sort, draw and flip. Returns whether the
// page was presented.
bool Greets_Frame(int32_t t);
