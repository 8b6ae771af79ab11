// capture.cpp -- orbit-capture: runs the whole program on the headless
// machine with virtual time, prints what the program prints, and writes PNG
// pictures of the display at chosen moments, or one video file with the
// sound. The same arguments give the same pictures, byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "platform/kbd.h"
#include "platform/sound_host.h"
#include "tools/png_io.h"
#include "tools/video_out.h"

#ifndef ORBIT_DATA_DIR
#define ORBIT_DATA_DIR "data"
#endif

namespace {
// x264's preset: at 1920 x 1080 "veryfast" encodes about 1.7 times as fast as
// "fast" with files no larger at the same quality (measured on the show).
constexpr const char* kDefaultPreset = "veryfast";
// The show, from the start of the program, ends about here (virtual time):
// the estimate of a run's length when no --until gives it.
constexpr double kShowLength = 167.0;
// The demo's own mode; a video is this picture enlarged (other pictures,
// such as the text screens, are fitted into it).
constexpr int kDemoWidth = 320, kDemoHeight = 240;

void Usage() {
  std::fprintf(stderr,
               "usage: orbit-capture [--data DIR] [--keys K@S[:D],...] [--fps N] [--shots S,...]\n"
               "                     [--until S] [--out DIR] [--refresh HZ] [--no-mmx] [--wav FILE]\n"
               "                     [--frames A:B] [--video OUT.mp4|OUT.mkv [--from S] [--crf N] [--preset P]]\n"
               "                     [--scale N] [--pad WxH] [--no-progress]\n"
               "  Runs the demo headless in virtual time. All times are seconds since the start.\n"
               "  --data DIR     data set to run in (default %s)\n"
               "  --keys ...     key K pressed at S seconds, held D seconds (default 0.05);\n"
               "                 K: Return, Escape, Tab, Up, Down, Left, Right, Space, A-Z, 0-9, F1-F10\n"
               "  --fps N        presented frames per second of virtual time (default 50)\n"
               "  --shots ...    write shot-S.png of the display at each time S\n"
               "  --until S      hold Escape from S on (repeating like a held key); end the program 5 s\n"
               "                 later if it has not ended\n"
               "  --out DIR      where the shots go (default .)\n"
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
               "  --no-progress  no progress line on standard error\n",
               ORBIT_DATA_DIR, kDefaultPreset);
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

volatile std::sig_atomic_t g_stop = 0;  // the signal that asked the run to end
void OnStopSignal(int sig) { g_stop = sig; }

// One line on standard error about a long capture: in place on a terminal,
// a plain line every few seconds in a log. Nothing for runs of a few seconds.
struct Progress {
  using clock = std::chrono::steady_clock;
  bool enabled = true;
  bool tty = false;
  double total = kShowLength;  // virtual seconds the run is expected to take
  clock::time_point start = clock::now();
  double lastShown = -1;       // wall seconds
  bool shown = false;
  bool lineOpen = false;       // the terminal's cursor is still at the end of the bar
  // Speeds are measured from the first frame written: the stretch before
  // --from runs much faster than encoding.
  double firstWall = -1, firstNow = 0;
  long firstFrames = 0;
};
Progress g_progress;

std::string DurationText(double seconds) {
  long s = long(seconds + 0.5);
  char buf[32];
  if (s >= 3600) {
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  }
  return buf;
}

// Ends a progress line left in place on the terminal, so a message that
// follows starts on a line of its own.
void Progress_Break() {
  if (g_progress.lineOpen) std::fputc('\n', stderr);
  g_progress.lineOpen = false;
}

void Progress_Update(double now, long frames, bool last = false) {
  Progress& p = g_progress;
  if (!p.enabled) return;
  double wall = std::chrono::duration<double>(Progress::clock::now() - p.start).count();
  if (frames > 0 && p.firstWall < 0) {
    p.firstWall = wall;
    p.firstNow = now;
    p.firstFrames = frames;
  }
  if (wall < 3.0 && !p.shown) return;
  if (!last && p.lastShown >= 0 && wall - p.lastShown < (p.tty ? 0.25 : 5.0)) return;
  if (last && !p.shown) return;
  p.lastShown = wall;
  p.shown = true;
  double total = std::max(p.total, now);
  double done = total > 0 ? now / total : 1;
  char bar[25];
  int filled = int(done * 24 + 1e-9);
  for (int i = 0; i < 24; ++i) bar[i] = i < filled ? '#' : '.';
  bar[24] = 0;
  double span = p.firstWall >= 0 ? wall - p.firstWall : 0;
  double rate = span > 0.5 ? (now - p.firstNow) / span : wall > 0 ? now / wall : 0;  // virtual s per wall s
  double fps = span > 0.5 ? (frames - p.firstFrames) / span : 0;
  std::string left = last ? "done in " + DurationText(wall)
                          : rate > 0 ? DurationText((total - now) / rate) + " left" : "";
  std::fprintf(stderr, "%sorbit-capture: [%s] %6.1f / %.1f s  %6ld frames  %5.1f fps  %s%s", p.tty ? "\r" : "",
               bar, now, total, frames, fps, left.c_str(), p.tty && !last ? "   " : "\n");
  std::fflush(stderr);
  p.lineOpen = p.tty && !last;
}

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
}  // namespace

int main(int argc, char** argv) {
  HeadlessRun run;
  run.machine.dataRoot = ORBIT_DATA_DIR;
  run.machine.calendar = Machine_FixedCalendar();
  run.machine.haveCalendar = true;
  VideoOptions video;
  video.preset = kDefaultPreset;
  double from = 0;
  int scale = 1, padW = 0, padH = 0;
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
    } else if (a == "--no-progress") {
      g_progress.enabled = false;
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
    } else if (a == "--video") {
      video.path = v;
    } else if (a == "--from" && ParseNumber(v, &d) && d >= 0) {
      from = d;
    } else if (a == "--crf" && ParseNumber(v, &d) && d >= 0 && d <= 51 && d == std::floor(d)) {
      video.crf = int(d);
    } else if (a == "--preset") {
      static const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                             "medium",    "slow",      "slower",   "veryslow"};
      if (std::find(std::begin(kPresets), std::end(kPresets), v) == std::end(kPresets)) {
        std::fprintf(stderr, "orbit-capture: unknown preset '%s' (ultrafast, superfast, veryfast, faster, fast,"
                             " medium, slow, slower, veryslow)\n", v.c_str());
        return 2;
      }
      video.preset = v;
    } else if (a == "--scale" && ParseNumber(v, &d) && d >= 1 && d <= 16 && d == std::floor(d)) {
      scale = int(d);
    } else if (a == "--pad") {
      if (!ParseSize(v, &padW, &padH)) {
        std::fprintf(stderr, "orbit-capture: bad size '%s' (want WIDTHxHEIGHT)\n", v.c_str());
        return 2;
      }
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
  const bool enlarge = scale > 1 || padW > 0;
  // Every picture written goes through the same enlargement.
  auto fit = [&](const DisplayPicture& pic, int* w, int* h, std::vector<uint32_t>* px) -> const std::vector<uint32_t>& {
    if (!enlarge) {
      *w = pic.width;
      *h = pic.height;
      return pic.pixels;
    }
    Picture_Fit(pic.width, pic.height, pic.pixels, scale, padW, padH, w, h, px);
    return *px;
  };
  VideoOut* out = nullptr;
  if (!video.path.empty()) {
    if (run.until >= 0 && run.until <= from) {
      std::fprintf(stderr, "orbit-capture: --until %g is not after --from %g\n", run.until, from);
      return 2;
    }
    video.width = padW > 0 ? padW : kDemoWidth * scale;
    video.height = padH > 0 ? padH : kDemoHeight * scale;
    if (kDemoWidth * scale > video.width || kDemoHeight * scale > video.height) {
      std::fprintf(stderr, "orbit-capture: the %dx%d picture (%dx%d at --scale %d) does not fit in --pad %dx%d\n",
                   kDemoWidth * scale, kDemoHeight * scale, kDemoWidth, kDemoHeight, scale, padW, padH);
      return 2;
    }
    video.fps = run.fps;
    video.audioRate = Sound_Rate;
    std::string why;
    out = Video_Open(video, &why);
    if (!out) {
      std::fprintf(stderr, "orbit-capture: %s\n", why.c_str());
      return 2;
    }
  }
  if (!run.shots.empty() || run.framesTo >= 0) mkdir(g_outDir.c_str(), 0755);

  bool shotsOk = true;
  long framesWritten = 0;
  std::vector<uint32_t> scratch;
  if (run.framesTo >= 0) {
    run.onFrame = [&](long index, const DisplayPicture& pic) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%06ld.png", index);
      int w, h;
      const std::vector<uint32_t>& px = fit(pic, &w, &h, &scratch);
      if (!Png_WriteRGB(g_outDir + name, w, h, px) && shotsOk) {
        std::fprintf(stderr, "orbit-capture: cannot write %s%s\n", g_outDir.c_str(), name);
        shotsOk = false;
      }
      Progress_Update(Clock_Now(), ++framesWritten);
    };
  }
  run.onShot = [&](const HeadlessShot& s, const DisplayPicture& pic) {
    std::string path = g_outDir + "/shot-" + s.label + ".png";
    int w, h;
    const std::vector<uint32_t>& px = fit(pic, &w, &h, &scratch);
    if (!Png_WriteRGB(path, w, h, px)) {
      std::fprintf(stderr, "orbit-capture: cannot write %s\n", path.c_str());
      shotsOk = false;
    }
  };

  // The sound of the video: sample 0 is the machine's sound at --from. The
  // headless machine renders it as time passes, so each frame takes what
  // has been rendered up to its slot's end; the rest comes after the run.
  const size_t soundStart = size_t(std::llround(from * Sound_Rate));
  auto soundOfSlots = [&](long slots) { return uint64_t(std::llround(double(slots) * Sound_Rate / run.fps)); };
  auto feedSound = [&](uint64_t upTo, bool padSilence) {
    const std::vector<int16_t>& made = Sound_Captured();
    size_t have = made.size() / 2 > soundStart ? made.size() / 2 - soundStart : 0;
    uint64_t fed = Video_AudioFrames(out);
    uint64_t take = std::min<uint64_t>(upTo, have);
    bool ok = true;
    if (take > fed) ok = Video_AddAudio(out, made.data() + (soundStart + fed) * 2, size_t(take - fed));
    fed = Video_AudioFrames(out);
    if (padSilence && ok && upTo > fed) {
      std::vector<int16_t> silence(size_t(upTo - fed) * 2, 0);
      ok = Video_AddAudio(out, silence.data(), size_t(upTo - fed));
    }
    return ok;
  };
  bool videoOk = true;
  if (out) {
    run.videoFrom = from;
    run.videoTo = run.until;
    run.onSlot = [&](long slot, const DisplayPicture& pic) {
      if (!videoOk) return;
      int w, h;
      Picture_Fit(pic.width, pic.height, pic.pixels, scale, video.width, video.height, &w, &h, &scratch);
      videoOk = Video_AddFrame(out, scratch) && feedSound(soundOfSlots(slot + 1), false);
      if (!videoOk) g_stop = -1;  // nothing more can be written: end the run
      Progress_Update(Clock_Now(), Video_Frames(out));
    };
  }
  g_progress.tty = isatty(2);
  g_progress.enabled = g_progress.enabled && (out || run.framesTo >= 0);
  if (run.until >= 0) g_progress.total = run.until;
  g_progress.start = Progress::clock::now();

  // Ctrl+C ends the run at its next wait, so the video is finished properly;
  // a second one ends the process at once.
  struct sigaction sa = {};
  sa.sa_handler = OnStopSignal;
  sa.sa_flags = SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  run.stop = &g_stop;

  int code = Headless_Run(Demo_Main, run);
  if (run.endedByHost) {
    Progress_Break();
    std::fprintf(stderr, "orbit-capture: the program had not ended 5 s after Escape (at %.2f s); ended it.\n",
                 run.endTime);
  }
  if (run.stopped && g_stop > 0) {
    code = 128 + int(g_stop);
    Progress_Break();
    g_progress.shown = false;  // no closing progress line after this
    std::fprintf(stderr, "orbit-capture: stopped at %.2f s of virtual time%s\n", run.endTime,
                 out ? "; the video ends with the last whole frame" : "");
  } else if (run.stopped) {
    code = 1;  // the video could not be written on: reported below
  }
  if (out) {
    long frames = Video_Frames(out);
    if (videoOk) videoOk = feedSound(soundOfSlots(frames), true);
    std::string why;
    if (!Video_Close(out, &why)) videoOk = false;
    if (!videoOk) {
      Progress_Break();
      std::fprintf(stderr, "orbit-capture: %s\n", why.empty() ? ("cannot write " + video.path).c_str() : why.c_str());
      shotsOk = false;
    } else if (frames == 0) {
      Progress_Break();
      std::fprintf(stderr, "orbit-capture: the run ended before --from %g: the video has no frame\n", from);
    }
    Progress_Update(run.endTime, frames, true);
  } else if (run.framesTo >= 0) {
    Progress_Update(run.endTime, framesWritten, true);
  }
  if (!g_wav.empty() && !Sound_WriteWav(g_wav, Sound_Captured())) {
    std::fprintf(stderr, "orbit-capture: cannot write %s\n", g_wav.c_str());
    shotsOk = false;
  }
  return shotsOk ? code : (code ? code : 1);
}
