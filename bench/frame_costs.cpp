// frame_costs.cpp -- orbit-frame-costs DATA [--portable]: the whole show on
// the headless machine as the capture runs it (Return at 1 and 2 s, 50 frames
// a second, the fixed calendar), timing the program's work for each presented
// frame. Prints "frame song-seconds milliseconds" per frame. One run a
// process: the program, as a DOS program, starts only once. --portable runs
// the engine's plain C++ kernels only (as a build without x86 kernels does).
// The page's bench (bench.html) times the same frames in the browser;
// bench/web_bench.js sets them side by side.
//
// A frame's time includes the headless display's copy of the finished frame
// and its conversion for the picture callback (about 0.1 ms at 320 x 240),
// which the browser's count leaves out.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "engine/MISC/CPU.h"
#include "platform/headless/headless.h"
#include "platform/kbd.h"
#include "platform/sound_host.h"

namespace {
using steady = std::chrono::steady_clock;

struct Frame {
  double song, ms;
};

std::vector<Frame> g_frames;
steady::time_point g_since;

void Run(const std::string& data) {
  HeadlessRun run;
  run.machine.dataRoot = data;
  run.machine.calendar = Machine_FixedCalendar();
  run.machine.haveCalendar = true;
  run.machine.echoConsole = false;
  uint8_t enter;
  bool ext;
  Kbd_LookupName("Return", &enter, &ext);
  run.keys = {{enter, ext, 1.0, 0.05}, {enter, ext, 2.0, 0.05}};
  run.framesFrom = 0;
  run.framesTo = 1e9;
  run.onFrame = [&](long, const DisplayPicture&) {
    double ms = std::chrono::duration<double, std::milli>(steady::now() - g_since).count();
    g_frames.push_back({Sound_SongFrames() / Sound_Rate, ms});
    g_since = steady::now();
  };
  g_since = steady::now();
  int code = Headless_Run(Demo_Main, run);
  if (code != 0) {
    std::fprintf(stderr, "orbit-frame-costs: the show ended with exit code %d\n", code);
    std::exit(1);
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || argv[1][0] == '-' || (argc == 3 && std::strcmp(argv[2], "--portable") != 0)) {
    std::fprintf(stderr, "usage: orbit-frame-costs DATA [--portable]\n");
    return 2;
  }
  if (argc == 3) Cpu_LimitLevel(Cpu_Portable);
  Run(argv[1]);
  for (size_t i = 0; i < g_frames.size(); ++i) std::printf("%zu %.3f %.4f\n", i, g_frames[i].song, g_frames[i].ms);
  return 0;
}
