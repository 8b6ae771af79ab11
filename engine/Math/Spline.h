// Spline.h -- Kochanek-Bartels key tracks: tangents computed once per track,
// evaluation by cubic Hermite interpolation with easing.
#pragma once
#include <cstdint>

#include "engine/Math/Math.h"

struct SplineKey {
  float Frame;
  Quaternion Val;  // scalar tracks use x, vector tracks x, y, z
  float Tension, Continuity, Bias;
  float EaseTo, EaseFrom;
  Quaternion DS;  // incoming tangent
  Quaternion DD;  // outgoing tangent
};

struct KeyTrack {
  uint32_t NumKeys;
  uint32_t CurKey;
  SplineKey* Keys;
  uint32_t Loop;  // bit value 1: the track repeats
};

void Spline_Init_3D(KeyTrack* track);
void Spline_Calc_1D(KeyTrack* track, float frame, float* out);
void Spline_Calc_3D(KeyTrack* track, float frame, Vector* out);
void Spline_Calc_4D_Alt(KeyTrack* track, float frame, Quaternion* out);
void BKS_Deriviate(SplineKey* prev, SplineKey* cur, SplineKey* next);
void BKS_FirstDeriviate(SplineKey* k0, SplineKey* k1, SplineKey* k2);
void BKS_LastDeriviate(SplineKey* k0, SplineKey* k1, SplineKey* k2);
void BKS_FirstDeriviate2(SplineKey* k0, SplineKey* k1);
void BKS_LastDeriviate2(SplineKey* k0, SplineKey* k1);
float BKS_Ease(float t, float a, float b);
