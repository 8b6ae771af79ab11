// host_web.h -- the browser's host: one thread, the page's canvas as the
// display, the page's keys, a Web Audio output for the sound library, and the
// machine's clock moved at each of the program's waits after it has yielded
// to the page.
#pragma once
#include <string>
#include <vector>

#include "platform/machine.h"

struct WebRun {
  MachineConfig machine;  // headless is forced on: the clock is the host's to move
  // false: machine time follows the music heard (or the page's clock when
  // there is no sound). true: a test clock that moves by 1/fps per presented
  // frame and exactly by each wait, yielding through timers only, so a run is
  // the same every time and the browser's virtual time can drive it.
  bool testClock = false;
  double fps = 50;
  // Answers the start-up questions with their defaults: Return at 1 and 2 s
  // of machine time, as the headless capture's script does.
  bool autostart = false;
  // Test clock: pictures of the display at these machine times go to the
  // page (Module.onShot).
  std::vector<double> shots;
  // Test clock: the page is told what each presented frame cost the program
  // (Module.onFrameCost: frame, song seconds, milliseconds), and the waits
  // yield no longer than the page needs to run its tasks.
  bool frameCosts = false;
};

// Parses the page's arguments (--autostart, --test-clock, --fps N,
// --shots S,..., --frame-costs); false with a message for anything else.
bool WebRun_Parse(const std::vector<std::string>& args, WebRun& run, std::string& error);

// Tells the page the program could not start (code, message) and returns
// the code.
int WebHost_Refuse(int code, const std::string& message);

// Runs the program's entry; at its end the page is told the exit code and
// the last lines the program printed, then the code is returned.
int WebHost_Run(int (*guest)(), WebRun& run);
