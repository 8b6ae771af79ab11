// One intro frame (four grid mappings, two Modulate, the cross-fade and the
// flip to a 32-bit mode) against eight memcpys of the page; and frames per
// second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bench/ratio.h"
#include "demo/glat.h"
#include "engine/DPMI/DPMI.h"
#include "platform/machine.h"

namespace {
Image RandomImage(int w, int h, uint32_t seed) {
  Image img{w, h, static_cast<uint8_t*>(std::malloc(size_t(w) * size_t(h) * 4)), 0};
  for (size_t i = 0; i < size_t(w) * size_t(h) * 4; ++i) img.Data[i] = uint8_t((i * 2654435761u) >> 13 ^ seed);
  return img;
}

GlatoState& Intro() {
  static GlatoState g = [] {
    BenchVideo();
    VBE2_Driver(0x156 | 0x4000);
    VESA_Surface2Global(Screen);
    GlatoState s{};
    s.SC13 = RandomImage(256, 256, 1);
    s.Code = RandomImage(256, 256, 2);
    s.Gfx = RandomImage(256, 256, 3);
    s.Sfx = RandomImage(256, 256, 4);
    s.Logo = RandomImage(320, 240, 5);
    for (VESA_Surface* v : {&s.A, &s.B, &s.C, &s.D}) {
      *v = *Screen;
      v->Data = static_cast<uint8_t*>(std::aligned_alloc(64, size_t(PageSize)));
      v->Flags = 1;
    }
    for (AGridPoint** grid : {&s.G0, &s.G1, &s.G2, &s.G3}) {
      *grid = static_cast<AGridPoint*>(std::calloc(1280, sizeof(AGridPoint)));
    }
    return s;
  }();
  return g;
}
}  // namespace

// A frame of the last phase during the fade: everything an intro frame does.
static void BM_IntroFrame(benchmark::State& st) {
  GlatoState& g = Intro();
  Vector origin{0, 0, 0};
  RatioToMemcpy(st, [&] { Glato_Frame(&g, 3300, &origin); }, 8);
  st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_IntroFrame);

static void BM_IntroGrids(benchmark::State& st) {
  GlatoState& g = Intro();
  Vector origin{0, 0, 0};
  for (auto _ : st) Glato_FillGrids(&g, 1234, &origin);
}
static void BM_IntroMix(benchmark::State& st) {
  GlatoState& g = Intro();
  for (auto _ : st) Glato_Mix(&g, 3);
}
BENCHMARK(BM_IntroGrids);
BENCHMARK(BM_IntroMix);
BENCHMARK_MAIN();
