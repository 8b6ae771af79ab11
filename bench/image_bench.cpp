// The grid mappers at 320 x 240 against memcpy (and the texel fetches alone
// under them), and one 256 x 256 flare.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/ratio.h"
#include "engine/ImgGenr/ImgGenr.h"
#include "engine/MISC/CPU.h"

namespace {
struct Fixture {
  std::vector<uint32_t> tex = std::vector<uint32_t>(65536);
  std::vector<AGridPoint> grid = std::vector<AGridPoint>(41 * 31);
  std::vector<uint8_t> out = std::vector<uint8_t>(kPage);
  Image img{256, 256, nullptr, 0};
  Fixture() {
    for (size_t i = 0; i < tex.size(); ++i) tex[i] = uint32_t(i * 2654435761u);
    img.Data = reinterpret_cast<uint8_t*>(tex.data());
    // A swirl like the intro's credit layers.
    for (int y = 0; y <= 30; ++y) {
      for (int x = 0; x <= 40; ++x) {
        double dx = x * 8 - 160, dy = y * 8 - 120, a = std::sqrt(dx * dx + dy * dy) / 200;
        grid[size_t(y * 41 + x)] = AGridPoint{int32_t((dx * std::cos(a) - dy * std::sin(a)) * 300 + 32767),
                                              int32_t((dx * std::sin(a) + dy * std::cos(a)) * 300 + 32767),
                                              0x9000 - x * 300, 0x8000 + y * 200, 0x7000};
      }
    }
  }
};
Fixture& F() {
  static Fixture f;
  return f;
}
}  // namespace

// The mappers with the level limited to the argument (the label says which
// level ran).
template <void (*Map)(const AGridPoint*, const Image*, uint8_t*)>
void GridBench(benchmark::State& st) {
  Cpu_LimitLevel(Cpu_Level(st.range(0)));
  st.SetLabel(Cpu_LevelName(Cpu_Use()));
  RatioToMemcpy(st, [] { Map(F().grid.data(), &F().img, F().out.data()); });
  Cpu_LimitLevel(Cpu_AVX512);
}
static void BM_Grid_320(benchmark::State& st) { GridBench<Grid_Texture_Mapper_320>(st); }
static void BM_Grid_Shaded_320(benchmark::State& st) { GridBench<Grid_Texture_Mapper_MMX>(st); }
// The floor under the 320-wide mapper on this machine: only its 76 800
// texel fetches, from indexes made beforehand (the mapper run on a texture
// whose every texel holds its own index), by plain loads, four at a time.
static void BM_Grid_320_FetchOnly(benchmark::State& st) {
  static const std::vector<uint16_t> index = [] {
    std::vector<uint32_t> own(65536), at(320 * 240);
    for (uint32_t i = 0; i < own.size(); ++i) own[i] = i;
    Image img{256, 256, reinterpret_cast<uint8_t*>(own.data()), 0};
    Grid_Texture_Mapper_320(F().grid.data(), &img, reinterpret_cast<uint8_t*>(at.data()));
    return std::vector<uint16_t>(at.begin(), at.end());
  }();
  RatioToMemcpy(st, [] {
    const uint32_t* tex = F().tex.data();
    const uint16_t* ix = index.data();
    uint32_t* out = reinterpret_cast<uint32_t*>(F().out.data());
    for (size_t i = 0; i < index.size(); i += 4) {
      uint64_t q;
      std::memcpy(&q, ix + i, 8);
      const uint64_t a = tex[q & 0xFFFF] | uint64_t(tex[(q >> 16) & 0xFFFF]) << 32;
      const uint64_t b = tex[(q >> 32) & 0xFFFF] | uint64_t(tex[q >> 48]) << 32;
      std::memcpy(out + i, &a, 8);
      std::memcpy(out + i + 2, &b, 8);
    }
  });
}
static void BM_Flare_256(benchmark::State& st) {
  std::vector<uint8_t> px(65536 * 4);
  Image img{256, 256, px.data(), 0};
  Make_Noise();
  for (auto _ : st) {
    Generate_Flare_Image(&img, 1.0f, 0.6f, 0.2f);
    benchmark::DoNotOptimize(px.data());
  }
}

BENCHMARK(BM_Grid_320)->DenseRange(Cpu_Portable, Cpu_AVX2);
BENCHMARK(BM_Grid_Shaded_320)->DenseRange(Cpu_Portable, Cpu_AVX2);
BENCHMARK(BM_Grid_320_FetchOnly);
BENCHMARK(BM_Flare_256)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
