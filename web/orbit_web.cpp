// orbit_web.cpp -- the demo in a browser tab: the virtual PC on the page,
// the data set in the preloaded file system. The page passes its options
// (host_web.h) as arguments.
#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "platform/web/host_web.h"
#include "show/Timeline.h"

int main(int argc, char** argv) {
  // The parts' spans in song seconds, for the page's frame costs.
  EM_ASM({ Module['parts'] = ([['intro', 0, $0], ['city', $0, $1], ['fountain', $1, $2], ['greets', $2, $3]]); },
         Show::Seconds(Show::CityStart), Show::Seconds(Show::FountainStart), Show::Seconds(Show::GreetsStart),
         Show::Seconds(Show::ShowEnd));
  WebRun run;
  std::string error;
  if (!WebRun_Parse(std::vector<std::string>(argv + 1, argv + argc), run, error)) {
    std::printf("orbit: %s\n", error.c_str());
    return WebHost_Refuse(2, "orbit: " + error);
  }
  run.machine.dataRoot = "/data";
  // The processors the desktop program meets all have MMX, and the pictures
  // should be theirs.
  run.machine.mmx = 1;
  return WebHost_Run(Demo_Main, run);
}
