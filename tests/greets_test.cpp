// The greets and crash parts, and the whole show from the menus to its end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <map>
#include <string>
#include <vector>

#include "demo/crash.h"
#include "demo/greets.h"
#include "engine/BRN/BRN_Author.h"
#include "engine/CAMERAS/CAMERAS.h"
#include "engine/DPMI/DPMI.h"
#include "engine/ISR/ISR.h"
#include "engine/Render/Orbit.h"
#include "engine/Render/Render.h"
#include "engine/VESA/VESA.h"
#include "platform/dos.h"
#include "tests/guest.h"
#include "tests/run_tool.h"
#include "tools/png_io.h"

namespace {
int Flips = 0;
void CountFlip(VESA_Surface*) { ++Flips; }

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
// A headless 320 x 240 x 32 machine, flips counted instead of shown, the
// video unit's globals current; data files go into the machine's own folder.
class Parts : public testing::Test {
 protected:
  void SetUp() override {
    MachineConfig cfg;
    cfg.memoryBytes = 64u << 20;
    dir_ = FreshScreen(cfg);
    Init_Identities();
    Init_FreeCamera();
    FV = Vector{0, 0, 0};
    FT = Vector{0, 0, 0};
    Vel_Speed = 0.08f;
    MMXState = 1;
    MatLib = nullptr;
    Flip = CountFlip;
    Screen->Flip = CountFlip;
    Flips = 0;
    for (auto& k : Keyboard) k = 0;
  }
  void TearDown() override {
    MatLib = nullptr;
    View = nullptr;
    for (auto& k : Keyboard) k = 0;
  }
  // The build's scenes and textures in the machine's folder.
  void CopyData() {
    std::string cmd = "cp -r '" + DataDir() + "/Scenes' '" + DataDir() + "/Textures' '" + dir_ + "/'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string dir_;
};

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
  // whole path, Escape from the fountain to exit -1, is Show.* below.
  EXPECT_FALSE(returned);
  EXPECT_EQ(code, 255);  // -1 as the process reports it
  EXPECT_EQ(Flips, 0);
}

TEST_F(Parts, GreetsSceneAndItsFrames) {
  CopyData();
  ASSERT_EQ(RunGuest([] { Initialize_Greets(); }), 0);
  EXPECT_EQ(GreetSc->StartFrame, 0);
  EXPECT_EQ(GreetSc->EndFrame, 900);
  EXPECT_EQ(CHPartTime, 3000);
  EXPECT_EQ(GreetSc->FarZ, 25000.0f);
  EXPECT_TRUE(GreetSc->Flags & 4);
  Greets_Setup();
  EXPECT_EQ(View, GreetSc->Cameras);
  EXPECT_EQ(Ambient_Factor, 16.0f);
  EXPECT_EQ(Diffusive_Factor, 1500.0f);
  // Played in order, a frame every 10 ticks (the key tracks are evaluated
  // forwards only): every frame is presented; each name shows bright
  // lettering on the coloured backdrop (pixels with a channel above 200, and
  // pixels whose channels differ clearly: not grey, not black); the last
  // seconds hold one picture, the end.
  std::vector<uint8_t> held;
  for (int32_t t = 1; t < 3000; t += 10) {
    Flips = 0;
    ASSERT_TRUE(Greets_Frame(t)) << t;
    ASSERT_EQ(Flips, 1);
    if (t % 400 == 301) {  // 301, 701, ... 2701: inside every name and the end
      int coloured = 0, bright = 0;
      for (int32_t i = 0; i < PageSize; i += 4) {
        int b = VPage[i], g = VPage[i + 1], r = VPage[i + 2];
        if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++coloured;
        if (std::max({r, g, b}) > 200) ++bright;
      }
      EXPECT_GT(coloured, 320 * 240 / 5) << "tick " << t;
      EXPECT_GT(bright, 1500) << "tick " << t;
    }
    if (t == 2701) held.assign(VPage, VPage + PageSize);
    if (t > 2701) {
      // Held keys still evaluate to within a rounding step, which may move
      // an edge pixel or two.
      int moved = 0;
      for (int32_t i = 0; i < PageSize; i += 4) moved += std::memcmp(&held[size_t(i)], VPage + i, 3) != 0;
      ASSERT_LT(moved, 20) << "tick " << t;
    }
  }
}

TEST_F(Parts, CrashFliesTheFreeCamera) {
  CopyData();
  ASSERT_EQ(RunGuest([] { Initialize_Crash(); }), 0);
  EXPECT_EQ(CrPartTime, Crash_PartTime(CrashSc->StartFrame, CrashSc->EndFrame));
  Crash_Setup(CrashSc);
  EXPECT_EQ(View, &FC);
  EXPECT_EQ(Ambient_Factor, 40.0f);
  EXPECT_EQ(Diffusive_Factor, 50.0f);
  // The free camera starts in front of the wreck: something is drawn.
  ASSERT_TRUE(Crash_Frame(CrashSc, 1, CrPartTime));
  std::vector<uint8_t> before(VPage, VPage + PageSize);
  // Holding "A" (forward) moves the camera, by dTime per frame.
  dTime = 2;
  Keyboard[0x1E] = 1;
  Vector start = FC.Pos;
  for (int i = 0; i < 20; ++i) Crash_Frame(CrashSc, 2 + i, CrPartTime);
  Keyboard[0x1E] = 0;
  EXPECT_GT(FC.Pos.z, start.z + 1);
  EXPECT_FALSE(std::equal(before.begin(), before.end(), VPage));
}

// ---------------------------------------------------------------- the show
// Presented frames of a capture, by time.
struct Frame {
  double at;
  double mean;   // mean of the three channels, 0 ... 255
  uint64_t sum;  // a checksum of the picture
};

std::vector<Frame> ReadFrames(const std::string& dir, double fps) {
  std::vector<Frame> out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.rfind("frame-", 0) != 0) continue;
    int w, h;
    std::vector<uint32_t> px;
    if (!Png_ReadRGB(dir + "/" + n, &w, &h, &px)) continue;
    double total = 0;
    uint64_t sum = 0;
    for (uint32_t p : px) {
      total += double((p >> 16) & 255) + double((p >> 8) & 255) + double(p & 255);
      sum = sum * 1000003u + p;
    }
    out.push_back({std::stod(n.substr(6)) / fps, total / (3.0 * double(px.size())), sum});
  }
  closedir(d);
  std::sort(out.begin(), out.end(), [](const Frame& a, const Frame& b) { return a.at < b.at; });
  return out;
}

TEST(Show, RunsFromTheMenusToItsEnd) {
  // Five frames a second of virtual time; Escape would be held from 170 s,
  // so exit code 0 means the show ended by itself before that, and freed
  // what it allocated.
  std::string data = CopyOfData();
  ASSERT_FALSE(data.empty());
  std::string out = data + "/frames";
  // In the sanitizer build the run is leak-checked too: a leak report ends
  // the process with another code than 0.
  ToolResult r = RunTool("ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 " + BuildDir() +
                         "/orbit-capture --data '" + data + "' --fps 5 --keys Return@1,Return@2 --until 170" +
                         " --frames 0:170 --out '" + out + "' 2>&1");
  EXPECT_EQ(r.code, 0) << r.out;
  std::vector<Frame> frames = ReadFrames(out, 5);
  ASSERT_FALSE(frames.empty());
  // Every part presents frames (the song, and the show, start about 2 s in):
  // intro to 37 s, city 47-87, fountain 87-137, greets 137-167.
  struct Part {
    const char* name;
    double from, to;
  } parts[] = {{"intro", 4, 36}, {"city", 48, 86}, {"fountain", 88, 136}, {"greets", 138, 166}};
  for (const Part& p : parts) {
    int n = 0;
    std::map<uint64_t, int> distinct;
    for (const Frame& f : frames) {
      if (f.at >= p.from && f.at < p.to) ++n, ++distinct[f.sum];
    }
    // At least half the frames a second, and a moving picture.
    EXPECT_GE(n, int((p.to - p.from) * 5 / 2)) << p.name;
    EXPECT_GT(distinct.size(), size_t(n / 2)) << p.name;
  }
  // No black stretch of more than a second once the demo is on screen.
  double blackFrom = -1, longest = 0;
  for (const Frame& f : frames) {
    if (f.at < 2) continue;
    bool black = f.mean < 2.0;
    if (black && blackFrom < 0) blackFrom = f.at;
    if (!black) blackFrom = -1;
    if (black) longest = std::max(longest, f.at - blackFrom + 0.2);
  }
  EXPECT_LE(longest, 1.0);
}

TEST(Show, EscapeHeldFromTheFountainEndsInTheGreets) {
  // The fountain only returns on Escape; the greets part, loaded next, finds
  // the key still down and ends the program with -1.
  ToolResult r = RunTool(BuildDir() + "/orbit-capture --data '" + CopyOfData() +
                         "' --fps 5 --keys Return@1,Return@2,Escape@100:20 2>&1");
  EXPECT_EQ(r.code, 255) << r.out;
}
}  // namespace
