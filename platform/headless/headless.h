// headless.h -- the headless twin of the host: no window, keys from a script,
// virtual time that moves by one frame per presented frame, and pictures of
// the display taken at chosen times. Tests and the capture tool use it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/vga.h"

struct HeadlessKey {
  uint8_t code = 0;   // scan-code set 1 make code
  bool extended = false;
  double at = 0;      // seconds of virtual time
  double hold = 0.05;
};

struct HeadlessShot {
  std::string label;
  double at = 0;
};

struct HeadlessRun {
  MachineConfig machine;       // headless is forced on
  double fps = 50;             // presented frames per second of virtual time
  std::vector<HeadlessKey> keys;
  std::vector<HeadlessShot> shots;
  std::function<void(const HeadlessShot&, const DisplayPicture&)> onShot;
  // Every presented frame between these times (seconds) goes to onFrame,
  // numbered from 0 at the start of the run by its frame slot.
  double framesFrom = -1, framesTo = -1;
  std::function<void(long index, const DisplayPicture&)> onFrame;
  double until = -1;           // from here Escape is held; 5 s later the run is ended
  bool endedByHost = false;    // out: the run had to be ended
  double endTime = 0;          // out: virtual time at the end
};

// Runs the program's entry on the headless machine; returns its exit code
// (or 124 when the run had to be ended).
int Headless_Run(int (*guest)(), HeadlessRun& run);
