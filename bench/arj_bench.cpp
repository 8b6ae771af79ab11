// LoadARJ on a member of several megabytes (methods 1 and 4, packed by the
// real arj) against "arj e" extracting the same member to disk, timed
// interleaved in one run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/soundtrack.h"
#include "engine/UNARJ/UNARJ.h"
#include "platform/machine.h"

namespace {
std::string g_dir;

// Several MB that compress like real data: the soundtrack, and text-like lines.
void MakeArchives() {
  if (!g_dir.empty()) return;
  char tmpl[] = "/tmp/orbit-arjbench-XXXXXX";
  g_dir = mkdtemp(tmpl);
  std::vector<uint8_t> data = Xm_Write(Compose_Ember());
  std::string text;
  for (int i = 0; text.size() < 3u << 20; ++i) text += "row " + std::to_string(i * 7919 % 100003) + " of the log\n";
  data.insert(data.end(), text.begin(), text.end());
  FILE* f = std::fopen((g_dir + "/BIG.DAT").c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  for (int m : {1, 4}) {
    std::string cmd = "cd '" + g_dir + "' && arj a -m" + std::to_string(m) + " m" + std::to_string(m) +
                      ".arj BIG.DAT >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "arj is needed for this benchmark\n");
  }
}

int g_method = 1;
int Extract() {
  uint8_t* b = LoadARJ(("m" + std::to_string(g_method) + ".arj").c_str(), "BIG.DAT");
  benchmark::DoNotOptimize(b);
  std::free(b);
  return 0;
}

void Bench(benchmark::State& st, int method) {
  MakeArchives();
  MachineConfig cfg;
  cfg.headless = true;
  cfg.dataRoot = g_dir;
  cfg.echoConsole = false;
  Machine_Init(cfg);
  g_method = method;
  using clock = std::chrono::steady_clock;
  double ours = 0, theirs = 0;
  const std::string cmd = "cd '" + g_dir + "' && arj e -y m" + std::to_string(method) + ".arj out/ >/dev/null 2>&1";
  for (auto _ : st) {
    auto t0 = clock::now();
    Machine_RunGuest(Extract);
    auto t1 = clock::now();
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("arj e failed");
    auto t2 = clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  st.counters["ms_LoadARJ"] = ours / double(st.iterations()) * 1e3;
  st.counters["ms_arj_e"] = theirs / double(st.iterations()) * 1e3;
  st.counters["x_arj_e"] = ours / theirs;
}
}  // namespace

static void BM_LoadARJ_Method1(benchmark::State& st) { Bench(st, 1); }
static void BM_LoadARJ_Method4(benchmark::State& st) { Bench(st, 4); }
BENCHMARK(BM_LoadARJ_Method1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LoadARJ_Method4)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
