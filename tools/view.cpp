// view.cpp -- orbit-view: looks at a scene file through the engine, the way a
// scene part draws it. With --png it draws one frame headless and writes the
// page as a PNG (same arguments, same bytes); without, it plays the scene in
// a window in a loop, through the scene's camera or the free camera.
//
//   orbit-view [--data DIR] [--frame F] [--png OUT] [--ambient A] [--diffuse D]
//              [--image-size S] [--free] SCENE
//
// Exit codes: 0; the loader's code for a bad scene; 1 for a file that cannot
// be read or written; 2 for wrong options.
#include <libgen.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/BRN/BRN.h"
#include "engine/CAMERAS/CAMERAS.h"
#include "engine/Fillers/Fillers.h"
#include "engine/Frustrum/Frustrum.h"
#include "engine/ISR/ISR.h"
#include "engine/MISC/CPU.h"
#include "engine/MISC/PREPROC.h"
#include "engine/Math/Math.h"
#include "engine/Render/Orbit.h"
#include "engine/Render/Render.h"
#include "engine/VESA/VESA.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/console.h"
#include "platform/sdl/host_sdl.h"
#include "platform/textfont.h"
#include "tools/cli.h"
#include "tools/file_out.h"
#include "tools/png_io.h"

namespace {
constexpr const char* kName = "orbit-view";

void Usage(FILE* to) {
  std::fprintf(to,
               "Usage: orbit-view [OPTION]... SCENE\n"
               "Plays a .BRN scene through the engine on a 320 x 240 x 32 surface: in a window, or\n"
               "one frame to a PNG file.\n"
               "  --data DIR        where the scene's texture names resolve (default: .)\n"
               "  --frame F         with --png: the frame drawn (default: the scene's first)\n"
               "  --png OUT         draw one frame into OUT and exit, no window\n"
               "  --ambient A, --diffuse D, --image-size S\n"
               "                    lighting factors and flare size (16, 1500, 50)\n"
               "  --free            start at the free camera, placed at the scene camera's view\n"
               "  --help            this text;  --version  the program's version\n"
               "In the window: F scene/free camera, P pause, S statistics, Escape ends.\n"
               "Exit status: 0; the loader's code for a damaged scene (1, 200); 1 a file that\n"
               "cannot be read; 2 wrong options or no display; 74 OUT could not be written.\n");
}

struct Options {
  std::string data = ".";
  std::string png;
  std::string sceneDir, sceneFile;  // the scene's folder and its name there
  bool haveFrame = false;
  float frame = 0;
  // The greets part's factors.
  float ambient = 16, diffuse = 1500, imageSize = 50;
  bool free = false;
};
Options g_opt;
Scene g_sc;

// Keys of the window, set-1 scan codes.
constexpr int Key_F = 0x21, Key_P = 0x19, Key_S = 0x1F;

bool ParseFloat(const char* s, float* out) {
  char* end;
  double v = std::strtod(s, &end);
  if (!*s || *end || !std::isfinite(v)) return false;
  *out = float(v);
  return true;
}

// Reads the scene as LoadBRN does, but the file is found in its own folder
// while its textures resolve in the data folder.
void Load_Scene() {
  dos_setroot(g_opt.sceneDir);
  BrnScene* image = ReadBRN(g_opt.sceneFile.c_str());
  dos_setroot(g_opt.data);
  SceneGroup = &g_sc;
  Scene* sc = ConvertBRN(image);
  Delete_Scene(image);
  g_sc = *sc;
  std::free(sc);
}

// The engine as a part finds it after start-up: identities, the processor
// probe, the FPU rounding the fillers count on, a 320 x 240 x 32 main page.
void Start_Engine() {
  Init_Identities();
  Detect_MMX();
  Cpu_Probe();
  Fpu_SetControlWord(Orbit_FPUCW(Fpu_GetControlWord()));
  Initialize_VESA();
  Set_Screen(320, 240, 32, 0, 0.0f);
  VESA_Surface2Global(Screen);
  Init_FreeCamera();
}

// The greets part's set-up, with the viewer's factors.
void Prepare_Scene() {
  Load_Scene();
  Preprocess_Scene(&g_sc);
  g_sc.FarZ = 25000.0f;
  g_sc.Flags |= 4;
  CurScene = &g_sc;
  Alloc_DrawLists(&g_sc);
  View = g_sc.Cameras;
  Frust_SetFar(g_sc.FarZ);
  Ambient_Factor = g_opt.ambient;
  Diffusive_Factor = g_opt.diffuse;
  ImageSize = g_opt.imageSize;
}

// The free camera takes over the view the scene camera has now.
void Take_FreeCamera() {
  _Camera_* c = g_sc.Cameras;
  FC.Pos = c->Pos;
  FC.Tgt = c->Tgt;
  FC.Roll = c->Roll;
  FC.FOV = c->FOV;
  Matrix_Copy(FC.Rot, c->Rot);
  CalcPersp(&FC);
  FV = FT = Vector{0, 0, 0};
  View = &FC;
}

void Draw_Frame() {
  std::memset(VPage, 0, size_t(PageSize));
  Animate_Objects(&g_sc);
  Transform_Objects(&g_sc);
  Lighting(&g_sc);
  if (CAll) {
    Radix_SortingASM(FList, SList, CAll);
    Render();
  }
}

// A line of text in the text screen's 8 x 16 characters, white on the page.
void Page_Text(int x, int y, const char* s) {
  for (; *s && x + 8 <= XRes; ++s, x += 8) {
    const uint8_t* g = TextFont8x16[uint8_t(*s)];
    for (int r = 0; r < 16 && y + r < YRes; ++r) {
      uint32_t* row = reinterpret_cast<uint32_t*>(VPage) + YOffs[y + r] + x;
      for (int b = 0; b < 8; ++b) {
        if (g[r] & (0x80 >> b)) row[b] = 0x00FFFFFF;
      }
    }
  }
}

int Png_Guest() {
  Start_Engine();
  Prepare_Scene();
  CurFrame = g_opt.haveFrame ? g_opt.frame : g_sc.StartFrame;
  if (g_opt.free) {
    Animate_Objects(&g_sc);
    Restore_Splines(&g_sc);
    Take_FreeCamera();
  }
  Draw_Frame();
  std::vector<uint32_t> px(size_t(XRes) * size_t(YRes));
  // Page pixels are blue, green, red, unused: 00RRGGBB as a little-endian word.
  std::memcpy(px.data(), VPage, px.size() * 4);
  for (uint32_t& p : px) p &= 0x00FFFFFF;
  std::string why;
  if (!Png_WriteRGB(g_opt.png, XRes, YRes, px, &why)) {
    std::printf("orbit-view: %s\n", why.c_str());
    return Tool_WriteFailed;
  }
  return 0;
}

int Window_Guest() {
  Start_Engine();
  Prepare_Scene();
  VBE2_Driver(0x156 | 0x4000);  // 320 x 240 x 32, linear
  VESA_Surface2Global(Screen);
  Install_8();
  Install_9();
  Timer_Freq = 100;
  Set_Rate(11931);
  std::printf("orbit-view: F free camera (End/PgDn/+/-/A/Z move, arrows/Home/PgUp turn, ,/. speed), "
              "P pause, S statistics, Esc quits\n");

  const float start = g_sc.StartFrame, range = g_sc.EndFrame - g_sc.StartFrame;
  const float first = g_opt.haveFrame ? g_opt.frame : start;
  if (g_opt.free) {
    CurFrame = first;
    Animate_Objects(&g_sc);
    Take_FreeCamera();
  }
  double played = 0;  // ticks of play since the first frame
  int32_t last = Timer.load();
  const int32_t opened = last;
  bool paused = false, stats = false;
  bool was[128] = {};
  float prevFrame = first;
  while (!Keyboard[Key_Escape].load()) {
    bool now[128];
    for (int k = 0; k < 128; ++k) now[k] = Keyboard[k].load() != 0;
    auto pressed = [&](int k) { return now[k] && !was[k]; };
    if (pressed(Key_F)) {
      if (View == &FC) {
        View = g_sc.Cameras;
      } else {
        Take_FreeCamera();
      }
      std::printf("orbit-view: %s camera\n", View == &FC ? "free" : "scene");
    }
    if (pressed(Key_P)) paused = !paused;
    if (pressed(Key_S)) stats = !stats;
    std::memcpy(was, now, sizeof was);

    int32_t t = Timer.load();
    dTime = float(t - last);
    last = t;
    if (!paused) played += dTime;
    // 30 scene frames per 100 ticks, over and over.
    float f = first;
    if (range > 0) {
      float into = std::fmod(first - start + float(played * 0.3), range);
      f = start + (into < 0 ? into + range : into);
    }
    // Track caches only search forward: a new round starts them again.
    if (f < prevFrame) Restore_Splines(&g_sc);
    prevFrame = f;
    CurFrame = f;
    if (View == &FC) Dynamic_Camera();
    Draw_Frame();
    if (t - opened < 500) Page_Text(4, 4, "F free cam  P pause  S stats  Esc");
    if (stats) {
      char line[64];
      std::snprintf(line, sizeof line, "P%u F%u S%u %s%.0f", CPolys, COmnies, CPcls, paused ? "|| " : "", double(f));
      Page_Text(4, YRes - 20, line);
    }
    Flip(Screen);
  }
  Restore_9();
  Restore_8();
  Set_Rate(0xFFFF);
  SetVGAMode(3);
  return 0;
}

[[noreturn]] void UsageError(const std::string& why) { std::exit(Cli_UsageError(kName, Usage, why)); }

// The options into g_opt; the scene's path is returned (a usage error ends
// the program).
std::string ParseArgs(int argc, char** argv) {
  std::string scene;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (Cli_IsInfoOption(argv[i])) std::exit(Cli_Answer(argv[i], kName, Usage));
    if (a == "--free") {
      g_opt.free = true;
      continue;
    }
    if (a.size() > 1 && a[0] == '-') {
      if (a != "--data" && a != "--frame" && a != "--png" && a != "--ambient" && a != "--diffuse" &&
          a != "--image-size") {
        UsageError("unknown option " + a);
      }
      if (i + 1 >= argc) UsageError("missing value after " + a);
      const char* v = argv[++i];
      bool ok = true;
      if (a == "--data") {
        g_opt.data = v;
      } else if (a == "--png") {
        g_opt.png = v;
        ok = *v != 0;
      } else if (a == "--frame") {
        ok = ParseFloat(v, &g_opt.frame);
        g_opt.haveFrame = true;
      } else if (a == "--ambient") {
        ok = ParseFloat(v, &g_opt.ambient) && g_opt.ambient >= 0;
      } else if (a == "--diffuse") {
        ok = ParseFloat(v, &g_opt.diffuse);
      } else {
        ok = ParseFloat(v, &g_opt.imageSize);
      }
      if (!ok) UsageError("bad value '" + std::string(v) + "' for " + a);
      continue;
    }
    if (!scene.empty()) UsageError("one scene at a time");
    scene = a;
  }
  if (scene.empty()) UsageError("no scene given");
  return scene;
}

// The data folder and the scene (a plain file that opens) as full paths in
// g_opt; false with the reason printed when either is missing.
bool FindFiles(const std::string& scene) {
  char* data = realpath(g_opt.data.c_str(), nullptr);
  struct stat st;
  if (!data || stat(data, &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "orbit-view: data directory %s not found\n", g_opt.data.c_str());
    std::free(data);
    return false;
  }
  g_opt.data = data;
  std::free(data);
  char* real = realpath(scene.c_str(), nullptr);
  FILE* probe = real ? std::fopen(real, "rb") : nullptr;
  if (!probe || stat(real, &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "orbit-view: cannot open %s\n", scene.c_str());
    if (probe) std::fclose(probe);
    std::free(real);
    return false;
  }
  std::fclose(probe);
  std::string dir = real, base = real;
  std::free(real);
  g_opt.sceneDir = dirname(dir.data());
  g_opt.sceneFile = basename(base.data());
  return true;
}

// The picture run, headless. The engine's start-up chatter stays out of the
// way: what the program printed is shown only for a failure (its last line,
// the reason) and for warnings about the scene.
int RunForPicture(MachineConfig cfg) {
  cfg.headless = true;
  cfg.echoConsole = false;
  Machine_Init(cfg);
  Console_Install();
  Console_KeepTranscript(true);
  int code = Machine_RunGuest(Png_Guest);
  std::string said = Console_TakeTranscript();
  Console_SetEcho(true);
  std::vector<std::string> lines;
  for (size_t at = 0; at < said.size();) {
    size_t end = said.find('\n', at);
    if (end == std::string::npos) end = said.size();
    if (end > at) lines.push_back(said.substr(at, end - at));
    at = end + 1;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    bool last = i + 1 == lines.size();
    if ((code && last) || lines[i].find("arning") != std::string::npos) std::printf("%s\n", lines[i].c_str());
  }
  return code;
}
}  // namespace

int main(int argc, char** argv) {
  const std::string scene = ParseArgs(argc, argv);
  if (!FindFiles(scene)) return 1;
  MachineConfig cfg;
  cfg.dataRoot = g_opt.data;
  if (!g_opt.png.empty()) return RunForPicture(cfg);
  return SdlHost_Run(Window_Guest, cfg);
}
