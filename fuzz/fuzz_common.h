// fuzz_common.h -- what every reader target shares: a headless machine whose
// data directory is a private temporary folder, the input written there as a
// file, and the program's fatal exits (dos_exit) turned into a return, so an
// input the reader rejects cleanly ends one iteration and nothing more.
// The regression replay (tests/fuzz_replay_test.cpp) drives the same entry
// points through Fuzz_Run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct Scene;

// Starts the machine once (idempotent); returns the data directory.
const std::string& Fuzz_DataDir();
// Writes bytes to `dosName` (relative to the data directory; '\\' or '/').
void Fuzz_WriteFile(const char* dosName, const uint8_t* data, size_t size);
// Runs fn as the program would run it; returns the exit code (0: returned).
// Every stream the code left open is closed afterwards.
int Fuzz_Guest(void (*fn)(void*), void* arg);
// Frees a scene made by LoadBRN/ConvertBRN and the materials added for it.
void Fuzz_FreeScene(Scene* sc);

// The targets, by name, for the replay: each takes one input.
struct FuzzTarget {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};
const FuzzTarget* Fuzz_Targets(size_t* count);
int Fuzz_Run(const char* target, const uint8_t* data, size_t size);
