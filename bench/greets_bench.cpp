// greets_bench.cpp -- one frame of the greets part (page cleared, animation,
// transform, lighting, sort, draw, flip to a 32-bit mode) at four moments of
// the scene: a name far off, two names close up with the planet behind, and
// the end; against a memcpy of the page. Reads the generated data set next
// to the build (build/data).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "bench/ratio.h"
#include "demo/greets.h"
#include "engine/Render/Orbit.h"
#include "engine/Render/Render.h"
#include "engine/VESA/VESA.h"
#include "platform/dos.h"

namespace {

// Loads the scene once, then plays it from the start up to `tick` (key
// tracks are evaluated forwards only), so the frame measured is the one the
// part shows there.
void Prepare(int32_t tick) {
  static bool loaded = [] {
    BenchVideo();
    VBE2_Driver(0x156 | 0x4000);
    VESA_Surface2Global(Screen);
    dos_setroot(BenchDataDir());
    MMXState = 1;  // the fillers a processor with MMX gets, as on the capture machine
    Initialize_Greets();
    Greets_Setup();
    return true;
  }();
  (void)loaded;
  Restore_Splines(GreetSc);
  for (int32_t t = 1; t < tick; t += 10) Greets_Frame(t);
}
}  // namespace

static void BM_GreetsFrame(benchmark::State& st) {
  int32_t tick = int32_t(st.range(0));
  Prepare(tick);
  RatioToMemcpy(st, [&] { Greets_Frame(tick); });
  st.counters["faces"] = double(CAll);
  st.counters["fps"] = st.counters["calls_per_s"];
}
BENCHMARK(BM_GreetsFrame)->Arg(100)->Arg(1000)->Arg(1900)->Arg(2900);

BENCHMARK_MAIN();
