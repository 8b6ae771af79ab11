// The greets and crash parts on scenes of their own. (The shipped scenes,
// and the whole show from the menus to its end: show_e2e_test.)
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "demo/crash.h"
#include "demo/greets.h"
#include "engine/BRN/BRN_Author.h"
#include "engine/ISR/ISR.h"
#include "engine/Render/Orbit.h"
#include "engine/VESA/VESA.h"
#include "platform/dos.h"
#include "tests/guest.h"
#include "tests/parts.h"

namespace {
// ---------------------------------------------------------------- part lengths
TEST(GreetsLength, FromTheFrameRange) {
  struct Case {
    float start, end;
    int32_t greets, crash;
  } cases[] = {
      {0, 900, 3000, 300000},  // the show's greets scene: 30 s
      {0, 30, 100, 10000},     // the crash scene would play 100 s
      {0, 0.29f, 0, 96},       // under 0.3 frames: a greets part of length 0
      {7, 7, 0, 0},
      {10, 13, 10, 1000},
      // Ranges the tick counter cannot time give the longest part it can.
      {0, 4294967295.0f, INT32_MAX, INT32_MAX},
      {0, 7000000, 23333334, INT32_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Greets_PartTime(c.start, c.end), c.greets) << c.start << " .. " << c.end;
    EXPECT_EQ(Crash_PartTime(c.start, c.end), c.crash) << c.start << " .. " << c.end;
  }
}

// ---------------------------------------------------------------- the parts
// A scene of one triangle and a camera, frames first .. last.
void WriteTinyScene(const std::string& path, uint32_t first, uint32_t last) {
  BrnScene* s = Brn_NewScene(first, last, false);
  BrnObj* o = Brn_AddMesh(s, "");
  BrnMaterialDesc m;
  uint16_t mat = Brn_AddMaterial(o, m);
  Brn_AddVertex(o, -5, -5, 20);
  Brn_AddVertex(o, 5, -5, 20);
  Brn_AddVertex(o, 0, 5, 20);
  Brn_AddPolygon(o, {0, 1, 2}, mat);
  BrnCamera* c = Brn_SetCamera(s, 0);
  Brn_AddCameraKey(c, BrnKeyDesc{});
  mkdir((path.substr(0, path.rfind('/'))).c_str(), 0755);
  WriteBytes(path, Write_BRN(s));
  Delete_Scene(s);
}

TEST_F(Parts, GreetsSceneShorterThanATickReturnsAtOnce) {
  WriteTinyScene(dir_ + "/Scenes/Greets.BRN", 7, 7);
  std::memset(VPage, 0x5A, size_t(PageSize));
  int code = RunGuest([] {
    Initialize_Greets();
    Timer = 1;
    Run_Greets();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(CHPartTime, 0);
  EXPECT_EQ(Timer.load(), 1);  // reduced by the length, 0
  EXPECT_EQ(Flips, 0);
  // Not even the page was cleared: no frame was begun.
  for (int32_t i = 0; i < PageSize; ++i) ASSERT_EQ(VPage[i], 0x5A) << i;
}

TEST_F(Parts, GreetsWithEscapeDownDrawsNothingAndEndsTheProgram) {
  WriteTinyScene(dir_ + "/Scenes/Greets.BRN", 0, 900);
  Keyboard[Key_Escape] = 1;
  bool returned = false;
  int code = RunGuest([&] {
    Initialize_Greets();
    Timer = 1;
    Run_Greets();
    returned = true;
  });
  // The music was never started here, so stopping it fails and ends the
  // program too; what counts is that the part never returns nor draws. The
  // whole path, Escape from the fountain to exit -1, is Show.* in show_e2e_test.
  EXPECT_FALSE(returned);
  EXPECT_EQ(code, 255);  // -1 as the process reports it
  EXPECT_EQ(Flips, 0);
}

}  // namespace
