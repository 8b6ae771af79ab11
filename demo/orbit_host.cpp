// orbit_host.cpp -- the demo as a desktop program: the virtual PC in a window.
// The program takes no arguments; it runs in the data set of the working
// directory, or, installed, in the user's own copy of the installed one (see
// platform/data_home.h). --help and --version are answered without a window.
#include <cstdio>
#include <cstring>
#include <string>

#include "demo/demo.h"
#include "platform/data_home.h"
#include "platform/sdl/host_sdl.h"

#ifndef ORBIT_VERSION
#define ORBIT_VERSION "0.0.0"
#endif

namespace {
void Usage(FILE* to) {
  std::fprintf(to,
               "Usage: orbit\n"
               "Plays the Orbit demo in a window with its music: the start-up lines and the video\n"
               "mode menu (cursor keys, Tab, Enter), the sound set-up, then the show. Alt+Enter\n"
               "toggles fullscreen; Escape or closing the window ends it.\n"
               "It runs in the data set of the working directory when there is one; else in the\n"
               "folder ORBIT_DATA names; else in the user's own copy of the installed data set\n"
               "($XDG_DATA_HOME/orbit, ~/.local/share/orbit), where the menus' choices are kept.\n"
               "  --help     this text;  --version  the program's version\n"
               "Exit status: 0 at the end of the show; 1 start-up failed or the mode menu was left;\n"
               "255 Escape, a closed window or a fatal error; 200 a polygon without material;\n"
               "2 no window can be opened or wrong arguments.\n");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("orbit %s\n", ORBIT_VERSION);
    return 0;
  }
  if (argc > 1) {
    std::fprintf(stderr, "orbit: takes no arguments (%s)\n", argv[1]);
    Usage(stderr);
    return 2;
  }
  MachineConfig cfg;
  std::string why;
  cfg.dataRoot = DataHome_Find(&why);
  if (cfg.dataRoot.empty()) {
    std::fprintf(stderr, "orbit: %s\n", why.c_str());
    return 1;
  }
  return SdlHost_Run(Demo_Main, cfg);
}
