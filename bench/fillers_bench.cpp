// fillers_bench.cpp -- The fillers: pixels per second on mixed triangles, and as page copies.
//
// One fixed set of triangles (many small, some medium, a few large, as a scene
// frame has them) drawn by each filler family. Counters: pixels per second,
// x_memcpy for the whole set, and x_memcpy_page -- the cost of a page's worth
// (320 x 240) of that family's pixels against one memcpy of the page; the
// same two from the fastest pass (_best). The argument is the vector path:
// 0 portable, 1 SSE2, 2 the widest there is: AVX2, and for the half-transparent
// and lit textures AVX-512 lane masks where the processor has them (opaque
// textures take the same rows at 1 and 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/ratio.h"
#include "engine/Fillers/Fillers.h"
#include "engine/MISC/CPU.h"
#include "engine/VESA/VESA.h"

namespace {
constexpr int kTriangles = 400;

struct Set {
  std::vector<Vertex> verts;  // three per triangle, sorted by SY
  std::vector<Face> faces;
  std::vector<uint8_t> texels;
  Texture tex{};
  Material mat{};
  std::vector<int32_t> yoffs;
  uint8_t* page;
};

Set& The_Set() {
  static Set s = [] {
    Set s;
    s.page = static_cast<uint8_t*>(std::aligned_alloc(64, kPage));
    std::memset(s.page, 0x40, kPage);
    s.yoffs.resize(240);
    for (int y = 0; y < 240; ++y) s.yoffs[size_t(y)] = y * 320;
    // A texture with the channel low bits clear, as texture loading leaves it.
    s.texels.resize(65536 * 4);
    for (int i = 0; i < 65536; ++i) {
      uint32_t u = uint32_t(i & 255), v = uint32_t(i >> 8);
      uint32_t t = ((u ^ v) << 16 | (u * 3) << 8 | (v * 5)) & 0x00FEFEFE;
      std::memcpy(&s.texels[size_t(i) * 4], &t, 4);
    }
    s.tex.Data = s.texels.data();
    s.tex.BPP = 32;
    s.mat.Txtr = &s.tex;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0, 1);
    s.verts.resize(kTriangles * 3);
    s.faces.resize(kTriangles);
    for (int i = 0; i < kTriangles; ++i) {
      // 60% small (about 10 pixels across), 30% medium (40), 10% large (150).
      float size = i % 10 < 6 ? 10.0f : i % 10 < 9 ? 40.0f : 150.0f;
      float cx = size / 2 + unit(rng) * (319 - size), cy = size / 2 + unit(rng) * (239 - size);
      Vertex* v = &s.verts[size_t(i) * 3];
      for (int k = 0; k < 3; ++k) {
        v[k] = Vertex{};
        v[k].SX = std::clamp(cx + (unit(rng) - 0.5f) * size, 0.0f, 319.0f);
        v[k].SY = std::clamp(cy + (unit(rng) - 0.5f) * size, 0.0f, 239.0f);
        v[k].RZ = 1.0f / (100.0f + unit(rng) * 400.0f);
        v[k].UZ = unit(rng) * 512.0f * v[k].RZ;
        v[k].VZ = unit(rng) * 512.0f * v[k].RZ;
        v[k].LR = 40 + unit(rng) * 200;
        v[k].LG = 40 + unit(rng) * 200;
        v[k].LB = 40 + unit(rng) * 200;
      }
      std::sort(v, v + 3, [](const Vertex& a, const Vertex& b) { return a.SY < b.SY; });
      Face& f = s.faces[size_t(i)];
      f.A = &v[0], f.B = &v[1], f.C = &v[2];
      f.Mat = &s.mat;
    }
    return s;
  }();
  VPage = s.page;
  XRes = 320, YRes = 240, XRes_1 = 319, YRes_1 = 239;
  BPP = 32, CPP = 4, VESA_BPSL = 1280, PageSize = int32_t(kPage);
  YOffs = s.yoffs.data();
  return s;
}

void Draw_All(Set& s, FillerRoutine f) {
  for (int i = 0; i < kTriangles; ++i) {
    DoFace = &s.faces[size_t(i)];
    f(DoFace->A, DoFace->B, DoFace->C);
  }
}

// Pixels a filler writes over the whole set: each triangle alone on a page of
// a colour no filler here leaves behind.
double Pixels(Set& s, FillerRoutine f) {
  double n = 0;
  const uint32_t mark = 0x81818181;
  for (int i = 0; i < kTriangles; ++i) {
    for (size_t p = 0; p < kPage; p += 4) std::memcpy(s.page + p, &mark, 4);
    DoFace = &s.faces[size_t(i)];
    f(DoFace->A, DoFace->B, DoFace->C);
    for (size_t p = 0; p < kPage; p += 4) n += std::memcmp(s.page + p, &mark, 4) != 0;
  }
  std::memset(s.page, 0x40, kPage);
  return n;
}

void FillerBench(benchmark::State& st, FillerRoutine f) {
  Set& s = The_Set();
  // The argument is the level limit; the label says which level ran.
  Cpu_LimitLevel(Cpu_Level(st.range(0)));
  st.SetLabel(Cpu_LevelName(Cpu_Use()));
  const double pixels = Pixels(s, f);
  using clock = std::chrono::steady_clock;
  double best = 1e9;
  RatioToMemcpy(st, [&] {
    auto t0 = clock::now();
    Draw_All(s, f);
    best = std::min(best, std::chrono::duration<double>(clock::now() - t0).count());
  });
  // The fastest pass against the fastest page copy: on a machine shared with
  // other work the minimum is the figure that repeats.
  static std::vector<uint8_t> from(kPage, 1), to(kPage, 2);
  double bestCopy = 1e9;
  for (int i = 0; i < 300; ++i) {
    auto t0 = clock::now();
    std::memcpy(to.data(), from.data(), kPage);
    benchmark::ClobberMemory();
    bestCopy = std::min(bestCopy, std::chrono::duration<double>(clock::now() - t0).count());
  }
  st.counters["pixels"] = pixels;
  st.counters["pixels_per_s"] = pixels * st.counters["calls_per_s"];
  st.counters["x_memcpy_page"] = st.counters["x_memcpy"] * (320.0 * 240.0) / pixels;
  st.counters["Mpix_s_best"] = pixels / best * 1e-6;
  st.counters["x_memcpy_page_best"] = best / bestCopy * (320.0 * 240.0) / pixels;
  Cpu_LimitLevel(Cpu_AVX512);
}
}  // namespace

static void BM_Flat(benchmark::State& st) { FillerBench(st, Flat_Poly_ManyBits); }
static void BM_Gouraud(benchmark::State& st) { FillerBench(st, The_Specular_Gouraud); }
static void BM_TGouraud(benchmark::State& st) { FillerBench(st, The_Specular_TGouraud); }
static void BM_Textured_Opaque(benchmark::State& st) { FillerBench(st, The_BiTrue); }
static void BM_Textured_Transparent(benchmark::State& st) { FillerBench(st, The_BiTTrue); }
static void BM_Textured_Lit(benchmark::State& st) { FillerBench(st, The_BiGTrue); }
static void BM_Textured_Modulated(benchmark::State& st) { FillerBench(st, The_BiGMMXTrue); }

BENCHMARK(BM_Flat)->Arg(0);
BENCHMARK(BM_Gouraud)->DenseRange(Cpu_Portable, Cpu_AVX512);
BENCHMARK(BM_TGouraud)->DenseRange(Cpu_Portable, Cpu_AVX512);
BENCHMARK(BM_Textured_Opaque)->DenseRange(Cpu_Portable, Cpu_AVX512);
BENCHMARK(BM_Textured_Transparent)->DenseRange(Cpu_Portable, Cpu_AVX512);
BENCHMARK(BM_Textured_Lit)->DenseRange(Cpu_Portable, Cpu_AVX512);
BENCHMARK(BM_Textured_Modulated)->DenseRange(Cpu_Portable, Cpu_AVX512);
BENCHMARK_MAIN();
