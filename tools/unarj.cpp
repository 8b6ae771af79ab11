// unarj.cpp -- orbit-unarj ARCHIVE MEMBER OUTFILE: extracts one member of an
// ARJ archive through the engine's reader, with its messages and exit codes,
// so an archive can be checked from the shell.
#include <libgen.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/UNARJ/UNARJ.h"
#include "platform/machine.h"
#include "tools/cli.h"
#include "tools/file_out.h"

namespace {
std::string g_archive, g_member, g_out;
int Extract() {
  uint8_t* block = LoadARJ(g_archive.c_str(), g_member.c_str());
  uint32_t n = uint32_t(block[0] | block[1] << 8 | block[2] << 16) | uint32_t(block[3]) << 24;
  OutFile out(g_out);
  errno = 0;
  if (out.ok() && std::fwrite(block + 4, 1, n, out.file()) != n) out.Fail(errno);
  std::string why;
  if (!out.Commit(&why)) {
    std::fprintf(stderr, "orbit-unarj: %s\n", why.c_str());
    return Tool_WriteFailed;
  }
  return 0;
}

void Usage(FILE* to) {
  std::fprintf(to,
               "Usage: orbit-unarj ARCHIVE MEMBER OUTFILE\n"
               "Extracts one member of an ARJ archive with the engine's reader (stored and\n"
               "methods 1-4), with its messages; the member's name is matched without regard to\n"
               "case.\n"
               "  --help     this text;  --version  the program's version\n"
               "Exit status: 0; 255 the archive cannot be read or has no such member (the\n"
               "reader's message says which); 2 wrong arguments; 74 OUTFILE could not be written.\n");
}
}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kName = "orbit-unarj";
  if (argc == 2 && Cli_IsInfoOption(argv[1])) return Cli_Answer(argv[1], kName, Usage);
  if (argc != 4) return Cli_UsageError(kName, Usage, argc < 4 ? "missing arguments" : "too many arguments");
  for (int i = 1; i < 4; ++i) {
    if (argv[i][0] == '-' && argv[i][1]) return Cli_UsageError(kName, Usage, std::string("unknown option ") + argv[i]);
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
