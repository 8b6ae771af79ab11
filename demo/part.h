// part.h -- one frame loop for every part. A part is a record of its steps;
// Run_Part plays it on the shared tick counter until its length or Escape.
#pragma once
#include <cstdint>

struct Part {
  void (*setup)();             // before the first frame
  // One frame at tick t, the loop's one reading of the clock for it; false
  // when it presented nothing (the loop then lets the machine's time pass).
  bool (*frame)(int32_t t);
  void (*end)();               // frees what the part made
  const int32_t* length;       // ticks; read after setup (the scene parts learn it at load)
  bool rebase;                 // the counter goes back by the length at the end
  bool escapeEnds;             // Escape still held after the loop ends the program (-1)
};

// setup; frames while Timer is below the length and Escape is up; then the
// rebase, the Escape check (music stopped, engine shut down, exit -1), end.
void Run_Part(const Part& p);
