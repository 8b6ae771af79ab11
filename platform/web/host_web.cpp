// host_web.cpp -- the browser's host. The page has one thread: the program
// runs on it and every wait it makes (a delay, a busy wait's idle pass, a
// presented frame) first yields to the page -- which paints, delivers keys and
// feeds the audio output meanwhile -- and then moves the machine's clock, which
// fires the timed devices on this same thread. The clock the machine follows
// is the music heard while the sound plays, else the page's clock; a test
// clock instead moves by exact steps, so a run is the same every time.
#include "platform/web/host_web.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/kbd.h"
#include "platform/sound_host.h"
#include "platform/vga.h"
#include "platform/web/keys_web.h"

// The page's side (host_web.js).
extern "C" {
void orbit_wait(int ms, int untilFrame);  // yields; resumes after ms, or at the next animation frame
void orbit_present(const uint8_t* rgba, int width, int height);
void orbit_shot(const char* label, const uint8_t* rgba, int width, int height);
int orbit_audio_open(int rate, int frames);  // latency in frames; 0 when the page has no audio
void orbit_audio_close();
int orbit_audio_running();
int orbit_audio_available();
void orbit_finished(int code, const char* lastLines);
void orbit_frame_cost(int frame, double songSeconds, double ms);
}

namespace {
constexpr double kNever = std::numeric_limits<double>::infinity();
// Longest stretch the program may run without letting the page paint and
// deliver events: a busy wait that catches up with the clock in 1 ms steps
// must not freeze the page.
constexpr double kMaxBusy = 0.05;
// Samples the page's audio output asks for at a time (about 43 ms).
constexpr int kAudioChunk = 2048;

WebRun* g_run = nullptr;
double g_lastYield = 0;      // page time of the last yield
double g_lastYieldAt = 0;    // machine time of it (test clock)

double PageNow() { return emscripten_get_now() * 1e-3; }

// ---- the audio output: frames pulled by the page, and what has been heard
void (*g_pull)(int16_t*, int) = nullptr;
bool g_audioOpen = false;
int g_latency = 0;
uint64_t g_pulled = 0;        // frames handed to the page
double g_pullTime = 0;        // page time of the last pull
uint64_t g_pulledBefore = 0;  // frames handed before that pull
double g_heard = 0;           // frames heard, never going back
std::vector<int16_t> g_audioBuffer;

double HeardFrames(double now) {
  double pos = double(g_pulledBefore) - g_latency + (now - g_pullTime) * Sound_Rate;
  pos = std::min(pos, double(g_pulled) - g_latency);
  g_heard = std::max(g_heard, pos);
  return g_heard;
}

bool AudioOpen(const std::string&, void (*pull)(int16_t*, int), int* latency) {
  g_pull = pull;
  g_pulled = g_pulledBefore = 0;
  g_heard = 0;
  g_pullTime = PageNow();
  g_latency = orbit_audio_open(Sound_Rate, kAudioChunk);
  if (g_latency <= 0) return false;
  g_audioOpen = true;
  *latency = g_latency;
  return true;
}

void AudioClose() {
  if (g_audioOpen) orbit_audio_close();
  g_audioOpen = false;
}

// ---- the clock the machine follows in real time
double g_hostTime = 0;  // machine seconds the host allows
double g_lastPage = 0;
double g_lastHeard = 0;
bool g_followAudio = false;

// Moves by the music heard while the page's audio runs, so the timer ticks
// (which follow machine time) stay with the music whatever the page does;
// else by the page's clock.
double HostTime() {
  double now = PageNow();
  double step = now - g_lastPage;
  g_lastPage = now;
  bool audio = g_audioOpen && orbit_audio_running();
  if (audio) {
    double heard = HeardFrames(now);
    if (g_followAudio) step = (heard - g_lastHeard) / Sound_Rate;
    g_lastHeard = heard;
  }
  g_followAudio = audio;
  g_hostTime += std::max(step, 0.0);
  return g_hostTime;
}

// ---- keys: queued by the page, delivered on the program's thread
struct QueuedKey {
  uint8_t code;
  bool ext, down;
};
std::vector<QueuedKey> g_keyQueue;

void DeliverKeys() {
  std::vector<QueuedKey> keys;
  keys.swap(g_keyQueue);
  for (const QueuedKey& k : keys) Kbd_Key(k.code, k.ext, k.down);
}

// ---- the display
DisplayPicture g_picture;
std::vector<uint8_t> g_rgba;
uint64_t g_shown = ~uint64_t(0);

void ToRgba(const DisplayPicture& pic) {
  g_rgba.resize(pic.pixels.size() * 4);
  uint8_t* d = g_rgba.data();
  for (uint32_t c : pic.pixels) {
    d[0] = uint8_t(c >> 16);
    d[1] = uint8_t(c >> 8);
    d[2] = uint8_t(c);
    d[3] = 255;
    d += 4;
  }
}

// Shows what the display shows now, when it changed since last shown.
void Present() {
  if (Display_Serial() == g_shown) return;
  g_shown = Display_Render(g_picture);
  if (g_picture.width <= 0 || g_picture.height <= 0) return;
  ToRgba(g_picture);
  orbit_present(g_rgba.data(), g_picture.width, g_picture.height);
}

// Frame costs: page time spent in the program since the last frame,
// without its yields.
double g_frameStart = 0, g_yielded = 0;
int g_frameIndex = 0;

void Yield(int ms, bool untilFrame) {
  double before = PageNow();
  Present();
  orbit_wait(ms, untilFrame ? 1 : 0);
  g_lastYield = PageNow();
  g_yielded += g_lastYield - before;
  DeliverKeys();
}

// Every wait of the program passes here before its clock moves to target.
void HostWait(double target) {
  if (g_run->testClock) {
    // Yield once per frame's worth of machine time, for as long as that is,
    // so the browser's (virtual) time moves with the machine's.
    double step = target - g_lastYieldAt;
    if (step >= 1.0 / g_run->fps) {
      g_lastYieldAt = target;
      Yield(g_run->frameCosts ? 0 : int(std::lround(step * 1000)), false);
    }
    return;
  }
  for (double h = HostTime(); h < target; h = HostTime()) {
    Yield(std::clamp(int(std::ceil((target - h) * 1000)), 1, 20), false);
  }
  if (PageNow() - g_lastYield > kMaxBusy) Yield(0, false);
}

// A finished frame: the display takes it, the page shows it at its next
// paint, and the machine catches up with the host's clock.
void Pace() {
  if (g_run->frameCosts) {
    double now = PageNow();
    orbit_frame_cost(g_frameIndex++, Sound_SongFrames() / Sound_Rate, (now - g_frameStart - g_yielded) * 1000);
  }
  Display_Capture();
  if (g_run->testClock) {
    Clock_Advance(1.0 / g_run->fps);
    g_frameStart = PageNow();
    g_yielded = 0;
    return;
  }
  Yield(20, true);
  Clock_Advance(std::max(0.0, HostTime() - Clock_Now()));
}

// ---- scripted keys (autostart) and shots, at machine times
struct TimedKey {
  double at;
  bool down;
};
std::vector<TimedKey> g_script;
size_t g_nextKey = 0;
double NextKey() { return g_nextKey < g_script.size() ? g_script[g_nextKey].at : kNever; }
void FireKey(double) { Kbd_Key(0x1C, false, g_script[g_nextKey++].down); }
const TimedDevice g_keyDev{"autostart keys", NextKey, FireKey};

std::vector<double> g_shotTimes;
size_t g_nextShot = 0;
double NextShot() { return g_nextShot < g_shotTimes.size() ? g_shotTimes[g_nextShot] : kNever; }
void FireShot(double) {
  double at = g_shotTimes[g_nextShot++];
  DisplayPicture pic;
  Display_Capture();  // the program is waiting: video memory holds a whole frame
  Display_Render(pic);
  ToRgba(pic);
  char label[32];
  std::snprintf(label, sizeof label, "%g", at);
  orbit_shot(label, g_rgba.data(), pic.width, pic.height);
}
const TimedDevice g_shotDev{"shots", NextShot, FireShot};

// The last lines the program printed (blank ones left out), for the page's
// final message.
std::string LastLines(const std::string& text, size_t count) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') {
      if (lines.back().find_first_not_of(" \r") == std::string::npos) lines.back().clear();
      else lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  if (lines.back().find_first_not_of(" \r") == std::string::npos) lines.pop_back();
  std::string out;
  for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
    out += lines[i] + (i + 1 < lines.size() ? "\n" : "");
  }
  return out;
}
}  // namespace

// Called by the page's audio output for `frames` stereo frames; returns them.
extern "C" EMSCRIPTEN_KEEPALIVE const int16_t* orbit_audio_pull(int frames) {
  g_audioBuffer.resize(size_t(frames) * 2);
  g_pulledBefore = g_pulled;
  g_pullTime = PageNow();
  if (g_pull) {
    g_pull(g_audioBuffer.data(), frames);
  } else {
    std::fill(g_audioBuffer.begin(), g_audioBuffer.end(), int16_t(0));
  }
  g_pulled += uint64_t(frames);
  return g_audioBuffer.data();
}

// How far the music heard from the page's output has moved from the
// machine's song position (what the timer ticks follow) since the first call
// while the song plays, in seconds; for the page's tests.
extern "C" EMSCRIPTEN_KEEPALIVE double orbit_av_drift() {
  static bool based = false;
  static double offset = 0;
  if (!g_audioOpen || !Sound_Playing()) return 0;
  double heard = HeardFrames(PageNow()), song = Sound_SongFrames();
  if (!based) {
    based = true;
    offset = heard - song;
  }
  return (heard - offset - song) / Sound_Rate;
}

// Called by the page for each byte the program writes to standard output.
extern "C" EMSCRIPTEN_KEEPALIVE void orbit_console_byte(int c) {
  char ch = char(c);
  Console_Write(&ch, 1);
}

// Called by the page for each key going down or up; 1 when the program's
// keyboard has the key (the page then keeps it from the browser).
extern "C" EMSCRIPTEN_KEEPALIVE int orbit_key_event(const char* code, int down) {
  uint8_t make;
  bool ext;
  if (!WebKey_ToSet1(code, &make, &ext)) return 0;
  g_keyQueue.push_back({make, ext, down != 0});
  return 1;
}

bool WebRun_Parse(const std::vector<std::string>& args, WebRun& run, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--frame-costs") {
      run.frameCosts = run.testClock = true;
    } else if (a == "--autostart") {
      run.autostart = true;
    } else if (a == "--test-clock") {
      run.testClock = true;
    } else if (a == "--fps") {
      if (!value(v)) return false;
      char* end = nullptr;
      run.fps = std::strtod(v.c_str(), &end);
      if (end == v.c_str() || *end || !(run.fps >= 1 && run.fps <= 1000)) {
        error = "--fps wants a number of frames per second from 1 to 1000, not '" + v + "'";
        return false;
      }
    } else if (a == "--shots") {
      if (!value(v)) return false;
      size_t at = 0;
      while (at <= v.size()) {
        size_t comma = v.find(',', at);
        std::string item = v.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* end = nullptr;
        double t = std::strtod(item.c_str(), &end);
        if (item.empty() || *end || !(t >= 0)) {
          error = "--shots wants times in seconds separated by commas, not '" + v + "'";
          return false;
        }
        run.shots.push_back(t);
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
    } else {
      error = "unknown option '" + a + "'";
      return false;
    }
  }
  return true;
}

int WebHost_Refuse(int code, const std::string& message) {
  orbit_finished(code, message.c_str());
  return code;
}

int WebHost_Run(int (*guest)(), WebRun& run) {
  run.machine.headless = true;
  run.machine.echoConsole = false;  // the page's console gets the lines (host_pre.js)
  // The headless capture reports 70 Hz; the test clock does too, so its
  // pictures are the capture's. A page paints at the display's rate, most
  // often 60 Hz.
  run.machine.refreshMilliHz = run.testClock ? 70000 : 60000;
  if (run.testClock) {
    run.machine.calendar = Machine_FixedCalendar();
    run.machine.haveCalendar = true;
  }
  Machine_Init(run.machine);
  g_run = &run;
  if (orbit_audio_available()) {
    Sound_SetOutputs({AudioOutput{"Browser audio", AudioOpen, AudioClose}});
  } else {
    Sound_SetOutputs({}, "the page has no audio (Web Audio is missing or was refused)");
  }
  g_hostTime = 0;
  g_lastPage = g_lastYield = PageNow();
  g_lastYieldAt = 0;
  g_frameStart = PageNow();
  g_yielded = 0;
  g_frameIndex = 0;
  g_followAudio = false;
  g_shown = ~uint64_t(0);
  Clock_SetHostWait(HostWait);
  Display_SetPacer(Pace);

  g_script.clear();
  if (run.autostart) g_script = {{1.0, true}, {1.05, false}, {2.0, true}, {2.05, false}};
  g_nextKey = 0;
  g_shotTimes = run.testClock ? run.shots : std::vector<double>();
  std::sort(g_shotTimes.begin(), g_shotTimes.end());
  g_nextShot = 0;
  Clock_AddDevice(&g_keyDev);
  Clock_AddDevice(&g_shotDev);

  Console_Install();
  Console_KeepTranscript(true);
  int code = Machine_RunGuest(guest);
  Sound_HostShutdown();
  if (stdout) std::fflush(stdout);
  std::string last = LastLines(Console_TakeTranscript(), 4);
  Console_Uninstall();
  // Shots after the end show the last picture.
  while (g_nextShot < g_shotTimes.size()) FireShot(g_shotTimes[g_nextShot]);
  Clock_RemoveDevice(&g_keyDev);
  Clock_RemoveDevice(&g_shotDev);
  Clock_SetHostWait(nullptr);
  Display_SetPacer(nullptr);
  g_shown = ~uint64_t(0);
  Present();
  orbit_finished(code, last.c_str());
  g_run = nullptr;
  return code;
}
