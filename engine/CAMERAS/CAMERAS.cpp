// CAMERAS.cpp -- camera projection scales and the free camera.
#include "engine/CAMERAS/CAMERAS.h"

#include <cmath>

#include "engine/VESA/VESA.h"

_Camera_* View = nullptr;
_Camera_ FC;
Vector FV, FT;
float Vel_Speed = 0.08f;
float dTime = 0;

// One angle for both axes: FOV is the horizontal field of view.
void CalcPersp(_Camera_* cam) {
  float t = std::tan(cam->FOV * 0.5f * 0.005555555555555555f * 3.14159265358f);
  cam->PerspX = float(CntrX) / t;
  cam->PerspY = float(CntrY) / t;
}

void Init_FreeCamera() {
  FC.Pos = Vector{0, 0, -100};
  FC.Tgt = Vector{0, 0, -99};
  FC.Roll = 0;
  FC.FOV = 80;
  CalcPersp(&FC);
  Matrix_Identity(FC.Rot);
}
