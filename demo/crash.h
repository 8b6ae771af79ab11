// crash.h -- the crash part: "Scenes\\Crash.BRN" seen through the engine's
// free camera, steered from the keyboard. The program loads it after the
// greets but ends without playing it; its frame is the flight loop of a
// scene viewer too.
#pragma once
#include <cstdint>

#include "engine/Scene/Scene.h"

void Initialize_Crash();
void Run_Crash();

extern Scene* CrashSc;      // the crash scene, loaded by Initialize_Crash
extern int32_t CrPartTime;  // the part's length in ticks

// ---- the pieces of the part, for tests, benchmarks and a viewer's flight

// The part's length for a frame range: a hundred times the greets' length
// (the scene crawls at 0.3 frames per 100 ticks), truncated; ranges too long
// for the tick counter give the longest part it can time.
int32_t Crash_PartTime(float startFrame, float endFrame);
// Everything Run_Crash does before its loop, for any loaded and
// preprocessed scene: the current scene, the draw lists, the free camera as
// the view, the scene's far plane, the light and flare factors.
void Crash_Setup(Scene* sc);
// One frame of sc at tick t of a flight of partTime ticks: page cleared, the
// free camera steered by the held keys (it moves by dTime, which the caller
// keeps: Run_Crash leaves it as it is), animation, transform, lighting, and,
// when anything is to be drawn, sort, draw and flip. Returns whether the
// page was presented.
bool Crash_Frame(Scene* sc, int32_t t, int32_t partTime);
