// End to end: the program and its tools on the shipped data set. Whole
// headless runs of the show through orbit-capture (the intro, Escape in each
// part, the show from the menus to its end), the parts on the shipped scenes,
// and the shipped scenes as the inspector and the engine read them.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "demo/city.h"
#include "demo/crash.h"
#include "demo/demo.h"
#include "demo/fountain.h"
#include "demo/greets.h"
#include "engine/BRN/BRN.h"
#include "engine/CAMERAS/CAMERAS.h"
#include "engine/Frustrum/Frustrum.h"
#include "engine/ISR/ISR.h"
#include "engine/Render/Orbit.h"
#include "engine/Render/Render.h"
#include "engine/VESA/VESA.h"
#include "platform/dos.h"
#include "platform/headless/headless.h"
#include "platform/kbd.h"
#include "platform/sound_host.h"
#include "show/Timeline.h"
#include "tests/e2e.h"
#include "tests/engine_state.h"
#include "tests/guest.h"
#include "tests/parts.h"
#include "tests/run_tool.h"
#include "tests/screen.h"
#include "tools/png_io.h"

namespace {
ToolResult Capture(const std::string& data, const std::string& args) {
  return RunTool(BuildDir() + "/orbit-capture --data '" + data + "' " + args + " 2>&1");
}

// ---------------------------------------------------------------- the intro
TEST(IntroRun, DeterministicShotsAndEscape) {
  std::string out1 = CopyOfData(), out2 = CopyOfData();
  ASSERT_FALSE(out1.empty());
  const std::string keys = "--keys Return@1,Return@2 --shots 8,18,36,43 --until 47";
  ToolResult a = Capture(out1, keys + " --out '" + out1 + "/shots'");
  ToolResult b = Capture(out2, keys + " --out '" + out2 + "/shots'");
  EXPECT_EQ(a.out.find("had not ended"), std::string::npos) << a.out;
  EXPECT_EQ(a.code, b.code);
  for (const char* s : {"8", "18", "36", "43"}) {
    std::vector<uint8_t> pa = ReadBytes(out1 + "/shots/shot-" + std::string(s) + ".png");
    EXPECT_GT(pa.size(), 1000u) << s;
    EXPECT_TRUE(pa == ReadBytes(out2 + "/shots/shot-" + std::string(s) + ".png")) << s;
  }
  // At 43 s the logo is on screen, still and whole: it is the logo image.
  int w, h;
  std::vector<uint32_t> px;
  ASSERT_TRUE(Png_ReadRGB(out1 + "/shots/shot-43.png", &w, &h, &px));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  long blueish = 0;
  for (uint32_t p : px) blueish += (p & 0xFF) > ((p >> 16) & 0xFF);
  EXPECT_GT(blueish, long(px.size()) / 2);  // deep-blue starfield
}

TEST(IntroRun, EscapeDuringTheIntroEndsWithMinusOne) {
  ToolResult r = Capture(CopyOfData(), "--keys Return@1,Return@2,Escape@10:1");
  EXPECT_EQ(r.code, 255) << r.out;
  EXPECT_EQ(r.out.find("orbit-capture: the program had not ended"), std::string::npos);
}

TEST(IntroRun, MissingImageIsATextureError) {
  std::string data = CopyOfData();
  ASSERT_EQ(std::system(("rm '" + data + "/Textures/Gfx.JPG'").c_str()), 0);
  ToolResult r = Capture(data, "--keys Return@1,Return@2 --until 5");
  EXPECT_NE(r.out.find("Error Loading texture!\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.code, 1);
}

TEST(IntroRun, TheMusicPlaysUnderTheIntro) {
  std::string data = CopyOfData();
  ToolResult r = Capture(data, "--keys Return@1,Return@2 --until 40 --wav '" + data + "/m.wav'");
  std::vector<uint8_t> wav = ReadBytes(data + "/m.wav");
  ASSERT_GT(wav.size(), 44u + size_t(Sound_Rate) * 4 * 30);
  const int16_t* s = reinterpret_cast<const int16_t*>(wav.data() + 44);
  size_t n = (wav.size() - 44) / 2;
  double sum = 0;
  int peak = 0;
  for (size_t i = 0; i < n; ++i) {
    sum += double(s[i]) * s[i];
    peak = std::max(peak, std::abs(int(s[i])));
  }
  EXPECT_GT(std::sqrt(sum / double(n)), 1000.0);  // not silent
  EXPECT_LT(peak, 32000);                         // below full scale
}

// ---------------------------------------------------------------- the city
TEST_F(CityParts, AFrameWithoutEntriesKeepsThePreviousPicture) {
  ASSERT_TRUE(CopyScenesAndTextures(dir_));
  ASSERT_EQ(RunGuest([] { Initialize_City(); }), 0);
  City_Setup();
  ASSERT_NE(RflObj, nullptr);
  EXPECT_TRUE(City_Frame(100));
  EXPECT_EQ(Flips, 1);
  // Nothing left to enter: no faces, no lights.
  std::vector<uint32_t> faces;
  for (_TriMesh_* m = CitySc->TriMeshes; m; m = m->Next) {
    faces.push_back(m->FNum);
    m->FNum = 0;
  }
  _Omni_* lights = CitySc->Omnies;
  CitySc->Omnies = nullptr;
  EXPECT_FALSE(City_Frame(104));
  EXPECT_EQ(CAll, 0u);
  EXPECT_EQ(Flips, 1);  // the screen keeps the last picture
  CitySc->Omnies = lights;
  size_t i = 0;
  for (_TriMesh_* m = CitySc->TriMeshes; m; m = m->Next) m->FNum = faces[i++];
  EXPECT_TRUE(City_Frame(108));
  EXPECT_EQ(Flips, 2);
  // Both passes drew: the water's faces are in the normal pass only.
  _TriMesh_* water = static_cast<_TriMesh_*>(RflObj->Data);
  bool waterDrawn = false;
  for (uint32_t k = 0; k < CAll; ++k) waterDrawn |= FList[k] >= water->Faces && FList[k] < water->Faces + water->FNum;
  EXPECT_TRUE(waterDrawn);
  Free_DrawLists();
}

// Every mesh of the shipped scene stands at world height 0 with nothing below
// its own plane y = 0, so its mirror image is its reflection in the water.
TEST_F(CityParts, TheShippedSceneStandsOnTheWaterPlane) {
  ASSERT_TRUE(CopyScenesAndTextures(dir_));
  Scene* sc = static_cast<Scene*>(std::calloc(1, sizeof(Scene)));
  ASSERT_EQ(RunGuest([&] { LoadBRN(sc, "Scenes\\CITY.BRN"); }), 0);
  int meshes = 0;
  for (_TriMesh_* m = sc->TriMeshes; m; m = m->Next, ++meshes) {
    float low = 1e9f;
    for (uint32_t i = 0; i < m->VNum; ++i) low = std::min(low, m->Verts[i].Pos.y);
    EXPECT_GE(low, 0.0f) << meshes;
    for (uint32_t k = 0; k < m->PosTrack.NumKeys; ++k) EXPECT_EQ(m->PosTrack.Keys[k].Val.y, 0.0f) << meshes;
  }
  EXPECT_GT(meshes, 40);
  int lights = 0;
  for (_Omni_* o = sc->Omnies; o; o = o->Next) ++lights;
  EXPECT_GE(lights, 6);
  ASSERT_NE(sc->Cameras, nullptr);
  // Key frames on the 200-frame phrases.
  const KeyTrack& path = sc->Cameras->PosTrack;
  ASSERT_GE(path.NumKeys, 6u);
  for (float f : {0.0f, 200.0f, 400.0f, 600.0f, 800.0f, 1000.0f}) {
    bool found = false;
    for (uint32_t k = 0; k < path.NumKeys; ++k) found |= path.Keys[k].Frame == f;
    EXPECT_TRUE(found) << f;
  }
}

bool g_playingAtExit = true;
int32_t g_timerAtExit = 0;
int ShowThenRecord() {
  try {
    return Demo_Main();
  } catch (const DosExit&) {
    g_playingAtExit = Sound_Playing();
    g_timerAtExit = Timer.load();
    throw;
  }
}

TEST(CityRun, EscapeDuringTheCityStopsTheMusicAndEndsWithMinusOne) {
  ResetEngineState();  // a fresh start: nothing left from earlier machines
  HeadlessRun run;
  run.machine.dataRoot = CopyOfData();
  ASSERT_FALSE(run.machine.dataRoot.empty());
  for (auto [name, at, hold] : {std::tuple{"Return", 1.0, 0.05}, {"Return", 2.0, 0.05}, {"Escape", 50.0, 1.0}}) {
    HeadlessKey k;
    ASSERT_TRUE(Kbd_LookupName(name, &k.code, &k.extended));
    k.at = at;
    k.hold = hold;
    run.keys.push_back(k);
  }
  int code = Headless_Run(ShowThenRecord, run);
  EXPECT_EQ(code, 255);
  EXPECT_FALSE(run.endedByHost);
  EXPECT_LT(run.endTime, 51.0);     // it ended on the Escape
  EXPECT_FALSE(g_playingAtExit);    // the music was stopped before the exit
  EXPECT_LT(g_timerAtExit, 0);      // about 300 ticks into the part, less its 4000
  EXPECT_GT(g_timerAtExit, -4000);
}

TEST(CityScene, TheShippedSceneHasItsWaterAndItsFlight) {
  ToolResult r = RunTool("ASAN_OPTIONS=detect_leaks=0 '" + BuildDir() + "/orbit-brninfo' '" + DataDir() +
                         "/Scenes/CITY.BRN'");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("{\"name\":\"water.lwo\""), std::string::npos);
  EXPECT_NE(r.out.find("\"start\":0,\"end\":1000"), std::string::npos);
  EXPECT_NE(r.out.find("\"flags\":32,\"texture\":\"Textures//CWATER.JPG\""), std::string::npos);  // see-through
}

// ---------------------------------------------------------------- the fountain
// A world point through the scene camera at the current frame; false when
// it is behind the camera.
bool Project(const Vector& p, float* sx, float* sy) {
  Vector d{p.x - View->Pos.x, p.y - View->Pos.y, p.z - View->Pos.z};
  const Matrix& M = View->Rot;
  Vector c{M[0][0] * d.x + M[0][1] * d.y + M[0][2] * d.z, M[1][0] * d.x + M[1][1] * d.y + M[1][2] * d.z,
           M[2][0] * d.x + M[2][1] * d.y + M[2][2] * d.z};
  if (c.z < 1) return false;
  *sx = FOVX * c.x / c.z + float(CntrX);
  *sy = float(CntrY) - FOVY * c.y / c.z;
  return true;
}

bool InPicture(const Vector& p) {
  float x, y;
  return Project(p, &x, &y) && x >= 0 && x < 320 && y >= 0 && y < 240;
}

// The share of the picture inside the vortex disc of radius r round
// Vortex_Center (in its own horizontal plane), sampled on a 64 x 48 grid.
float VortexShare(float r) {
  std::vector<std::pair<float, float>> ring;
  for (int i = 0; i < 96; ++i) {
    float a = 2 * 3.14159265f * float(i) / 96, x, y;
    if (!Project(Vector{Vortex_Center.x + r * std::cos(a), Vortex_Center.y, Vortex_Center.z + r * std::sin(a)}, &x, &y))
      return 0;
    ring.push_back({x, y});
  }
  int inside = 0;
  for (int gy = 0; gy < 48; ++gy) {
    for (int gx = 0; gx < 64; ++gx) {
      float px = (float(gx) + 0.5f) * 5, py = (float(gy) + 0.5f) * 5;
      bool in = false;
      for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        auto [xi, yi] = ring[i];
        auto [xj, yj] = ring[j];
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
      }
      inside += in;
    }
  }
  return float(inside) / (64 * 48);
}

// How steeply the ray through picture point (sx, sy) climbs (world y of the
// ray whose depth along the view is 1): below zero it looks down.
float RayRise(float sx, float sy) {
  const Matrix& M = View->Rot;
  return M[0][1] * (sx - float(CntrX)) / FOVX + M[1][1] * (float(CntrY) - sy) / FOVY + M[2][1];
}

// The shipped scene's camera: at each strike the struck pylon stands in the
// picture from its foot to its top, with the sky above it where the bolt
// comes down; the growing vortex covers a third of the picture at two thirds
// of its size and half of it at its full size. Between the jet and the
// vortex's first frame the camera looks down on the basin with no sky in
// the picture, while the shots either side look up into it: the cuts into
// and out of that look read as new pictures.
TEST(FountainScene, CameraFramesTheStrikesAndTheVortex) {
  ResetEngineState();
  std::string dir = FreshScreen();
  ASSERT_TRUE(CopyScenesAndTextures(dir));
  Scene* sc = static_cast<Scene*>(std::calloc(1, sizeof(Scene)));
  ASSERT_EQ(RunGuest([&] { LoadBRN(sc, "Scenes\\Fountain.BRN"); }), 0);
  Fnt_FindPylons(sc);
  View = sc->Cameras;
  ASSERT_NE(View, nullptr);
  auto at = [&](int32_t t) {
    CurFrame = (sc->EndFrame - sc->StartFrame) * float(t) / float(FNTPartTime) + sc->StartFrame;
    Animate_Objects(sc);
  };
  for (int i = 0; i < Show::Strikes; ++i) {
    at(Show::StrikeAt[i] + 1);
    const Vector& top = Pylon[i];
    EXPECT_TRUE(InPicture(top)) << "pylon " << i;
    EXPECT_TRUE(InPicture(Vector{top.x, 5, top.z})) << "pylon " << i;
    EXPECT_TRUE(InPicture(Vector{top.x, top.y + 60, top.z})) << "pylon " << i;
  }
  // In time order from here on: the tracks' key cache only moves forward.
  const int32_t down = Show::VortexFrom - Show::TicksPerBar;
  at(down - 1);
  EXPECT_GT(RayRise(160, 120), 0);
  for (int32_t t = down; t < Show::VortexFrom; t += 20) {
    at(t);
    for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {319, 239}}) {
      EXPECT_LT(RayRise(float(x), float(y)), 0) << t << " corner " << x << "," << y;
    }
  }
  at(Show::VortexFrom);
  EXPECT_GT(RayRise(160, 120), 0);
  const int32_t third = Show::VortexFrom + (Show::VortexFull - Show::VortexFrom) * 2 / 3;
  struct Case {
    int32_t t;
    float least;
  } cases[] = {{third, 1 / 3.0f}, {Show::VortexFull + 100, 0.5f}, {Show::FountainLength - 2, 0.5f}};
  for (const Case& c : cases) {
    at(c.t);
    EXPECT_GE(VortexShare(150 * Fnt_VortexScale(c.t)), c.least) << c.t;
  }
  ResetEngineState();
}

// ---------------------------------------------------------------- the greets and the crash
TEST_F(Parts, GreetsSceneAndItsFrames) {
  ASSERT_TRUE(CopyScenesAndTextures(dir_));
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
  ASSERT_TRUE(CopyScenesAndTextures(dir_));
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
