// sound_device.cpp -- the sound card: an audio output of the host plays what
// the library renders (or the headless machine renders it offline, in step
// with virtual time), and the timer callbacks follow the music actually
// heard: a tick is due each time the heard position passes a multiple of the
// callback period, so over the whole show the tick count stays with the music.
#include "platform/sound_device.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "platform/clock.h"
#include "platform/sound_host.h"

namespace {
constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr const char* kOfflineName = "Offline renderer (virtual audio)";

std::recursive_mutex g_lock;

// Outputs.
std::vector<AudioOutput> g_outputs;
std::string g_whyNoOutput;  // shown on the set-up box when there is no output
bool g_offline = false;     // the headless machine's output
int g_open = -1;            // the output opened, or -1
bool g_noSound = false;
int g_latency = 0;

// The song and its heard position.
SndDev_Renderer g_render = nullptr;
bool g_playing = false;
uint64_t g_songPulled = 0;  // frames handed to the output since the song started
double g_anchorFrames = 0;  // heard frames at g_anchorTime
double g_anchorTime = 0;
double g_lastHeard = 0;
double g_playStart = 0;     // machine time of the song's start
std::vector<int16_t> g_captured;

// Timer callbacks.
uint32_t g_rate = 0;  // millihertz
void (*g_cb[3])() = {};
bool g_cbActive = false;
uint64_t g_fired = 0;
uint64_t g_segStart = 0;  // ticks fired when the current time source began
double g_segAnchor = 0;   // machine time it began
bool g_segAudio = false;  // ticks follow the heard audio
std::atomic<bool> g_tickRun{false};
std::thread g_tickThread;

void Pull(int16_t* out, int frames) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  if (g_playing && g_render) {
    if (!g_render(out, frames)) std::memset(out, 0, size_t(frames) * 4);
    g_anchorFrames = double(g_songPulled) - g_latency;
    g_anchorTime = Clock_Now();
    g_songPulled += uint64_t(frames);
  } else {
    std::memset(out, 0, size_t(frames) * 4);
  }
}

double HeardFrames() {
  if (!g_playing) return 0;
  if (g_offline || g_noSound || Clock_IsVirtual()) return (Clock_Now() - g_playStart) * Sound_Rate;
  double pos = g_anchorFrames + (Clock_Now() - g_anchorTime) * Sound_Rate;
  double most = double(g_songPulled) - g_latency;
  if (pos > most) pos = most;
  if (pos < g_lastHeard) pos = g_lastHeard;
  g_lastHeard = pos;
  return pos < 0 ? 0 : pos;
}

double Period() { return 1000.0 / g_rate; }  // seconds per tick (rate in millihertz)

uint64_t DueTicks() {
  double seconds = g_segAudio ? HeardFrames() / Sound_Rate : Clock_Now() - g_segAnchor;
  if (seconds < 0) seconds = 0;
  return g_segStart + uint64_t(std::floor(seconds * g_rate / 1000.0 + 1e-9));
}

void FireCallbacks() {
  for (auto cb : g_cb) {
    if (cb) cb();
  }
}

void NewSegment(bool audio) {
  g_segStart = g_fired;
  g_segAnchor = Clock_Now();
  g_segAudio = audio;
}

// Headless: render the offline audio up to t, then tick.
void RenderOfflineTo(double t) {
  if (!g_playing || !g_offline || g_noSound) return;
  uint64_t target = uint64_t(std::floor((t - g_playStart) * Sound_Rate + 1e-6));
  while (g_songPulled < target) {
    int n = int(std::min<uint64_t>(target - g_songPulled, 4096));
    size_t at = g_captured.size();
    g_captured.resize(at + size_t(n) * 2);
    Pull(g_captured.data() + at, n);
  }
}

double NextTick() {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  if (!g_cbActive) return kNever;
  return g_segAnchor + double(g_fired - g_segStart + 1) * Period();
}

void FireTick(double t) {
  {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    RenderOfflineTo(t);
    ++g_fired;
  }
  FireCallbacks();
}

const TimedDevice g_tickDevice{"sound timer", NextTick, FireTick};

// Virtual time fires the ticks on the program's thread in time order; real
// time has a thread of its own that fires every tick that has fallen due.
void StartTickSource() {
  if (Clock_IsVirtual()) {
    Clock_AddDevice(&g_tickDevice);
    return;
  }
  if (g_tickRun.exchange(true)) return;
  g_tickThread = std::thread([] {
    while (g_tickRun.load()) {
      uint64_t due;
      {
        std::lock_guard<std::recursive_mutex> lk(g_lock);
        due = g_cbActive ? DueTicks() : g_fired;
        // A long stall (a suspended machine) is not caught up tick by tick.
        if (due > g_fired + 100) g_fired = due - 1;
      }
      while (g_tickRun.load()) {
        {
          std::lock_guard<std::recursive_mutex> lk(g_lock);
          if (!g_cbActive || g_fired >= due) break;
          ++g_fired;
        }
        FireCallbacks();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
}

void StopTickSource() {
  Clock_RemoveDevice(&g_tickDevice);
  if (g_tickRun.exchange(false) && g_tickThread.joinable()) g_tickThread.join();
}
}  // namespace

std::recursive_mutex& SndDev_Lock() { return g_lock; }

std::vector<std::string> SndDev_OutputNames() {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  std::vector<std::string> names;
  if (g_offline) {
    names.emplace_back(kOfflineName);
  } else {
    for (const AudioOutput& o : g_outputs) names.push_back(o.name);
  }
  return names;
}

bool SndDev_Offline() { return g_offline; }

std::string SndDev_WhyNone() {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  if (g_offline || !g_outputs.empty()) return std::string();
  return g_whyNoOutput.empty() ? std::string("none found") : g_whyNoOutput;
}

bool SndDev_Open(int choice, bool noSound) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  g_noSound = noSound;
  g_latency = 0;
  if (noSound || g_offline) return true;
  if (choice < 0 || choice >= int(g_outputs.size())) return false;
  const AudioOutput& o = g_outputs[size_t(choice)];
  if (!o.open(o.name, Pull, &g_latency)) return false;
  g_open = choice;
  return true;
}

void SndDev_Close() {
  int open;
  {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    g_playing = false;
    open = g_open;
    g_open = -1;
  }
  // Closing waits for the output's thread, which takes the lock in its pull.
  if (open >= 0 && open < int(g_outputs.size())) g_outputs[size_t(open)].close();
}

void SndDev_SongStarted(SndDev_Renderer render) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  g_render = render;
  g_songPulled = 0;
  g_anchorFrames = -g_latency;
  g_anchorTime = Clock_Now();
  g_lastHeard = 0;
  g_playStart = Clock_Now();
  g_playing = true;
  // The offline render keeps machine time: silence up to the song's start.
  if (g_offline && !g_noSound && g_captured.empty()) {
    g_captured.assign(size_t(std::llround(g_playStart * Sound_Rate)) * 2, 0);
  }
  // From the song's first tick on, ticks follow what is heard.
  if (g_cbActive) NewSegment(true);
}

void SndDev_SongStopped() {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  if (!g_playing) return;
  g_playing = false;
  if (g_cbActive) NewSegment(false);
}

bool SndDev_Playing() {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  return g_playing;
}

double SndDev_HeardFrames() {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  return HeardFrames();
}

void SndDev_SetTicks(uint32_t milliHz, void (*const callbacks[3])()) {
  {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    g_rate = milliHz;
    for (int i = 0; i < 3; ++i) g_cb[i] = callbacks[i];
    g_cbActive = true;
    NewSegment(g_playing);
  }
  StartTickSource();
}

void SndDev_RemoveTicks() {
  {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    g_cbActive = false;
  }
  StopTickSource();
}

// ---- host side
void Sound_SetOutputs(const std::vector<AudioOutput>& outputs, const std::string& whyNone) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  g_outputs = outputs;
  g_whyNoOutput = whyNone;
  g_offline = false;
}

void Sound_UseOfflineOutput() {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  g_outputs.clear();
  g_offline = true;
}

const std::vector<int16_t>& Sound_Captured() { return g_captured; }

double Sound_SongFrames() { return SndDev_HeardFrames(); }
bool Sound_Playing() { return SndDev_Playing(); }

void SndDev_Reset() {
  StopTickSource();
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  g_captured.clear();
  g_fired = g_segStart = 0;
  g_cbActive = false;
  g_playing = false;
  g_noSound = false;
}
