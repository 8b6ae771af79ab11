// cli.h -- what every program of the project does the same way on its
// command line: --help prints the usage on standard output and exits 0,
// --version prints the name and version and exits 0, and a wrong option or a
// missing argument prints the usage on standard error and exits 2.
#pragma once
#include <cstdio>
#include <string>

constexpr int Cli_UsageCode = 2;

using Cli_UsageFn = void (*)(FILE* to);

// "NAME VERSION" on standard output.
void Cli_PrintVersion(const char* name);
// True when argument i is --help/-h or --version (answered on standard output).
bool Cli_IsInfoOption(const char* arg);
// Answers an info option; returns 0.
int Cli_Answer(const char* arg, const char* name, Cli_UsageFn usage);
// "NAME: WHY" (when WHY is not empty), then the usage, on standard error;
// returns Cli_UsageCode.
int Cli_UsageError(const char* name, Cli_UsageFn usage, const std::string& why);
