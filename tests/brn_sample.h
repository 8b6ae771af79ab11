// brn_sample.h -- a scene file's fixture for the scene file tests: a sample
// scene with every kind of record, and a machine whose folder has the
// texture it names.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/BRN/BRN_Author.h"
#include "engine/Math/Math.h"
#include "platform/console.h"
#include "tests/engine_state.h"
#include "tests/guest.h"
#include "tests/run_tool.h"

// Three meshes (a grid, a cylinder, extruded text) in a hierarchy, an omni
// light with envelopes, and a camera that looks at the second mesh.
inline BrnScene* SampleScene(bool names = true) {
  BrnScene* s = Brn_NewScene(0, 200, names);
  BrnObj* ground = Brn_AddMesh(s, "Ground");
  BrnMaterialDesc stone;
  stone.name = "Stone";
  stone.r = 120, stone.g = 110, stone.b = 90;
  stone.projection = "Planar Image Map";
  stone.texture = "stone.gif";
  stone.axis = 2;
  stone.size[0] = stone.size[1] = stone.size[2] = 50;
  uint16_t mStone = Brn_AddMaterial(ground, stone);
  Brn_Grid(ground, 0, 0, 0, 100, 100, 4, 4, mStone);
  Brn_AddKey(ground, BrnKeyDesc{});
  BrnObj* tower = Brn_AddMesh(s, "Tower");
  BrnMaterialDesc glass;
  glass.name = "Glass";
  glass.transparency = 0.5f;
  glass.twoSided = true;
  glass.projection = "Cylindrical Image Map";
  glass.texture = "stone.gif";
  uint16_t mGlass = Brn_AddMaterial(tower, glass);
  Brn_Cylinder(tower, 0, 0, 0, 10, 40, 8, mGlass);
  Brn_SetParent(tower, 1);
  Brn_SetPivot(tower, 0, 20, 0);
  Brn_SetLoop(tower, true);
  BrnKeyDesc k;
  k.frame = 0;
  Brn_AddKey(tower, k);
  k.frame = 100;
  k.pos[1] = 30;
  k.hpb[0] = 90;
  k.tension = 0.3f, k.continuity = -0.2f, k.bias = 0.1f;
  Brn_AddKey(tower, k);
  k.frame = 200;
  k.linear = true;
  Brn_AddKey(tower, k);
  BrnObj* sign = Brn_AddMesh(s, "Sign");
  BrnMaterialDesc red;
  red.name = "Red";
  red.r = 255, red.g = 0, red.b = 0;
  Brn_ExtrudedText(sign, {"#.#", "###", "#.#"}, 0, 60, 0, 2, 1, Brn_AddMaterial(sign, red));
  Brn_SetParent(sign, 2);
  BrnLgt* lamp = Brn_AddOmni(s, "Lamp", 255, 200, 100);
  Brn_AddLightKey(lamp, BrnKeyDesc{});
  Brn_AddIntensity(lamp, 0, 1.0f);
  Brn_AddIntensity(lamp, 100, 0.5f, 0.2f);
  Brn_AddRange(lamp, 0, 300);
  Brn_SetLightParent(lamp, 2);
  BrnCamera* cam = Brn_SetCamera(s, 2);
  BrnKeyDesc ck;
  ck.pos[2] = -200;
  Brn_AddCameraKey(cam, ck);
  ck.frame = 200;
  ck.pos[0] = 50;
  ck.hpb[2] = 15;
  Brn_AddCameraKey(cam, ck);
  return s;
}

class BrnTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshMachine();
    ResetEngineState();
    Init_Identities();
    RunTool("mkdir -p '" + dir_ + "/Scenes' '" + dir_ + "/Textures'");
    RunTool("convert -size 64x64 xc:'#808080' GIF87:'" + dir_ + "/Textures/stone.gif'");
  }
  void TearDown() override { ResetEngineState(); }
  std::string Write(const char* name, const std::vector<uint8_t>& bytes) {
    WriteBytes(dir_ + "/Scenes/" + name, bytes);
    return std::string("Scenes\\") + name;
  }
  // Loads a scene file as the program would; the exit code and what it printed.
  int Load(const std::string& name, Scene* sc, std::string* out = nullptr) {
    Console_KeepTranscript(true);
    int code = RunGuest([&] { LoadBRN(sc, name.c_str()); });
    std::string t = Console_TakeTranscript();
    Console_KeepTranscript(false);
    if (out) *out = t;
    return code;
  }
  std::string dir_;
};
