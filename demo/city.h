// city.h -- the city part: the reflected, rippling city.
#pragma once
#include <cstdint>

#include "engine/Scene/Scene.h"

void Initialize_City();
void Run_City();

extern Scene* CitySc;        // the city scene, from Initialize_City to the end of Run_City
extern _Object_* RflObj;     // the water's node, or null when the scene has none
extern int32_t CTPartTime;   // the part's length in ticks
extern signed char *STbl, *SOTbl;  // sine displacements; SOTbl is the zero point
extern signed char *CTbl, *COTbl;  // cosine displacements; COTbl is the zero point
extern uint32_t* DistBuf;    // the copy of the page the ripple reads from
extern float C_reFZP;        // depth fade: 1 / (far plane x 1.15)

void Reflective_Surface();
void Reflected_Transform(Scene* sc);
void City_Lighting();
void Init_Distort();
void Calc_STable();
void Calc_CTable();
void Run_Distort(int32_t t);  // the ripple at tick t

// ---- the pieces of a frame, for tests and benchmarks

// The exact name the water mesh must have.
inline constexpr const char* City_WaterName = "water.lwo";
// The water's node in a scene, or null.
_Object_* City_FindWater(Scene* sc);
// The part's length for a frame range: 25 frames per 100 ticks.
int32_t City_PartTime(float startFrame, float endFrame);
// The frame shown at tick t of a part of the given length; below endFrame
// for every t below partTime.
float City_CurFrame(float startFrame, float endFrame, int32_t t, int32_t partTime);
// The ripple's phase at tick t.
inline int32_t City_DistortPhase(int32_t t) { return ((t * 3) >> 1) % 628; }
// Table indices of the ripple for column k, row j (both from the page
// centre) and phase.
inline int32_t City_CIndex(int32_t k, int32_t j, int32_t phase) { return 2 * (2 * k + phase - j); }
inline int32_t City_SIndex(int32_t k, int32_t j, int32_t phase) { return 2 * phase + 3 * k + 5 * j; }
// The index ranges the tables hold, lo inclusive, hi exclusive: what the
// ripple reads at XRes x YRes, and never less than the layout the tables
// have at 320 x 240 (-5 x XRes ... 10 x XRes for the sine, -3 x XRes ... for
// the cosine).
void City_STableRange(int32_t xres, int32_t yres, int32_t* lo, int32_t* hi);
void City_CTableRange(int32_t xres, int32_t yres, int32_t* lo, int32_t* hi);
// Frees the ripple's tables and buffer (they otherwise live to the end).
void Free_Distort();
// One frame of the loop at tick t (page cleared, both passes, ripple, flip);
// returns whether the page was presented.
bool City_Frame(int32_t t);
// Everything Run_City does before its loop, and after it.
void City_Setup();
void City_End();
