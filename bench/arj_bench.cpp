// The archive reader against the real arj, on the same archives (packed by
// arj itself with methods 1 and 4: a member of several megabytes and a tiny
// one):
// - as whole processes: `orbit-unarj ARCHIVE MEMBER OUT` against
//   `arj e -y ARCHIVE DIR/`, each started directly (no shell), its output
//   thrown away, timed by the CPU time the process used (user + system, from
//   wait4) and by the wall clock; the extracted bytes are compared with the
//   original after every run, outside the timed part, and removed;
// - in this process: LoadARJ against a plain read of the member's unpacked
//   bytes from a file into a block of the same size, in CPU time.
// The archives live in a private temporary folder that is removed at exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/process.h"
#include "bench/ratio.h"
#include "content/soundtrack.h"
#include "engine/UNARJ/UNARJ.h"
#include "platform/machine.h"


namespace {
struct Archive {
  const char* member;  // the file packed
  int method;
};
// BIG.DAT: the soundtrack and text-like lines, several MB; TINY.DAT: a few
// hundred bytes, where starting the process is all the cost.
constexpr Archive kArchives[] = {{"BIG.DAT", 1}, {"BIG.DAT", 4}, {"TINY.DAT", 1}, {"TINY.DAT", 4}};

std::string ArchiveName(const Archive& a) {
  return std::string(a.member).substr(0, std::strlen(a.member) - 4) + "_m" + std::to_string(a.method) + ".ARJ";
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> v;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return v;
  uint8_t buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) v.insert(v.end(), buf, buf + n);
  std::fclose(f);
  return v;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& v) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(v.data(), 1, v.size(), f) == v.size();
  return std::fclose(f) == 0 && ok;
}

// The archives as a DOS arj would have written them: host system 0 in every
// header (arj on this system writes its own, and the reader then warns about a
// binary file from another system on every run), header CRCs made again.
bool MarkAsDos(const std::string& path) {
  std::vector<uint8_t> a = ReadFile(path);
  size_t at = 0;
  bool first = true;
  while (at + 4 <= a.size() && a[at] == 0x60 && a[at + 1] == 0xEA) {
    size_t size = size_t(a[at + 2] | a[at + 3] << 8);
    if (size == 0) return WriteFile(path, a);
    uint8_t* h = &a[at + 4];
    if (at + 4 + size + 4 > a.size()) return false;
    h[3] = 0;
    uint32_t crc = ~Arj_Crc(0xFFFFFFFFu, h, size);
    for (int i = 0; i < 4; ++i) h[size + size_t(i)] = uint8_t(crc >> (8 * i));
    uint32_t compsize = first ? 0 : uint32_t(h[12] | h[13] << 8 | h[14] << 16) | uint32_t(h[15]) << 24;
    at += 4 + size + 4;
    while (at + 2 <= a.size()) {  // extended headers
      size_t ext = size_t(a[at] | a[at + 1] << 8);
      at += 2;
      if (ext == 0) break;
      at += ext + 4;
    }
    at += compsize;
    first = false;
  }
  return false;
}

struct Folder {
  std::string dir;
  std::vector<uint8_t> big, tiny;
  bool ok = false;
  Folder() {
    char tmpl[] = "/tmp/orbit-arjbench-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    big = Xm_Write(Compose_Ember());
    std::string text;
    for (int i = 0; text.size() < 3u << 20; ++i) text += "row " + std::to_string(i * 7919 % 100003) + " of the log\n";
    big.insert(big.end(), text.begin(), text.end());
    for (int i = 0; i < 300; ++i) tiny.push_back(uint8_t("Orbit, tiny member. "[i % 20]));
    ok = WriteFile(dir + "/BIG.DAT", big) && WriteFile(dir + "/TINY.DAT", tiny) && mkdir((dir + "/out").c_str(), 0700) == 0;
    for (const Archive& a : kArchives) {
      const std::string arc = dir + "/" + ArchiveName(a);
      const std::string m = "-m" + std::to_string(a.method);
      // arj stores the name as given: pack from inside the folder.
      std::string cmd = "cd '" + dir + "' && arj a " + m + " " + ArchiveName(a) + " " + a.member + " >/dev/null 2>&1";
      ok = ok && std::system(cmd.c_str()) == 0 && MarkAsDos(arc);
    }
  }
  ~Folder() {
    if (dir.empty()) return;
    for (const Archive& a : kArchives) std::remove((dir + "/" + ArchiveName(a)).c_str());
    for (const char* n : {"/BIG.DAT", "/TINY.DAT", "/out/BIG.DAT", "/out/TINY.DAT", "/unarj.out"}) {
      std::remove((dir + n).c_str());
    }
    rmdir((dir + "/out").c_str());
    rmdir(dir.c_str());
  }
  const std::vector<uint8_t>& Bytes(const Archive& a) const { return a.member[0] == 'B' ? big : tiny; }
};

Folder& Files() {
  static Folder f;
  return f;
}

// Whole processes, interleaved: orbit-unarj, then arj e, on the same archive.
void BM_Process(benchmark::State& st) {
  const Archive& a = kArchives[st.range(0)];
  Folder& f = Files();
  if (!f.ok) {
    st.SkipWithError("arj is needed to pack the archives");
    return;
  }
  const std::string arc = f.dir + "/" + ArchiveName(a), ours = f.dir + "/unarj.out",
                    theirs = f.dir + "/out/" + a.member;
  const std::vector<std::string> unarj = {BenchBuildDir() + "/orbit-unarj", arc, a.member, ours};
  const std::vector<std::string> arj = {"arj", "e", "-y", arc, f.dir + "/out/"};
  double cpuOurs = 0, cpuTheirs = 0, wallOurs = 0, wallTheirs = 0;
  for (auto _ : st) {
    double c, w;
    if (!RunProcess(unarj, &c, &w)) {
      st.SkipWithError("orbit-unarj failed");
      break;
    }
    cpuOurs += c;
    wallOurs += w;
    if (!RunProcess(arj, &c, &w)) {
      st.SkipWithError("arj e failed");
      break;
    }
    cpuTheirs += c;
    wallTheirs += w;
    st.PauseTiming();
    bool same = ReadFile(ours) == f.Bytes(a) && ReadFile(theirs) == f.Bytes(a);
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    st.ResumeTiming();
    if (!same) {
      st.SkipWithError("extracted bytes differ from the original");
      break;
    }
  }
  const double n = double(st.iterations());
  st.counters["ms_cpu_orbit_unarj"] = cpuOurs / n * 1e3;
  st.counters["ms_cpu_arj_e"] = cpuTheirs / n * 1e3;
  st.counters["x_arj_e"] = cpuTheirs > 0 ? cpuOurs / cpuTheirs : 0;
  st.counters["ms_wall_orbit_unarj"] = wallOurs / n * 1e3;
  st.counters["ms_wall_arj_e"] = wallTheirs / n * 1e3;
  st.counters["x_arj_e_wall"] = wallTheirs > 0 ? wallOurs / wallTheirs : 0;
  st.SetLabel(ArchiveName(a));
}
BENCHMARK(BM_Process)->DenseRange(0, 3)->Iterations(20)->Unit(benchmark::kMillisecond);

const Archive* g_archive = nullptr;
uint8_t* g_block = nullptr;
int Extract() {
  g_block = LoadARJ(ArchiveName(*g_archive).c_str(), g_archive->member);
  return 0;
}

// In this process: LoadARJ against reading the member's unpacked bytes.
void BM_InProcess(benchmark::State& st) {
  const Archive& a = kArchives[st.range(0)];
  Folder& f = Files();
  if (!f.ok) {
    st.SkipWithError("arj is needed to pack the archives");
    return;
  }
  MachineConfig cfg;
  cfg.headless = true;
  cfg.dataRoot = f.dir;
  cfg.echoConsole = false;
  Machine_Init(cfg);
  g_archive = &a;
  const std::string plain = f.dir + "/" + a.member;
  double ours = 0, theirs = 0;
  for (auto _ : st) {
    double t0 = ThreadCpuSeconds();
    Machine_RunGuest(Extract);
    double t1 = ThreadCpuSeconds();
    FILE* in = std::fopen(plain.c_str(), "rb");
    size_t size = f.Bytes(a).size();
    uint8_t* block = static_cast<uint8_t*>(std::malloc(size + 4));
    size_t got = in ? std::fread(block + 4, 1, size, in) : 0;
    if (in) std::fclose(in);
    benchmark::DoNotOptimize(block);
    double t2 = ThreadCpuSeconds();
    ours += t1 - t0;
    theirs += t2 - t1;
    st.PauseTiming();
    bool same = g_block && got == size && std::memcmp(g_block + 4, f.Bytes(a).data(), size) == 0 &&
                std::memcmp(block + 4, f.Bytes(a).data(), size) == 0;
    std::free(g_block);
    g_block = nullptr;
    std::free(block);
    st.ResumeTiming();
    if (!same) {
      st.SkipWithError("unpacked bytes differ from the original");
      break;
    }
  }
  const double n = double(st.iterations());
  st.counters["ms_cpu_LoadARJ"] = ours / n * 1e3;
  st.counters["ms_cpu_read"] = theirs / n * 1e3;
  st.counters["x_read"] = theirs > 0 ? ours / theirs : 0;
  st.SetLabel(ArchiveName(a));
}
BENCHMARK(BM_InProcess)->DenseRange(0, 3)->Iterations(20)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
