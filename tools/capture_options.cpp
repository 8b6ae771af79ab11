// capture_options.cpp -- orbit-capture's options.
#include "tools/capture_options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/data_home.h"
#include "platform/kbd.h"
#include "tools/cli.h"

#ifndef ORBIT_DATA_DIR
// The data set used when --data is not given and the tool is not installed.
#define ORBIT_DATA_DIR "data"
#endif

namespace {
// Prefixes each usage error and the data-home message.
constexpr const char* kName = "orbit-capture";
// x264's preset: at 1920 x 1080 "veryfast" encodes about 1.7 times as fast as
// "fast" with files no larger at the same quality (measured on the show).
constexpr const char* kDefaultPreset = "veryfast";
// The pictures are enlarged pixels: flat blocks with hard edges. No deblocking,
// no adaptive quantisation and no psychovisual tuning keep those edges (PSNR
// 0.3-2.3 dB higher on the city); with the default preset a diamond motion
// search and no 4x4 partitions are enough for flat blocks. Together they take
// a 40 s stretch of the city from 40.1 s to 30.0 s at 1920 x 1080, 14% smaller.
constexpr const char* kPictureParams = "no-deblock=1:aq-mode=0:psy=0";
// Appended only while the preset is still the default one.
constexpr const char* kDefaultSpeedParams = ":me=dia:partitions=i8x8,p8x8,b8x8";

// Empty fields are dropped, so "--shots ," gives no shots and no error. Trace of "1,,2,": "1" is
// kept, the empty field is skipped, "2" is kept, and the last pass finds no separator and an empty
// tail. Result: {"1","2"}.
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

// The whole string must be read as a number and the string must not be empty, so "1.5s" and ""
// both fail.
bool ParseNumber(const std::string& s, double* v) {
  char* end;
  *v = std::strtod(s.c_str(), &end);
  return !s.empty() && *end == 0;
}

// Inclusive bounds, integral values only: with 0 to 51, "18.0" gives 18, while "18.5" and "52"
// fail.
bool ParseWhole(const std::string& s, double lo, double hi, int* out) {
  double d;
  if (!ParseNumber(s, &d) || d < lo || d > hi || d != std::floor(d)) return false;
  *out = int(d);
  return true;
}

// Accepts "640x480" or "640X480" with each side 1 to 16384 and nothing after the height. The
// bounds are checked on the long values, before they are cast to int.
bool ParseSize(const std::string& s, int* w, int* h) {
  char* end;
  long a = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str() || (*end != 'x' && *end != 'X')) return false;
  const char* b = end + 1;
  long c = std::strtol(b, &end, 10);
  if (end == b || *end || a <= 0 || c <= 0 || a > 16384 || c > 16384) return false;
  *w = int(a);
  *h = int(c);
  return true;
}

// Splits at the first colon. FROM must be 0 or more and TO at least FROM, so "5:5" is one instant
// and "5:4" fails. A valid range therefore leaves framesTo at 0 or more, which is how the outputs
// tell that frames were asked for.
bool ParseRange(const std::string& v, double* from, double* to) {
  size_t colon = v.find(':');
  return colon != std::string::npos && ParseNumber(v.substr(0, colon), from) &&
         ParseNumber(v.substr(colon + 1), to) && *from >= 0 && *to >= *from;
}

// NAME@SECONDS[:HOLD]
bool ParseKey(const std::string& k, HeadlessKey* key) {
  size_t at = k.find('@');
  if (at == std::string::npos) return false;
  std::string when = k.substr(at + 1);
  size_t colon = when.find(':');
  std::string hold = colon == std::string::npos ? "" : when.substr(colon + 1);
  if (colon != std::string::npos) when = when.substr(0, colon);
  return Kbd_LookupName(k.substr(0, at), &key->code, &key->extended) && ParseNumber(when, &key->at) &&
         key->at >= 0 && (hold.empty() || (ParseNumber(hold, &key->hold) && key->hold >= 0));
}

// The same nine names as in the error message and in the usage text.
bool KnownPreset(const std::string& v) {
  static const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                         "medium",    "slow",      "slower",   "veryslow"};
  return std::find(std::begin(kPresets), std::end(kPresets), v) != std::end(kPresets);
}

// The fixed calendar of every capture: the same arguments give the same bytes.
void FixCalendar(MachineConfig* m) {
  // Set before any option is read, so no option can leave the calendar unfixed.
  m->calendar = Machine_FixedCalendar();
  m->haveCalendar = true;
}

// One option with its value; "" when it is fine, else what is wrong.
std::string ApplyOption(const std::string& a, const std::string& v, CaptureOptions* o) {
  // Scalar options repeated on the line keep their last value. --shots and --keys append instead,
  // so "--shots 1 --shots 2" gives two shots.
  HeadlessRun& run = o->run;
  double d;
  if (a == "--data") {
    run.machine.dataRoot = v;
  } else if (a == "--frames") {
    if (!ParseRange(v, &run.framesFrom, &run.framesTo)) return "bad frame range '" + v + "' (want FROM:TO seconds)";
  } else if (a == "--wav") {
    o->wav = v;
  } else if (a == "--video") {
    o->video.path = v;
  } else if (a == "--from") {
    if (!ParseNumber(v, &d) || d < 0) return "bad --from '" + v + "'";
    o->from = d;
  } else if (a == "--crf") {
    if (!ParseWhole(v, 0, 51, &o->video.crf)) return "bad --crf '" + v + "' (want 0 to 51)";
  } else if (a == "--preset") {
    if (!KnownPreset(v)) {
      return "unknown preset '" + v + "' (ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, veryslow)";
    }
    o->video.preset = v;
  } else if (a == "--scale") {
    if (!ParseWhole(v, 1, 16, &o->scale)) return "bad --scale '" + v + "' (want 1 to 16)";
  } else if (a == "--pad") {
    if (!ParseSize(v, &o->padW, &o->padH)) return "bad size '" + v + "' (want WIDTHxHEIGHT)";
  } else if (a == "--out") {
    o->outDir = v;
  } else if (a == "--fps") {
    if (!ParseNumber(v, &d) || d <= 0) return "bad --fps '" + v + "'";
    run.fps = d;
  } else if (a == "--until") {
    if (!ParseNumber(v, &d) || d < 0) return "bad --until '" + v + "'";
    run.until = d;
  } else if (a == "--refresh") {
    if (!ParseNumber(v, &d) || d < 0) return "bad --refresh '" + v + "'";
    // Stored in millihertz, rounded: 70 gives 70000, and 59.94 gives 59940.
    run.machine.refreshMilliHz = uint32_t(d * 1000 + 0.5);
  } else if (a == "--shots") {
    for (const std::string& s : Split(v, ',')) {
      if (!ParseNumber(s, &d) || d < 0) return "bad shot time '" + s + "'";
      // The label is the text as typed, so "--shots 1.50" writes shot-1.50.png, not shot-1.5.png.
      run.shots.push_back(HeadlessShot{s, d});
    }
  } else if (a == "--keys") {
    for (const std::string& k : Split(v, ',')) {
      HeadlessKey key;
      if (!ParseKey(k, &key)) return "bad key '" + k + "' (want NAME@SECONDS[:HOLD])";
      run.keys.push_back(key);
    }
  } else {
    return "unknown option " + a;
  }
  return "";
}
}  // namespace

void Capture_Usage(FILE* to) {
  std::fprintf(to,
               "Usage: orbit-capture [OPTION]...\n"
               "Runs the demo headless in virtual time and writes pictures, a video or its sound.\n"
               "All times are seconds since the start.\n"
               "  --data DIR     data set to run in (default: the build tree's, or, installed, the one\n"
               "                 orbit runs in: see orbit(1))\n"
               "  --keys ...     key K pressed at S seconds, held D seconds (default 0.05; 0: a tap);\n"
               "                 K: Return, Escape, Tab, Up, Down, Left, Right, Space, A-Z, 0-9, F1-F10\n"
               "  --fps N        presented frames per second of virtual time (default 50)\n"
               "  --shots ...    write shot-S.png of the display at each time S\n"
               "  --until S      hold Escape from S on (repeating like a held key); end the program 5 s\n"
               "                 later if it has not ended\n"
               "  --out DIR      where the shots and frames go (default .)\n"
               "  --refresh HZ   display refresh the machine reports (default 70; 0 = unknown)\n"
               "  --no-mmx       a processor without MMX\n"
               "  --wav FILE     write the music rendered during the run (48000 Hz stereo)\n"
               "  --frames A:B   write every frame presented from A to B seconds as frame-NNNNNN.png\n"
               "  --video FILE   encode the display from --from to --until (or the end) at --fps with the\n"
               "                 sound: H.264 + AAC in .mp4, H.264 + FLAC in .mkv\n"
               "  --from S       start of the video (default 0)\n"
               "  --crf N        H.264 quality, 0 (lossless) to 51 (default 18)\n"
               "  --preset P     x264 speed preset, ultrafast .. veryslow (default %s)\n"
               "  --scale N      enlarge every picture N times, nearest neighbour (default 1)\n"
               "  --pad WxH      centre the pictures on black of that size (the video's size)\n"
               "  --no-progress  no progress line on standard error\n"
               "  --help         this text;  --version  the program's version\n"
               "Exit status: the program's own (0 at the end of the show, 1 start-up failed, 200 a\n"
               "polygon without material, 255 Escape or a fatal error), 2 wrong options or an output\n"
               "that cannot be made, 74 a file that could not be written, 124 the program did not end\n"
               "after --until, 130 / 143 stopped by SIGINT / SIGTERM.\n",
               kDefaultPreset);
}

// dataRoot is cleared first, so an empty value after the loop means --data was not given. --help
// and --version are answered wherever they appear, and the flags that take no value are handled
// before the check for a missing value.
CaptureParse Capture_ParseOptions(int argc, char** argv, CaptureOptions* o) {
  o->run.machine.dataRoot.clear();
  FixCalendar(&o->run.machine);
  o->video.preset = kDefaultPreset;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (Cli_IsInfoOption(argv[i])) {
      Cli_Answer(argv[i], kName, Capture_Usage);
      return CaptureParse::Exit0;
    }
    if (a == "--no-mmx") {
      o->run.machine.mmx = 0;
      continue;
    }
    if (a == "--no-progress") {
      o->progress = false;
      continue;
    }
    // On the last argument, an option that takes a value gets "missing value", and anything else
    // gets "unknown option".
    if (i + 1 >= argc) {
      static const char* const kValued[] = {"--data", "--frames", "--wav",   "--video",  "--from", "--crf",
                                            "--preset", "--scale", "--pad", "--out",    "--fps",  "--until",
                                            "--refresh", "--shots", "--keys"};
      bool known = std::find(std::begin(kValued), std::end(kValued), a) != std::end(kValued);
      Cli_UsageError(kName, Capture_Usage, known ? "missing value after " + a : "unknown option " + a);
      return CaptureParse::Usage;
    }
    // The next argument is always taken as the value, even if it starts with "--": "--out --fps"
    // sets the output folder to "--fps".
    std::string why = ApplyOption(a, argv[++i], o);
    if (!why.empty()) {
      Cli_UsageError(kName, Capture_Usage, why);
      return CaptureParse::Usage;
    }
  }
  // Set after the loop so that the final preset decides. The comparison is between string
  // contents, so an explicit "--preset veryfast" also gets the speed parameters.
  o->video.x264Params = kPictureParams;
  if (o->video.preset == kDefaultPreset) o->video.x264Params += kDefaultSpeedParams;
  if (o->run.machine.dataRoot.empty()) {
    // Installed, the tool runs where the installed program does; in the build
    // tree, in the build's data set.
    if (DataHome_Installed(false).empty()) {
      o->run.machine.dataRoot = ORBIT_DATA_DIR;
    } else {
      std::string why;
      // An empty result ends parsing as a usage error, after printing the reason DataHome_Find
      // gave.
      o->run.machine.dataRoot = DataHome_Find(&why);
      if (o->run.machine.dataRoot.empty()) {
        std::fprintf(stderr, "%s: %s\n", kName, why.c_str());
        return CaptureParse::Usage;
      }
    }
  }
  return CaptureParse::Run;
}
