// Flip routines and Modulate over a 320 x 240 x 32 page, against memcpy.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/ratio.h"
#include "engine/DPMI/DPMI.h"
#include "engine/VESA/VESA.h"
#include "platform/machine.h"

namespace {
// Puts the bench machine into vbeMode, through VBE2_Driver with bit 0x4000 set when linear and
// through VESA_Driver otherwise, then makes Screen the global surface. Its page is filled with the
// byte ramp i * 7, truncated to 8 bits (0, 7, 14 ... 252, 3, ...), so flips move varied, non-zero
// pixels.
void Setup(uint16_t vbeMode, bool linear) {
  BenchVideo();
  if (linear) {
    VBE2_Driver(uint16_t(vbeMode | 0x4000));
  } else {
    VESA_Driver(vbeMode);
  }
  VESA_Surface2Global(Screen);
  for (int i = 0; i < PageSize; ++i) Screen->Data[i] = uint8_t(i * 7);
}

void FlipBench(benchmark::State& st, uint16_t mode, bool linear, FlipRoutine expect) {
  Setup(mode, linear);
  // The driver picks the flip routine from the mode; when it is not the one the benchmark names,
  // the run is skipped rather than timing another routine under its name.
  if (Screen->Flip != expect) {
    st.SkipWithError("unexpected flip routine");
    return;
  }
  RatioToMemcpy(st, [] { Screen->Flip(Screen); });
}
}  // namespace

static void BM_Flip_Linear(benchmark::State& st) { FlipBench(st, 0x156, true, Flip_Linear); }
static void BM_Flip_Banks(benchmark::State& st) { FlipBench(st, 0x156, false, Flip_Banks); }
static void BM_Flip_DPixel_32(benchmark::State& st) { FlipBench(st, 0x15B, true, Flip_DPixel_32); }
static void BM_Flip_Conv32_16(benchmark::State& st) { FlipBench(st, 0x154, true, Flip_Conv32_16); }
static void BM_Flip_Conv32_15(benchmark::State& st) { FlipBench(st, 0x153, true, Flip_Conv32_15); }
static void BM_Flip_Conv32_24(benchmark::State& st) { FlipBench(st, 0x155, true, Flip_Conv32_24); }
static void BM_Flip_Fake32_8(benchmark::State& st) { FlipBench(st, 0x152, true, Flip_Fake32_8); }
static void BM_Flip_YMLinear(benchmark::State& st) { FlipBench(st, 0x151, true, Flip_YMLinear); }

static void BM_Flip_Text32(benchmark::State& st) {
  Setup(0x156, true);
  // Called directly, so it is timed on the 0x156 page whatever routine Screen->Flip holds.
  RatioToMemcpy(st, [] { Flip_Text32(Screen); });
}

// The page scaled into the cells of text mode 3 (80 x 25) or 1 (40 x 25).
static void BM_Flip_TextHalf32(benchmark::State& st) {
  BenchVideo();
  // The text mode number comes from the benchmark's argument, 3 or 1 as registered below.
  VGA_Driver(uint16_t(st.range(0)));
  VESA_Surface2Global(Screen);
  for (int i = 0; i < PageSize; ++i) Screen->Data[i] = uint8_t(i * 7);
  if (Screen->Flip != Flip_TextHalf32) {
    st.SkipWithError("unexpected flip routine");
    return;
  }
  RatioToMemcpy(st, [] { Screen->Flip(Screen); });
}

static void BM_Modulate(benchmark::State& st) {
  Setup(0x156, true);
  // A copy of Screen's descriptor, kept across runs, is given its own 64-byte aligned page with a
  // different ramp (i * 3), so Modulate works on two distinct surfaces.
  static VESA_Surface other = *Screen;
  other.Data = static_cast<uint8_t*>(std::aligned_alloc(64, size_t(PageSize)));
  for (int i = 0; i < PageSize; ++i) other.Data[i] = uint8_t(i * 3);
  RatioToMemcpy(st, [] { Modulate(&other, Screen, 0xA0A0A0, 0xD0D0D0); });
}

BENCHMARK(BM_Flip_Linear);
BENCHMARK(BM_Flip_Banks);
BENCHMARK(BM_Flip_DPixel_32);
BENCHMARK(BM_Flip_Conv32_16);
BENCHMARK(BM_Flip_Conv32_15);
BENCHMARK(BM_Flip_Conv32_24);
BENCHMARK(BM_Flip_Fake32_8);
BENCHMARK(BM_Flip_YMLinear);
BENCHMARK(BM_Flip_Text32);
BENCHMARK(BM_Flip_TextHalf32)->Arg(3)->Arg(1);
BENCHMARK(BM_Modulate);
BENCHMARK_MAIN();
