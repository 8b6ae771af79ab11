// headless.h -- the headless twin of the host: no window, keys from a script,
// virtual time that moves by one frame per presented frame, and pictures of
// the display taken at chosen times. Tests and the capture tool use it.
#pragma once
#include <csignal>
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
  // Video: frame slot n covers videoFrom + n/fps to videoFrom + (n+1)/fps;
  // the display as it is in the middle of each slot (what a shot there
  // shows) goes to onSlot, up to videoTo (< 0: the end of the run).
  double videoFrom = -1, videoTo = -1;
  std::function<void(long slot, const DisplayPicture&)> onSlot;
  // Escape goes down at `until` and, like a held key on a PC keyboard,
  // repeats its make code after a delay, so a menu that waits for a new
  // key press sees it too; 5 s later the run is ended if it goes on.
  double until = -1;
  // Set (from a signal handler) to end the run at its next wait.
  const volatile std::sig_atomic_t* stop = nullptr;
  bool endedByHost = false;    // out: the run had to be ended (until + 5 s)
  bool stopped = false;        // out: the run was ended through `stop`
  double endTime = 0;          // out: virtual time at the end
};

// Typematic timing of the held Escape (seconds).
constexpr double Headless_RepeatDelay = 0.5, Headless_RepeatPeriod = 1.0 / 30;

// Runs the program's entry on the headless machine; returns its exit code
// (or 124 when the run had to be ended, 130 when it was stopped).
int Headless_Run(int (*guest)(), HeadlessRun& run);
