// capture.cpp -- orbit-capture: runs the whole program on the headless
// machine with virtual time, prints what the program prints, and writes PNG
// pictures of the display at chosen moments. The same arguments give the
// same pictures, byte for byte.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "platform/headless/headless.h"
#include "platform/kbd.h"
#include "platform/sound_host.h"
#include "tools/png_io.h"

#ifndef ORBIT_DATA_DIR
#define ORBIT_DATA_DIR "data"
#endif

namespace {
void Usage() {
  std::fprintf(stderr,
               "usage: orbit-capture [--data DIR] [--keys K@S[:D],...] [--fps N] [--shots S,...]\n"
               "                     [--until S] [--out DIR] [--refresh HZ] [--no-mmx] [--wav FILE]\n"
               "                     [--frames A:B]\n"
               "  Runs the demo headless in virtual time. All times are seconds since the start.\n"
               "  --data DIR     data set to run in (default %s)\n"
               "  --keys ...     key K pressed at S seconds, held D seconds (default 0.05);\n"
               "                 K: Return, Escape, Tab, Up, Down, Left, Right, Space, A-Z, 0-9, F1-F10\n"
               "  --fps N        presented frames per second of virtual time (default 50)\n"
               "  --shots ...    write shot-S.png of the display at each time S\n"
               "  --until S      hold Escape from S on; end the program 5 s later if it has not ended\n"
               "  --out DIR      where the shots go (default .)\n"
               "  --refresh HZ   display refresh the machine reports (default 70; 0 = unknown)\n"
               "  --no-mmx       a processor without MMX\n"
               "  --wav FILE     write the music rendered during the run (44100 Hz stereo)\n"
               "  --frames A:B   write every frame presented from A to B seconds as frame-NNNNNN.png\n",
               ORBIT_DATA_DIR);
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find(sep, i);
    if (j == std::string::npos) j = s.size();
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

bool ParseNumber(const std::string& s, double* v) {
  char* end;
  *v = std::strtod(s.c_str(), &end);
  return !s.empty() && *end == 0;
}

std::string g_outDir = ".";
std::string g_wav;
}  // namespace

int main(int argc, char** argv) {
  HeadlessRun run;
  run.machine.dataRoot = ORBIT_DATA_DIR;
  run.machine.calendar.tm_year = 97;
  run.machine.calendar.tm_mon = 7;
  run.machine.calendar.tm_mday = 16;
  run.machine.calendar.tm_hour = 20;
  run.machine.calendar.tm_min = 17;
  run.machine.calendar.tm_sec = 42;
  run.machine.haveCalendar = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    double d;
    if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else if (a == "--no-mmx") {
      run.machine.mmx = 0;
    } else if (!value(&v)) {
      Usage();
      return 2;
    } else if (a == "--data") {
      run.machine.dataRoot = v;
    } else if (a == "--frames") {
      size_t colon = v.find(':');
      double from, to;
      if (colon == std::string::npos || !ParseNumber(v.substr(0, colon), &from) ||
          !ParseNumber(v.substr(colon + 1), &to) || from < 0 || to < from) {
        std::fprintf(stderr, "orbit-capture: bad frame range '%s' (want FROM:TO seconds)\n", v.c_str());
        return 2;
      }
      run.framesFrom = from;
      run.framesTo = to;
    } else if (a == "--wav") {
      g_wav = v;
    } else if (a == "--out") {
      g_outDir = v;
    } else if (a == "--fps" && ParseNumber(v, &d) && d > 0) {
      run.fps = d;
    } else if (a == "--until" && ParseNumber(v, &d) && d >= 0) {
      run.until = d;
    } else if (a == "--refresh" && ParseNumber(v, &d) && d >= 0) {
      run.machine.refreshMilliHz = uint32_t(d * 1000 + 0.5);
    } else if (a == "--shots") {
      for (const std::string& s : Split(v, ',')) {
        if (!ParseNumber(s, &d) || d < 0) {
          std::fprintf(stderr, "orbit-capture: bad shot time '%s'\n", s.c_str());
          return 2;
        }
        run.shots.push_back(HeadlessShot{s, d});
      }
    } else if (a == "--keys") {
      for (const std::string& k : Split(v, ',')) {
        size_t at = k.find('@');
        HeadlessKey key;
        std::string when = at == std::string::npos ? "" : k.substr(at + 1);
        size_t colon = when.find(':');
        std::string hold = colon == std::string::npos ? "" : when.substr(colon + 1);
        if (colon != std::string::npos) when = when.substr(0, colon);
        if (at == std::string::npos || !Kbd_LookupName(k.substr(0, at), &key.code, &key.extended) ||
            !ParseNumber(when, &key.at) || key.at < 0 || (!hold.empty() && (!ParseNumber(hold, &key.hold) || key.hold <= 0))) {
          std::fprintf(stderr, "orbit-capture: bad key '%s' (want NAME@SECONDS[:HOLD])\n", k.c_str());
          return 2;
        }
        run.keys.push_back(key);
      }
    } else {
      std::fprintf(stderr, "orbit-capture: bad option %s %s\n", a.c_str(), v.c_str());
      Usage();
      return 2;
    }
  }
  struct stat st;
  if (stat(run.machine.dataRoot.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "orbit-capture: data directory %s not found\n", run.machine.dataRoot.c_str());
    return 2;
  }
  if (!run.shots.empty() || run.framesTo >= 0) mkdir(g_outDir.c_str(), 0755);
  if (run.framesTo >= 0) {
    run.onFrame = [&](long index, const DisplayPicture& pic) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%06ld.png", index);
      Png_WriteRGB(g_outDir + name, pic.width, pic.height, pic.pixels);
    };
  }
  bool shotsOk = true;
  run.onShot = [&shotsOk](const HeadlessShot& s, const DisplayPicture& pic) {
    std::string path = g_outDir + "/shot-" + s.label + ".png";
    if (!Png_WriteRGB(path, pic.width, pic.height, pic.pixels)) {
      std::fprintf(stderr, "orbit-capture: cannot write %s\n", path.c_str());
      shotsOk = false;
    }
  };
  int code = Headless_Run(Demo_Main, run);
  if (run.endedByHost) {
    std::fprintf(stderr, "orbit-capture: the program had not ended 5 s after Escape (at %.2f s); ended it.\n",
                 run.endTime);
  }
  if (!g_wav.empty() && !Sound_WriteWav(g_wav, Sound_Captured())) {
    std::fprintf(stderr, "orbit-capture: cannot write %s\n", g_wav.c_str());
    shotsOk = false;
  }
  return shotsOk ? code : (code ? code : 1);
}
