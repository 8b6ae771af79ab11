// CAMERAS.cpp -- camera projection scales and the free camera.
#include "engine/CAMERAS/CAMERAS.h"

#include <cmath>

#include "engine/ISR/ISR.h"
#include "engine/Math/Math.h"
#include "engine/VESA/VESA.h"

_Camera_* View = nullptr;
_Camera_ FC;
Vector FV, FT;
float Vel_Speed = 0.08f;
float dTime = 0;

// One angle for both axes: FOV is the horizontal field of view.
void CalcPersp(_Camera_* cam) {
  float t = FOV_HalfTangent(cam->FOV);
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

namespace {
bool Held(int scan) { return Keyboard[scan].load(std::memory_order_relaxed) != 0; }

// FV += s * row r of the camera's orientation (its own right, up, forward).
void Push(int r, float s) {
  FV.x += s * FC.Rot[r][0];
  FV.y += s * FC.Rot[r][1];
  FV.z += s * FC.Rot[r][2];
}
}  // namespace

void Dynamic_Camera() {
  // Scan code, then what holding it does; the order of the tests is kept.
  if (Held(0x4F)) Push(0, -Vel_Speed);  // End
  if (Held(0x51)) Push(0, Vel_Speed);   // Page Down
  if (Held(0x4E)) Push(1, -Vel_Speed);  // keypad +
  if (Held(0x4A)) Push(1, Vel_Speed);   // keypad -
  if (Held(0x2C)) Push(2, -Vel_Speed);  // Z
  if (Held(0x1E)) Push(2, Vel_Speed);   // A
  if (Held(0x47)) FT.z += 0.004f;       // Home
  if (Held(0x49)) FT.z -= 0.004f;       // Page Up
  if (Held(0x4B)) FT.y -= 0.004f;       // left
  if (Held(0x4D)) FT.y += 0.004f;       // right
  if (Held(0x50)) FT.x -= 0.004f;       // down
  if (Held(0x48)) FT.x += 0.004f;       // up
  if (Held(0x33)) Vel_Speed *= 2.0f / 3.0f;  // comma
  if (Held(0x34)) Vel_Speed *= 1.5f;         // period

  Vector step;
  Vector_Scale(&FV, dTime, &step);
  Vector_SelfAdd(&FC.Pos, &step);
  if (Vector_SelfDot(&FT) > 1e-6f) Matrix_Rotation(FC.Rot, FT.x * dTime, FT.y * dTime, FT.z * dTime);
  Vector_SelfScale(&FV, std::exp(-0.02f * dTime));
  Vector_SelfScale(&FT, std::exp(-0.05f * dTime));
}
