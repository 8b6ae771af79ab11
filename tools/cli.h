// cli.h -- the command line as every program of ours answers it: --help
// prints the usage on standard output (exit 0), --version "NAME VERSION"
// (exit 0), a wrong option or a missing argument the reason and the usage on
// standard error (exit 2).
#pragma once
#include <string>
#include <vector>

struct Cli {
  const char* name;     // "orbit-import"
  const char* usage;    // the whole text, "usage: ..." first
  const char* version;  // the CMake project's version, or 0.1.0
};

// For --help and --version: prints and returns true (the program exits 0).
bool Cli_Informs(const Cli& c, const std::string& arg);
[[noreturn]] void Cli_Usage(const Cli& c, const std::string& why);
// The two files a converter takes, from the arguments that are no options.
void Cli_InOut(const Cli& c, const std::vector<std::string>& files, std::string* in, std::string* out);
