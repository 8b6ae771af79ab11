// unarj.cpp -- orbit-unarj ARCHIVE MEMBER OUTFILE: extracts one member of an
// ARJ archive through the engine's reader, with its messages and exit codes,
// so an archive can be checked from the shell.
#include <libgen.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/UNARJ/UNARJ.h"
#include "platform/machine.h"

namespace {
std::string g_archive, g_member, g_out;
int Extract() {
  uint8_t* block = LoadARJ(g_archive.c_str(), g_member.c_str());
  uint32_t n = uint32_t(block[0] | block[1] << 8 | block[2] << 16) | uint32_t(block[3]) << 24;
  FILE* f = std::fopen(g_out.c_str(), "wb");
  if (!f || std::fwrite(block + 4, 1, n, f) != n || std::fclose(f) != 0) {
    std::fprintf(stderr, "orbit-unarj: cannot write %s\n", g_out.c_str());
    return 1;
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: orbit-unarj ARCHIVE MEMBER OUTFILE\n");
    return 2;
  }
  // The reader opens names below its root: root it at the archive's folder.
  std::string path = argv[1];
  std::string dir = path, base = path;
  dir = dirname(dir.data());
  base = basename(base.data());
  MachineConfig cfg;
  cfg.headless = true;
  cfg.dataRoot = dir;
  Machine_Init(cfg);
  g_archive = base;
  g_member = argv[2];
  g_out = argv[3];
  return Machine_RunGuest(Extract);
}
