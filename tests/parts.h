// parts.h -- fixtures of the parts' tests: a headless machine with 64 MB and
// a 320 x 240 x 32 screen, the engine state as at program start, flips
// counted instead of shown.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "demo/city.h"
#include "engine/CAMERAS/CAMERAS.h"
#include "engine/MISC/CPU.h"
#include "engine/Math/Math.h"
#include "engine/Render/Render.h"
#include "engine/VESA/VESA.h"
#include "tests/engine_state.h"
#include "tests/screen.h"

inline int Flips = 0;
inline void CountFlip(VESA_Surface*) { ++Flips; }

class PartScreen : public testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    MachineConfig cfg;
    cfg.memoryBytes = 64u << 20;
    dir_ = FreshScreen(cfg);
    Init_Identities();
    MMXState = 1;
    Flip = CountFlip;
    Screen->Flip = CountFlip;
    Flips = 0;
  }
  // The draw lists a part made go back (a part that ends the program keeps
  // them, as the program would to its end); a test that points them at its
  // own arrays sets them back to null itself. The next machine frees this
  // one's memory: nothing may point into it.
  void TearDown() override {
    Free_DrawLists();
    ResetEngineState();
  }
  std::string dir_;
};

// The city part, whose scene and water node go with the machine too.
class CityParts : public PartScreen {
 protected:
  void TearDown() override {
    PartScreen::TearDown();
    RflObj = nullptr;
    CitySc = nullptr;
  }
};

// The greets and crash parts; the free camera at rest.
class Parts : public PartScreen {
 protected:
  void SetUp() override {
    PartScreen::SetUp();
    Init_FreeCamera();
    FV = Vector{0, 0, 0};
    FT = Vector{0, 0, 0};
    Vel_Speed = 0.08f;
  }
};
