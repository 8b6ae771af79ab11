// Orbit.h -- the engine's outer shell: start-up with its progress lines, the
// processor probe and random seed, the switch into the chosen graphics mode,
// and shutdown.
#pragma once
#include <cstdint>
#include <cstdio>

#include "engine/MISC/CPU.h"  // MMXState
#include "engine/VESA/VESA.h"

extern uint16_t OldFPUCW;
extern uint16_t FPUCW;
extern char** MsgStr;
extern int32_t* MsgClock;
extern Font* Font1;
extern FILE* LogFile;
extern int32_t Frames;  // frames drawn so far (the intro's colour drift uses it)

uint8_t Orbit_Init(uint16_t XRes, uint16_t YRes, uint8_t BPP);
void Orbit_Title();
void Detect_MMX();
void Init_Randomseed();
uint32_t Find_RetraceRate();
void SetGraphicsMode();
void Orbit_End();

// The FPU control word the engine runs with: single precision, rounding up.
constexpr uint16_t Orbit_FPUCW(uint16_t found) { return uint16_t((found & ~0x0F00) | 0x0800); }
