// One intro frame (four grid mappings, two Modulate, the cross-fade and the
// flip to a 32-bit mode) against eight memcpys of the page, with the layers
// as the show has them at 5, 15, 27 and 33 s: the intro's own images from the
// data set, and every value the frames carry (the turn of the planes, the
// origin, the frame count, the credit layers' zoom) as a run at 50 frames a
// second leaves them. Then the frame's pieces apart at the same moments.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bench/ratio.h"
#include "demo/glat.h"
#include "engine/DPMI/DPMI.h"
#include "engine/Render/Orbit.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {
// Seconds of song time (Timer / 100) the benchmarks look at.
constexpr int kSeconds[] = {5, 15, 27, 33};

GlatoState& Intro() {
  static GlatoState g = [] {
    BenchVideo();
    VBE2_Driver(0x156 | 0x4000);
    VESA_Surface2Global(Screen);
    dos_setroot(BenchDataDir());
    GlatoState s{};
    Glato_Load(&s);
    return s;
  }();
  return g;
}

// The values that frames carry over, as a run at 50 frames a second (two
// ticks a frame, the capture's rate) has them when it draws tick t.
struct Moment {
  int32_t t;
  float rx, ry;
  Vector origin;
  int32_t frames;
};

Moment Replay(GlatoState& g, int32_t t) {
  Moment m{t, 0, 0, {0, 0, 0}, 0};
  // The zoom factors stop following the ramp part-way into each phase: fill
  // the grids frame by frame up to t so they hold what the show's do.
  for (int32_t tick = 0; tick < t; tick += 2) {
    int phase;
    Glato_SetAngles(m.rx, m.ry, 0);
    Frames = m.frames;
    Glato_FillGrids(&g, Glato_PhaseRamp(tick, &phase), &m.origin);
    m.rx += 0.01f;
    m.ry += 0.01f;
    m.origin.z += 0.01f;
    ++m.frames;
  }
  // And the grids of tick t itself, for the layer benchmarks.
  int phase;
  Glato_SetAngles(m.rx, m.ry, 0);
  Frames = m.frames;
  Glato_FillGrids(&g, Glato_PhaseRamp(t, &phase), &m.origin);
  return m;
}

// Back to the moment before every frame: the frame moves the carried values on.
inline void Restore(const Moment& m, Vector* origin) {
  Glato_SetAngles(m.rx, m.ry, 0);
  *origin = m.origin;
  Frames = m.frames;
}
}  // namespace

// Everything an intro frame does at each moment, against eight page copies.
static void BM_IntroFrame(benchmark::State& st) {
  GlatoState& g = Intro();
  const Moment m = Replay(g, kSeconds[st.range(0)] * 100);
  Vector origin;
  RatioToMemcpy(
      st,
      [&] {
        Restore(m, &origin);
        Glato_Frame(&g, m.t, &origin);
      },
      8);
  st.counters["fps"] = st.counters["calls_per_s"];
  st.counters["seconds"] = kSeconds[st.range(0)];
}
BENCHMARK(BM_IntroFrame)->DenseRange(0, 3);

// The frame's pieces, each against one page copy: the 1271 grid points of
// the four layers, the shaded plane layer, one credit layer, the two mixes.
static void BM_IntroGrids(benchmark::State& st) {
  GlatoState& g = Intro();
  const Moment m = Replay(g, kSeconds[st.range(0)] * 100);
  int phase;
  const float s = Glato_PhaseRamp(m.t, &phase);
  Vector origin;
  RatioToMemcpy(st, [&] {
    Restore(m, &origin);
    Glato_FillGrids(&g, s, &origin);
  });
}
BENCHMARK(BM_IntroGrids)->DenseRange(0, 3);

static void BM_IntroPlaneLayer(benchmark::State& st) {
  GlatoState& g = Intro();
  Replay(g, kSeconds[st.range(0)] * 100);
  RatioToMemcpy(st, [&] { Grid_Texture_Mapper_MMX(g.G0, &g.SC13, g.A.Data); });
}
BENCHMARK(BM_IntroPlaneLayer)->DenseRange(0, 3);

// The layer the moment shows: Code, Gfx or Sfx.
static void BM_IntroCreditLayer(benchmark::State& st) {
  GlatoState& g = Intro();
  const Moment m = Replay(g, kSeconds[st.range(0)] * 100);
  int phase;
  Glato_PhaseRamp(m.t, &phase);
  AGridPoint* grid = phase == 1 ? g.G1 : (phase == 2 ? g.G2 : g.G3);
  Image* img = phase == 1 ? &g.Code : (phase == 2 ? &g.Gfx : &g.Sfx);
  RatioToMemcpy(st, [&] { Grid_Texture_Mapper_320(grid, img, g.B.Data); });
}
BENCHMARK(BM_IntroCreditLayer)->DenseRange(0, 3);

static void BM_IntroModulate(benchmark::State& st) {
  GlatoState& g = Intro();
  RatioToMemcpy(st, [&] {
    Modulate(&g.A, &g.C, 0xA0A0A0, 0xD0D0D0);
    Modulate(&g.C, Screen, 0xA0A0A0, 0xA0A0A0);
  });
}
BENCHMARK(BM_IntroModulate);
BENCHMARK_MAIN();
