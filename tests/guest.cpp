// guest.cpp -- test helpers that need only the virtual PC.
#include "tests/guest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/machine.h"

namespace {
// Holds the callable for Trampoline, because Machine_RunGuest is handed a plain function with no
// arguments; RunGuest sets it before each run and clears it after.
std::function<void()> g_fn;
int Trampoline() {
  g_fn();
  return 0;
}
}  // namespace

int RunGuest(const std::function<void()>& fn) {
  g_fn = fn;
  int code = Machine_RunGuest(Trampoline);
  g_fn = nullptr;
  return code;
}

std::string FreshMachine(MachineConfig cfg) {
  char tmpl[] = "/tmp/orbit-test-XXXXXX";
  // The XXXXXX is replaced in place by mkdtemp, which also creates the directory; headless and
  // dataRoot override whatever the caller's cfg held.
  std::string dir = mkdtemp(tmpl);
  cfg.headless = true;
  cfg.dataRoot = dir;
  Machine_Init(cfg);
  return dir;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  // c is an int so that EOF stays distinct from a byte of 0xFF.
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(uint8_t(c));
  std::fclose(f);
  return out;
}
