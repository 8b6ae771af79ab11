// cli.cpp -- the command-line conventions shared by the programs.
#include "tools/cli.h"

#include <cstdio>
#include <cstdlib>

bool Cli_Informs(const Cli& c, const std::string& arg) {
  if (arg == "--help") {
    std::fputs(c.usage, stdout);
  } else if (arg == "--version") {
    std::printf("%s %s\n", c.name, c.version);
  } else {
    return false;
  }
  return true;
}

void Cli_Usage(const Cli& c, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n%s", c.name, why.c_str(), c.usage);
  std::exit(2);
}

void Cli_InOut(const Cli& c, const std::vector<std::string>& files, std::string* in, std::string* out) {
  if (files.size() > 2) Cli_Usage(c, "one input and one output");
  if (files.size() < 2) Cli_Usage(c, files.empty() ? "no input given" : "no output given");
  *in = files[0];
  *out = files[1];
}
