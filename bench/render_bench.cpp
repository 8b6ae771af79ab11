// render_bench.cpp -- one frame of a reference scene through the whole
// pipeline (animate, transform, light, sort, draw, flip) against a memcpy of
// the page, and the same frame split into its stages.
//
// The scene, built with the authoring API: a textured floor of 3200
// triangles that runs under the camera (so it crosses the near plane and
// every screen edge), 20 Gouraud boxes and 12 Gouraud cylinders standing on
// it (1344 triangles), four omni lights in two colours with their flares.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "bench/ratio.h"
#include "content/art.h"
#include "engine/BRN/BRN_Author.h"
#include "engine/CAMERAS/CAMERAS.h"
#include "engine/Fillers/Fillers.h"
#include "engine/Frustrum/Frustrum.h"
#include "engine/MISC/CPU.h"
#include "engine/MISC/PREPROC.h"
#include "engine/Render/Orbit.h"
#include "engine/Render/Render.h"
#include "platform/dos.h"
#include "platform/pc.h"

namespace {
BrnScene* Reference_Scene() {
  BrnScene* s = Brn_NewScene(0, 100);
  BrnObj* floor = Brn_AddMesh(s, "Floor");
  BrnMaterialDesc tiles;
  tiles.smooth = false;
  tiles.texture = "floor.jpg";
  tiles.projection = "Planar Image Map";
  tiles.axis = 2;
  tiles.size[0] = tiles.size[1] = tiles.size[2] = 250;
  Brn_Grid(floor, 0, 0, 0, 2000, 2000, 40, 40, Brn_AddMaterial(floor, tiles));
  Brn_AddKey(floor, BrnKeyDesc{});

  // Each thing a mesh of its own, turning slowly.
  BrnMaterialDesc lit;
  lit.smooth = true;
  auto thing = [&](int i) {
    BrnObj* o = Brn_AddMesh(s, "Thing");
    uint16_t m = Brn_AddMaterial(o, lit);
    BrnKeyDesc spin;
    Brn_AddKey(o, spin);
    spin.frame = 100;
    spin.hpb[0] = float(20 + i);
    Brn_AddKey(o, spin);
    return std::make_pair(o, m);
  };
  for (int i = 0; i < 20; ++i) {
    auto [o, m] = thing(i);
    float x = float((i % 5) * 160 - 320), z = float((i / 5) * 160 - 100);
    Brn_Box(o, x, 20, z, 40, 40, 40, m);
  }
  for (int i = 0; i < 12; ++i) {
    auto [o, m] = thing(i);
    float x = float((i % 4) * 200 - 300), z = float((i / 4) * 250 + 50);
    Brn_Cylinder(o, x + 80, 0, z, 25, 120, 24, m);
  }

  const uint8_t colours[4][3] = {{255, 200, 120}, {120, 160, 255}, {255, 200, 120}, {120, 160, 255}};
  for (int i = 0; i < 4; ++i) {
    BrnLgt* l = Brn_AddOmni(s, "Lamp", colours[i][0], colours[i][1], colours[i][2]);
    BrnKeyDesc k;
    k.pos[0] = float(i * 250 - 375), k.pos[1] = 90, k.pos[2] = float(200 + i * 60);
    Brn_AddLightKey(l, k);
    Brn_AddIntensity(l, 0, 30);
    Brn_AddRange(l, 0, 10);
  }
  BrnCamera* cam = Brn_SetCamera(s, 0);
  BrnKeyDesc ck;
  ck.pos[1] = 80, ck.pos[2] = -250;
  ck.hpb[1] = 12;  // looking a little down
  Brn_AddCameraKey(cam, ck);
  return s;
}

Scene g_sc;

// The machine, a 320 x 240 x 32 mode, the engine as start-up leaves it, and
// the scene loaded and prepared as a part does.
void Setup() {
  static bool once = [] {
    BenchVideo();
    VBE2_Driver(0x156 | 0x4000);
    VESA_Surface2Global(Screen);
    Init_Identities();
    Detect_MMX();
    Cpu_Probe();
    Fpu_SetControlWord(Orbit_FPUCW(Fpu_GetControlWord()));
    Init_FreeCamera();
    char tmpl[] = "/tmp/orbit-render-bench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    mkdir((dir + "/Textures").c_str(), 0755);
    Write_JPEG(dir + "/Textures/floor.jpg", Art_FloorTexture());
    BrnScene* s = Reference_Scene();
    std::vector<uint8_t> bytes = Write_BRN(s);
    FILE* f = std::fopen((dir + "/REF.BRN").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    dos_setroot(dir);
    LoadBRN(&g_sc, "REF.BRN");
    Preprocess_Scene(&g_sc);
    g_sc.FarZ = 25000;
    CurScene = &g_sc;
    Alloc_DrawLists(&g_sc);
    View = g_sc.Cameras;
    Frust_SetFar(g_sc.FarZ);
    Ambient_Factor = 16;
    Diffusive_Factor = 1500;
    ImageSize = 1000;
    CurFrame = 50;
    return true;
  }();
  (void)once;
}

void Geometry() {
  Animate_Objects(&g_sc);
  Transform_Objects(&g_sc);
  Lighting(&g_sc);
}

void Frame() {
  std::memset(VPage, 0, size_t(PageSize));
  Geometry();
  if (CAll) {
    Radix_SortingASM(FList, SList, CAll);
    Render();
  }
  Flip(Screen);
}
}  // namespace

static void BM_RenderFrame(benchmark::State& st) {
  Setup();
  Frame();
  RatioToMemcpy(st, Frame);
  st.counters["faces"] = double(CPolys);
  st.counters["flares"] = double(COmnies);
}
BENCHMARK(BM_RenderFrame);

// Animation, transform and lighting.
static void BM_RenderTransform(benchmark::State& st) {
  Setup();
  RatioToMemcpy(st, Geometry);
}
BENCHMARK(BM_RenderTransform);

static void BM_RenderSort(benchmark::State& st) {
  Setup();
  Geometry();
  RatioToMemcpy(st, [] { Radix_SortingASM(FList, SList, CAll); });
}
BENCHMARK(BM_RenderSort);

// The draw dispatch with the clipper and the fillers, on the sorted list.
static void BM_RenderFill(benchmark::State& st) {
  Setup();
  Geometry();
  Radix_SortingASM(FList, SList, CAll);
  RatioToMemcpy(st, [] {
    std::memset(VPage, 0, size_t(PageSize));
    Render();
  });
}
BENCHMARK(BM_RenderFill);

BENCHMARK_MAIN();
