// cli.cpp -- the shared answers to --help, --version and usage errors.
#include "tools/cli.h"

#include <cstring>

#ifndef ORBIT_VERSION
// Used when the build defines no ORBIT_VERSION, so the file still compiles and --version then
// prints this value.
#define ORBIT_VERSION "0.0.0"
#endif

void Cli_PrintVersion(const char* name) { std::printf("%s %s\n", name, ORBIT_VERSION); }

bool Cli_IsInfoOption(const char* arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--version") == 0;
}

// Any info option other than --version, that is --help or -h, prints the usage on standard output;
// both cases return 0, so main can return the result directly.
int Cli_Answer(const char* arg, const char* name, Cli_UsageFn usage) {
  if (std::strcmp(arg, "--version") == 0) {
    Cli_PrintVersion(name);
  } else {
    usage(stdout);
  }
  return 0;
}

int Cli_UsageError(const char* name, Cli_UsageFn usage, const std::string& why) {
  // An empty why prints only the usage, with no "NAME: WHY" line.
  if (!why.empty()) std::fprintf(stderr, "%s: %s\n", name, why.c_str());
  usage(stderr);
  return Cli_UsageCode;
}
