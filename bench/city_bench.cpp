// city_bench.cpp -- one frame of the city part (the mirrored pass, the
// ripple, the normal pass and the flip to a 32-bit mode) against memcpys of
// the page, at three moments of the flight: low over the channel, in the
// canal between the towers, and the overview. Then the frame's pieces apart.
// Reads the generated data set next to the build (build/data).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <vector>
#include <cstring>
#include <string>

#include "bench/ratio.h"
#include "demo/city.h"
#include "engine/CAMERAS/CAMERAS.h"
#include "engine/ISR/ISR.h"
#include "engine/Render/Orbit.h"
#include "engine/Render/Render.h"
#include "engine/VESA/VESA.h"
#include "platform/dos.h"

namespace {

void City() {
  static bool ready = [] {
    BenchVideo();
    VBE2_Driver(0x156 | 0x4000);
    VESA_Surface2Global(Screen);
    dos_setroot(BenchDataDir());
    MMXState = 1;  // the fillers the demo picks on this processor
    Initialize_City();
    City_Setup();
    return true;
  }();
  (void)ready;
}

// The moments: ticks into the part.
constexpr int32_t kMoments[] = {200, 1900, 3600};

void BM_CityFrame(benchmark::State& st) {
  City();
  const int32_t t = kMoments[st.range(0)];
  // Key searches only move forward: start over for an earlier moment.
  Restore_Splines(CitySc);
  Timer = t;
  City_Frame(t);  // the previous frame's depths for the fade
  RatioToMemcpy(st, [&] { City_Frame(t); }, 1);
  st.counters["faces"] = double(CAll);
}
BENCHMARK(BM_CityFrame)->DenseRange(0, 2);

// The frame's steps timed apart, each as memcpys of the page: animation
// and lighting, the mirrored pass (clear, transform, sort, draw), the ripple,
// the normal pass (transform, sort, draw) and the flip.
void BM_CitySplit(benchmark::State& st) {
  City();
  const int32_t t = kMoments[st.range(0)];
  // Key searches only move forward: start over for an earlier moment.
  Restore_Splines(CitySc);
  Timer = t;
  City_Frame(t);
  static std::vector<uint8_t> a(kPage, 1), b(kPage, 2);
  // CPU time, each reading's own cost taken off its step.
  const double cost = CpuClockCost();
  double step[5] = {}, mem = 0;
  _TriMesh_* water = static_cast<_TriMesh_*>(RflObj->Data);
  for (auto _ : st) {
    double t0 = ThreadCpuSeconds();
    std::memset(VPage, 0, size_t(PageSize));
    CurFrame = City_CurFrame(CitySc->StartFrame, CitySc->EndFrame, t, CTPartTime);
    Animate_Objects(CitySc);
    water->Flags &= uint8_t(~Obj_Shown);
    City_Lighting();
    double t1 = ThreadCpuSeconds();
    Reflected_Transform(CitySc);
    if (CAll) {
      Radix_SortingASM(FList, SList, CAll);
      Render();
    }
    double t2 = ThreadCpuSeconds();
    if (CAll) Run_Distort(Timer.load());
    water->Flags |= Obj_Shown;
    double t3 = ThreadCpuSeconds();
    Transform_Objects(CitySc);
    if (CAll) {
      Radix_SortingASM(FList, SList, CAll);
      Render();
    }
    double t4 = ThreadCpuSeconds();
    Flip(Screen);
    benchmark::ClobberMemory();
    double t5 = ThreadCpuSeconds();
    for (int i = 0; i < 4; ++i) {  // four copies per reading: the baseline is short
      std::memcpy(b.data(), a.data(), kPage);
      benchmark::DoNotOptimize(b.data());
      benchmark::ClobberMemory();
    }
    double t6 = ThreadCpuSeconds();
    const double d[5] = {t1 - t0, t2 - t1, t3 - t2, t4 - t3, t5 - t4};
    for (int i = 0; i < 5; ++i) step[i] += d[i] - cost;
    mem += (t6 - t5 - cost) / 4;
  }
  const char* names[5] = {"anim_light", "mirror_pass", "ripple", "normal_pass", "flip"};
  double all = 0;
  for (int i = 0; i < 5; ++i) {
    st.counters[names[i]] = step[i] / mem;
    all += step[i];
  }
  st.counters["x_memcpy"] = all / mem;
}
BENCHMARK(BM_CitySplit)->DenseRange(0, 2);
}  // namespace

BENCHMARK_MAIN();
