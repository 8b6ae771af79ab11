// Loading a scene file of many objects (empty meshes in a binary tree of
// parents, as a large authored scene might be): reading, conversion and the
// hierarchy order, which must grow linearly with the number of objects.
// us per load and the ratio to a page memcpy; compare across the sizes. The
// inspector orbit-brninfo is timed on the same files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/process.h"
#include "bench/ratio.h"
#include "engine/BRN/BRN.h"
#include "engine/BRN/BRN_Author.h"
#include "engine/Math/Math.h"
#include "platform/machine.h"

namespace {
std::string g_dir;

std::string SceneFile(int objects) {
  if (g_dir.empty()) {
    char tmpl[] = "/tmp/orbit-brnbench-XXXXXX";
    g_dir = mkdtemp(tmpl);
    MachineConfig cfg;
    cfg.headless = true;
    cfg.dataRoot = g_dir;
    cfg.echoConsole = false;
    Machine_Init(cfg);
    Init_Identities();
  }
  std::string name = "N" + std::to_string(objects) + ".BRN";
  BrnScene* s = Brn_NewScene(0, 100, true);
  for (int i = 1; i <= objects; ++i) {
    BrnObj* o = Brn_AddMesh(s, ("Object " + std::to_string(i)).c_str());
    if (i > 1) Brn_SetParent(o, uint32_t(i / 2));
  }
  Brn_SetCamera(s, 0);
  std::vector<uint8_t> bytes = Write_BRN(s);
  Delete_Scene(s);
  FILE* f = std::fopen((g_dir + "/" + name).c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return name;
}

void BM_LoadManyObjects(benchmark::State& st) {
  const std::string name = SceneFile(int(st.range(0)));
  RatioToMemcpy(st, [&] {
    Scene sc{};
    MatLib = nullptr;
    LoadBRN(&sc, name.c_str());
    benchmark::DoNotOptimize(sc.Objects);
  });
  st.counters["us_per_object"] = st.counters["us"] / double(st.range(0));
}
}  // namespace

// orbit-brninfo on the same files, as a whole process: its own walk over the
// loaded scene must stay linear too (CPU seconds per object, across sizes).
void BM_BrnInfoManyObjects(benchmark::State& st) {
  const std::string file = g_dir + "/" + SceneFile(int(st.range(0)));
  const std::vector<std::string> args = {BenchBuildDir() + "/orbit-brninfo", file};
  double cpu = 0, wall = 0;
  for (auto _ : st) {
    double c, w;
    if (!RunProcess(args, &c, &w)) {
      st.SkipWithError("orbit-brninfo failed");
      break;
    }
    cpu += c;
    wall += w;
  }
  st.counters["cpu_s"] = cpu / double(st.iterations());
  st.counters["us_per_object"] = cpu * 1e6 / double(st.iterations()) / double(st.range(0));
}
BENCHMARK(BM_BrnInfoManyObjects)->Arg(10000)->Arg(30000)->Iterations(3)->Unit(benchmark::kMillisecond);

// Each load keeps its scene (the engine frees scenes only at exit): few runs.
BENCHMARK(BM_LoadManyObjects)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(60000)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
