// sound.cpp -- the sound library. libxmp renders the module; an audio output
// of the host plays it (or the headless machine renders it offline). The
// timer callbacks follow the music actually heard: a tick is due each time
// the heard position passes a multiple of the callback period, so over the
// whole show the tick count stays with the music.
#include <xmp.h>
#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/kbd.h"
#include "platform/pc.h"
#include "platform/sound.h"
#include "platform/sound_host.h"

struct SoundModule {
  int loaded;
};

namespace {
constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr const char* kConfigFile = "SNDSETUP.CFG";
constexpr const char* kNoSound = "No sound";
constexpr const char* kOfflineName = "Offline renderer (virtual audio)";

std::recursive_mutex g_lock;  // library state; the output's pull takes it too
int g_lastError = 0;
bool g_started = false, g_inited = false, g_configured = false;

std::vector<AudioOutput> g_outputs;
std::string g_whyNoOutput;  // shown on the set-up box when there is no output
bool g_offline = false;  // the headless machine's output
int g_choice = 0;        // index in the menu: outputs, then "No sound"
bool g_noSound = false;
bool g_outputOpen = false;
int g_latency = 0;

// File layer: the host's files through the DOS file layer, unless replaced.
int HostOpen(const char* name, void** file) {
  FILE* f = dos_fopen(name, "rb");
  if (!f) return MIDAS_errFileNotFound;
  *file = f;
  return 0;
}
int HostRead(void* file, void* buf, uint32_t n) {
  return std::fread(buf, 1, n, static_cast<FILE*>(file)) == n ? 0 : MIDAS_errFileRead;
}
int HostSeek(void* file, int32_t off, int mode) {
  int whence = mode == 1 ? SEEK_SET : mode == 2 ? SEEK_CUR : mode == 3 ? SEEK_END : -1;
  if (whence < 0) return MIDAS_errInvalidArguments;
  return std::fseek(static_cast<FILE*>(file), off, whence) == 0 ? 0 : MIDAS_errFileSeek;
}
int HostSize(void* file, int32_t* size) {
  FILE* f = static_cast<FILE*>(file);
  long at = std::ftell(f);
  std::fseek(f, 0, SEEK_END);
  *size = int32_t(std::ftell(f));
  std::fseek(f, at, SEEK_SET);
  return 0;
}
int HostPos(void* file, int32_t* pos) {
  *pos = int32_t(std::ftell(static_cast<FILE*>(file)));
  return 0;
}
int HostClose(void* file) {
  dos_fclose(static_cast<FILE*>(file));
  return 0;
}
const MIDASfileFunctions kHostFiles{HostOpen, HostRead, HostSeek, HostSize, HostPos, HostClose};
const MIDASfileFunctions* g_files = &kHostFiles;

xmp_context g_ctx = nullptr;
SoundModule g_module{0};
bool g_playing = false;

// Heard position.
uint64_t g_songPulled = 0;       // frames handed to the output since the song started
double g_anchorFrames = 0;       // heard frames at g_anchorTime
double g_anchorTime = 0;
double g_lastHeard = 0;
double g_playStart = 0;          // machine time of the song's start
std::vector<int16_t> g_captured;

// Timer callbacks.
uint32_t g_rate = 0;  // millihertz
MIDAScallback g_cb[3] = {};
bool g_cbActive = false;
uint64_t g_fired = 0;
uint64_t g_segStart = 0;      // ticks fired when the current time source began
double g_segAnchor = 0;       // machine time it began
bool g_segAudio = false;      // ticks follow the heard audio
std::atomic<bool> g_tickRun{false};
std::thread g_tickThread;

// libxmp runs with the host's default floating-point environment, whatever
// the program has loaded into the FPU.
struct DefaultFpu {
  unsigned mx = _mm_getcsr();
  uint16_t cw = Fpu_GetControlWord();
  DefaultFpu() {
    _mm_setcsr(0x1F80);
    Fpu_SetControlWord(0x037F);
  }
  ~DefaultFpu() {
    Fpu_SetControlWord(cw);
    _mm_setcsr(mx);
  }
};

void Pull(int16_t* out, int frames) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  if (g_playing && g_ctx) {
    DefaultFpu fpu;
    if (xmp_play_buffer(g_ctx, out, frames * 4, 0) != 0) std::memset(out, 0, size_t(frames) * 4);
    g_anchorFrames = double(g_songPulled) - g_latency;
    g_anchorTime = Clock_Now();
    g_songPulled += uint64_t(frames);
  } else {
    std::memset(out, 0, size_t(frames) * 4);
  }
}

// Frames of the song heard by now.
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
  for (MIDAScallback cb : g_cb) {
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

int Fail(int code) {
  g_lastError = code;
  return 0;
}

// ---- the set-up screen: a box over the text screen, put back afterwards
std::vector<std::string> MenuItems() {
  std::vector<std::string> items;
  if (g_offline) {
    items.emplace_back(kOfflineName);
  } else {
    for (const AudioOutput& o : g_outputs) items.push_back(o.name);
  }
  items.emplace_back(kNoSound);
  return items;
}

void PutText(int row, int col, const std::string& s, uint8_t attr, int width) {
  uint8_t* t = RealMem(0xB8000);
  for (int i = 0; i < width && col + i < 80; ++i) {
    uint8_t ch = i < int(s.size()) ? uint8_t(s[size_t(i)]) : ' ';
    t[(row * 80 + col + i) * 2] = ch;
    t[(row * 80 + col + i) * 2 + 1] = attr;
  }
}

void DrawMenu(const std::vector<std::string>& items, int sel) {
  const int w = 56, col = 12, top = 5;
  const uint8_t frame = 0x1F, body = 0x17, hi = 0x30;
  // Without an output the box says why "No sound" is all it offers, in lines
  // broken between words.
  std::vector<std::string> why;
  if (!g_offline && g_outputs.empty()) {
    std::string text = "No sound output: " + (g_whyNoOutput.empty() ? std::string("none found") : g_whyNoOutput);
    const size_t width = size_t(w - 6);
    while (!text.empty()) {
      size_t cut = text.size() <= width ? text.size() : text.rfind(' ', width);
      if (cut == std::string::npos || cut == 0) cut = std::min(width, text.size());
      why.push_back(text.substr(0, cut));
      text.erase(0, cut);
      while (!text.empty() && text[0] == ' ') text.erase(0, 1);
    }
  }
  const int whyRows = why.empty() ? 0 : int(why.size()) + 1;
  int rows = int(items.size()) + 7 + whyRows;
  std::string bar(size_t(w - 2), char(0xCD));
  PutText(top, col, std::string(1, char(0xC9)) + bar + char(0xBB), frame, w);
  const std::string title = " Sound Setup ";
  PutText(top, col + (w - int(title.size())) / 2, title, 0x1E, int(title.size()));
  for (int r = 1; r < rows - 1; ++r) {
    PutText(top + r, col, std::string(1, char(0xBA)), frame, 1);
    PutText(top + r, col + 1, "", body, w - 2);
    PutText(top + r, col + w - 1, std::string(1, char(0xBA)), frame, 1);
  }
  PutText(top + rows - 1, col, std::string(1, char(0xC8)) + bar + char(0xBC), frame, w);
  PutText(top + 2, col + 3, "Sound output:", body, w - 6);
  for (int i = 0; i < int(items.size()); ++i) {
    std::string label = (i == sel ? " \x10 " : "   ") + items[size_t(i)];
    PutText(top + 3 + i, col + 3, label, i == sel ? hi : body, w - 6);
  }
  for (int r = 0; r + 1 < whyRows; ++r) {
    PutText(top + 4 + int(items.size()) + r, col + 3, why[size_t(r)], 0x1E, w - 6);
  }
  PutText(top + rows - 2, col + 3, "\x18\x19 choose   Enter confirm   Esc leave", 0x1B, w - 6);
}

std::string ReadConfig() {
  FILE* f = dos_fopen(kConfigFile, "rt");
  if (!f) return std::string();
  char line[256] = {};
  if (!std::fgets(line, sizeof line, f)) line[0] = 0;
  dos_fclose(f);
  std::string s(line);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

void WriteConfig(const std::string& name) {
  if (FILE* f = dos_fopen(kConfigFile, "wt")) {
    std::fprintf(f, "%s\n", name.c_str());
    dos_fclose(f);
  }
}
}  // namespace

int MIDASstartup() {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  g_started = true;
  g_inited = false;
  g_configured = false;
  g_lastError = 0;
  g_files = &kHostFiles;
  return 1;
}

int MIDASconfig() {
  if (!g_started) return Fail(MIDAS_errNotStarted);
  std::vector<std::string> items = MenuItems();
  std::string stored = ReadConfig();
  int sel = 0;
  for (int i = 0; i < int(items.size()); ++i) {
    if (items[size_t(i)] == stored) sel = i;
  }
  uint8_t saved[4000];
  std::memcpy(saved, RealMem(0xB8000), sizeof saved);
  Bios_FlushKeys();
  int result = -1;
  while (result < 0) {
    DrawMenu(items, sel);
    int k;
    while ((k = Bios_PollKey(true)) < 0) dos_delay(20);
    uint8_t scan = uint8_t(k >> 8), ascii = uint8_t(k);
    if (scan == 0x48 && sel > 0) --sel;
    if (scan == 0x50 && sel + 1 < int(items.size())) ++sel;
    if (ascii == 13) result = 1;
    if (ascii == 27) result = 0;
  }
  std::memcpy(RealMem(0xB8000), saved, sizeof saved);
  if (result == 0) {
    g_lastError = 0;
    return 0;
  }
  // With nothing to choose from there was no choice to remember: a machine
  // that gets a sound card later should not start silent.
  if (g_offline || !g_outputs.empty()) WriteConfig(items[size_t(sel)]);
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  g_noSound = items[size_t(sel)] == kNoSound;
  g_choice = sel;
  g_configured = true;
  return 1;
}

int MIDASinit() {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  if (!g_started) return Fail(MIDAS_errNotStarted);
  if (!g_configured) {  // no set-up run: the stored choice, else the first output
    std::vector<std::string> items = MenuItems();
    std::string stored = ReadConfig();
    g_choice = 0;
    for (int i = 0; i < int(items.size()); ++i) {
      if (items[size_t(i)] == stored) g_choice = i;
    }
    g_noSound = items[size_t(g_choice)] == kNoSound;
  }
  if (!g_ctx) {
    g_ctx = xmp_create_context();
    if (!g_ctx) return Fail(MIDAS_errOutOfMemory);
  }
  g_latency = 0;
  if (!g_noSound && !g_offline) {
    if (g_choice >= int(g_outputs.size())) return Fail(MIDAS_errNoOutput);
    const AudioOutput& o = g_outputs[size_t(g_choice)];
    if (!o.open(o.name, Pull, &g_latency)) return Fail(MIDAS_errOutputFailed);
    g_outputOpen = true;
  }
  g_inited = true;
  return 1;
}

int MIDASsetFileFunctions(const MIDASfileFunctions* fns) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  g_files = fns ? fns : &kHostFiles;
  return 1;
}

MIDASmodule MIDASloadModule(const char* fileName) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  if (!g_inited) {
    Fail(MIDAS_errNotStarted);
    return nullptr;
  }
  void* f = nullptr;
  int err = g_files->open(fileName, &f);
  if (err) {
    Fail(err);
    return nullptr;
  }
  int32_t size = 0;
  err = g_files->size(f, &size);
  std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
  if (!err && size > 0) err = g_files->read(f, bytes.data(), uint32_t(size));
  g_files->close(f);
  if (err || size <= 0) {
    Fail(err ? err : MIDAS_errBadModule);
    return nullptr;
  }
  if (g_module.loaded) {
    xmp_release_module(g_ctx);
    g_module.loaded = 0;
  }
  DefaultFpu fpu;
  if (xmp_load_module_from_memory(g_ctx, bytes.data(), size) != 0) {
    Fail(MIDAS_errBadModule);
    return nullptr;
  }
  g_module.loaded = 1;
  return &g_module;
}

MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, int) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  if (module != &g_module || !g_module.loaded) return Fail(MIDAS_errBadHandle);
  DefaultFpu fpu;
  if (xmp_start_player(g_ctx, Sound_Rate, 0) != 0) return Fail(MIDAS_errOutputFailed);
  xmp_set_player(g_ctx, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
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
  return 1;
}

int MIDASstopModule(MIDASmodulePlayHandle handle) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  if (handle != 1 || !g_playing) return Fail(MIDAS_errBadHandle);
  g_playing = false;
  DefaultFpu fpu;
  xmp_end_player(g_ctx);
  if (g_cbActive) NewSegment(false);
  return 1;
}

int MIDASfreeModule(MIDASmodule module) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  if (module != &g_module || !g_module.loaded) return Fail(MIDAS_errBadHandle);
  if (g_playing) {
    g_playing = false;
    xmp_end_player(g_ctx);
  }
  xmp_release_module(g_ctx);
  g_module.loaded = 0;
  return 1;
}

int MIDASsetTimerCallbacks(uint32_t rate, int, MIDAScallback preVR, MIDAScallback immVR, MIDAScallback inVR) {
  {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!g_inited) return Fail(MIDAS_errNotStarted);
    if (rate < 1000 || rate > 1000000) return Fail(MIDAS_errBadCallbackRate);
    g_rate = rate;
    g_cb[0] = preVR;
    g_cb[1] = immVR;
    g_cb[2] = inVR;
    g_cbActive = true;
    NewSegment(g_playing);
  }
  StartTickSource();
  return 1;
}

int MIDASremoveTimerCallbacks() {
  {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    g_cbActive = false;
  }
  StopTickSource();
  return 1;
}

int MIDASclose() {
  MIDASremoveTimerCallbacks();
  bool wasOpen;
  {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    g_playing = false;
    wasOpen = g_outputOpen;
    g_outputOpen = false;
  }
  // Closing waits for the output's thread, which takes the lock in its pull.
  if (wasOpen && g_choice < int(g_outputs.size())) g_outputs[size_t(g_choice)].close();
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  if (g_ctx) {
    if (g_module.loaded) xmp_release_module(g_ctx);
    g_module.loaded = 0;
    xmp_free_context(g_ctx);
    g_ctx = nullptr;
  }
  g_inited = g_started = false;
  return 1;
}

int MIDASgetLastError() { return g_lastError; }

const char* MIDASgetErrorMessage(int code) {
  switch (code) {
    case MIDAS_errOK: return "OK";
    case MIDAS_errOutOfMemory: return "Not enough memory";
    case MIDAS_errNotStarted: return "Sound system not initialized";
    case MIDAS_errNoOutput: return "No such sound output";
    case MIDAS_errOutputFailed: return "Unable to open the sound output";
    case MIDAS_errBadModule: return "Invalid module file";
    case MIDAS_errFileNotFound: return "File not found";
    case MIDAS_errFileRead: return "Unable to read file";
    case MIDAS_errFileSeek: return "Unable to seek in file";
    case MIDAS_errBadHandle: return "Invalid module or play handle";
    case MIDAS_errBadCallbackRate: return "Invalid timer callback rate";
    case MIDAS_errConfigFile: return "Unable to read the configuration";
    case MIDAS_errInvalidArguments: return "Invalid function arguments";
    default: return "Undefined error";
  }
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

double Sound_SongFrames() {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  return HeardFrames();
}

bool Sound_Playing() {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  return g_playing;
}

void Sound_HostShutdown() {
  if (g_started || g_ctx) MIDASclose();
  StopTickSource();
}

void Sound_ResetHost() {
  Sound_HostShutdown();
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  g_captured.clear();
  g_fired = g_segStart = 0;
  g_cbActive = false;
  g_playing = false;
  g_noSound = false;
  g_choice = 0;
  g_lastError = 0;
}

bool Sound_WriteWav(const std::string& path, const std::vector<int16_t>& stereo) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  auto put32 = [f](uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto put16 = [f](uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  uint32_t bytes = uint32_t(stereo.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  put32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put32(16);
  put16(1);
  put16(2);
  put32(Sound_Rate);
  put32(Sound_Rate * 4);
  put16(4);
  put16(16);
  std::fwrite("data", 1, 4, f);
  put32(bytes);
  std::fwrite(stereo.data(), 2, stereo.size(), f);  // the host is little-endian, as the format
  return std::fclose(f) == 0;
}
