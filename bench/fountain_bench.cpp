// fountain_bench.cpp -- one frame of the fountain part at its heaviest: all
// 500 jet particles and all 1500 emitter sparks alive, a bolt of the highest
// power, and the vortex re-warped and drawn; against memcpys of the page.
// Reads the generated data set next to the build (build/data).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "bench/ratio.h"
#include "demo/fountain.h"
#include "engine/CAMERAS/CAMERAS.h"
#include "engine/ISR/ISR.h"
#include "engine/Render/Render.h"
#include "engine/VESA/VESA.h"
#include "platform/dos.h"

namespace {
void NoFlip(VESA_Surface*) {}

// Loads the scene once; then runs the part for nine seconds up to `tick`
// (the animation caches reset first, so any tick can be chosen), fills every
// jet slot from the living drops (jittered) so all 500 are drawn, and stops
// the clock: no drop lands, and the sparks fill their blocks within a few
// dozen frames.
void Prepare(int32_t tick) {
  static bool loaded = [] {
    BenchVideo();
    VBE2_Driver(0x156 | 0x4000);
    VESA_Surface2Global(Screen);
    dos_setroot(BenchDataDir());
    Active_Font = LoadAFT("Fonts\\Standard.AFT");
    dos_srand(1);
    Initialize_Fountain();
    return true;
  }();
  static bool begun = false;
  static int32_t prepared = -1;
  (void)loaded;
  if (prepared == tick) return;
  if (begun) Free_DrawLists();
  begun = true;
  prepared = tick;
  Restore_Splines(FntSc);
  Timer = tick - 900;
  Fountain_Begin();
  SwCarry = 0;
  LightningFlag = 7;
  for (int32_t t = tick - 900; t <= tick; t += 2) {
    Timer = t;
    Fountain_Frame(Timer.load());
  }
  Particle* p = FntSc->Pcls;
  uint32_t alive = 0;
  for (uint32_t i = 0; i < Fnt_JetCount; ++i) alive += (p[i].Flags & Pcl_Alive) != 0;
  for (uint32_t i = 0, from = 0; i < Fnt_JetCount && alive; ++i) {
    if (p[i].Flags & Pcl_Alive) continue;
    while (!(p[from].Flags & Pcl_Alive)) from = (from + 1) % Fnt_JetCount;
    p[i].V.Pos = p[from].V.Pos;
    p[i].V.Pos.x += float(dos_rand() % 21 - 10);
    p[i].V.Pos.z += float(dos_rand() % 21 - 10);
    p[i].Vel = p[from].Vel;
    p[i].R = p[from].R;
    p[i].G = p[from].G;
    p[i].B = p[from].B;
    p[i].Flags = p[from].Flags;
    from = (from + 1) % Fnt_JetCount;
  }
  for (int i = 0; i < 60; ++i) Fountain_Frame(Timer.load());
}

void ReserveBolt() {
  // Down through the vortex onto the fountain, in the picture.
  Vector src{60, 1343, 40}, targ{0, 0, 0};
  Reserve_Lightning_Bolt(&src, &targ, 70);
}
}  // namespace

static void BM_FountainHeaviestFrame(benchmark::State& st) {
  Prepare(4800);
  RatioToMemcpy(st, [] {
    ReserveBolt();
    Fountain_Frame(Timer.load());
  });
  st.counters["pcls"] = double(CPcls);
  st.counters["polys"] = double(CPolys);
}
BENCHMARK(BM_FountainHeaviestFrame);

// A strike across the plaza (most polygons in view), every particle alive, no vortex.
static void BM_FountainStrikeFrame(benchmark::State& st) {
  Prepare(1502);
  RatioToMemcpy(st, [] {
    Vector src{Pylon[1].x + 40, Pylon[1].y + 1000, Pylon[1].z - 30}, targ{Pylon[1].x, 0, Pylon[1].z};
    Reserve_Lightning_Bolt(&src, &targ, 50);
    Fountain_Frame(Timer.load());
  });
  st.counters["pcls"] = double(CPcls);
  st.counters["polys"] = double(CPolys);
}
BENCHMARK(BM_FountainStrikeFrame);

// The same frame without its flip to the display.
static void BM_FountainFrameNoFlip(benchmark::State& st) {
  Prepare(4800);
  FlipRoutine keep = Flip;
  Flip = NoFlip;
  RatioToMemcpy(st, [] {
    ReserveBolt();
    Fountain_Frame(Timer.load());
  });
  Flip = keep;
}
BENCHMARK(BM_FountainFrameNoFlip);

static void BM_VortexDistort(benchmark::State& st) {
  Prepare(4800);
  RatioToMemcpy(st, [] { Vortex_Distort(Timer.load()); });
}
BENCHMARK(BM_VortexDistort);

static void BM_ParticleKinematics(benchmark::State& st) {
  Prepare(4800);
  RatioToMemcpy(st, [] { Particle_Kinematics(FntSc, Timer.load()); });
}
BENCHMARK(BM_ParticleKinematics);

static void BM_Bolt(benchmark::State& st) {
  Prepare(4800);
  RatioToMemcpy(st, [] {
    dos_srand(7);
    Lightning_Bolt(Vector{60, 1343, 40}, Vector{0, 0, 0}, 70);
  });
}
BENCHMARK(BM_Bolt);

BENCHMARK_MAIN();
