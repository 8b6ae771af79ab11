// sound.cpp -- the sound library: start-up, the device set-up, XM modules
// read through a replaceable file layer and rendered by libxmp, looping
// playback and the timer callbacks. The sound card under it (outputs, heard
// position, ticks) is sound_device.cpp; the set-up box is sound_setup.cpp.
#include "platform/sound.h"

#include <xmp.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/sound_device.h"
#include "platform/sound_host.h"
#include "platform/sound_setup.h"

// The only module handle ever handed out is the address of g_module, and loaded says whether
// libxmp holds a module in g_ctx, so play and free check handles against it.
struct SoundModule {
  int loaded;
};

namespace {
constexpr const char* kNoSound = "No sound";

int g_lastError = 0;
// MIDASstartup sets g_started, which config and init require; MIDASinit sets g_inited, which
// loading and timer callbacks require; g_configured tells MIDASinit that a set-up choice is
// already in g_choice and g_noSound.
bool g_started = false, g_inited = false, g_configured = false;
int g_choice = 0;  // index in the menu: outputs, then "No sound"
bool g_noSound = false;

// File layer: the host's files through the DOS file layer, unless replaced.
int HostOpen(const char* name, void** file) {
  FILE* f = dos_fopen(name, "rb");
  // Errors come back as MIDAS codes, with 0 for success and the handle through the out parameter.
  if (!f) return MIDAS_errFileNotFound;
  *file = f;
  return 0;
}
int HostRead(void* file, void* buf, uint32_t n) {
  // A short read counts as failure: the call succeeds only when all n bytes arrive.
  return std::fread(buf, 1, n, static_cast<FILE*>(file)) == n ? 0 : MIDAS_errFileRead;
}
int HostSeek(void* file, int32_t off, int mode) {
  // Modes 1, 2 and 3 map to SEEK_SET, SEEK_CUR and SEEK_END; any other mode is refused as invalid
  // arguments.
  int whence = mode == 1 ? SEEK_SET : mode == 2 ? SEEK_CUR : mode == 3 ? SEEK_END : -1;
  if (whence < 0) return MIDAS_errInvalidArguments;
  return std::fseek(static_cast<FILE*>(file), off, whence) == 0 ? 0 : MIDAS_errFileSeek;
}
int HostSize(void* file, int32_t* size) {
  FILE* f = static_cast<FILE*>(file);
  // The size is found by seeking to the end and back, so the read position is the same afterwards.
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
// Points at the host layer until MIDASsetFileFunctions replaces it; a null there and every
// MIDASstartup put the host layer back.
const MIDASfileFunctions* g_files = &kHostFiles;

xmp_context g_ctx = nullptr;
SoundModule g_module{0};

// libxmp runs with the host's default floating-point environment (round to
// nearest), whatever the program has loaded into the FPU.
struct DefaultFpu {
  // The member initializer runs before the constructor body, so the program's control word is
  // saved before the default is loaded, and the destructor puts it back.
  uint16_t cw = Fpu_GetControlWord();
  DefaultFpu() { Fpu_SetControlWord(0x037F); }
  ~DefaultFpu() { Fpu_SetControlWord(cw); }
};

// The device pulls the song through this, with the lock held.
bool Render(int16_t* out, int frames) {
  if (!g_ctx) return false;
  DefaultFpu fpu;
  // A frame is a stereo pair of 16-bit samples, 4 bytes, so 1024 frames ask libxmp for 4096 bytes.
  return xmp_play_buffer(g_ctx, out, frames * 4, 0) == 0;
}

// Records the code and returns 0, the failure value of the int-returning calls.
int Fail(int code) {
  g_lastError = code;
  return 0;
}

// Outputs come first, so a menu index below the output count is also the device's output index;
// with no outputs the menu holds only "No sound".
std::vector<std::string> MenuItems() {
  std::vector<std::string> items = SndDev_OutputNames();
  items.emplace_back(kNoSound);
  return items;
}

// The last item equal to the stored name wins and no match gives 0: with items {"Default output",
// "No sound"} and "No sound" stored, the result is 1.
int StoredChoice(const std::vector<std::string>& items) {
  std::string stored = SoundSetup_ReadChoice();
  int sel = 0;
  for (int i = 0; i < int(items.size()); ++i) {
    if (items[size_t(i)] == stored) sel = i;
  }
  return sel;
}
}  // namespace

// Clears the configured and initialized state, so config and init have to run again after every
// start-up.
int MIDASstartup() {
  std::lock_guard<std::recursive_mutex> lk(SndDev_Lock());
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
  int sel = SoundSetup_Run(items, StoredChoice(items), SndDev_WhyNone());
  // A cancelled set-up leaves the earlier choice in place and returns 0 with no error recorded.
  if (sel < 0) {
    g_lastError = 0;
    return 0;
  }
  // With nothing to choose from there was no choice to remember: a machine
  // that gets a sound card later should not start silent.
  if (items.size() > 1) SoundSetup_WriteChoice(items[size_t(sel)]);
  std::lock_guard<std::recursive_mutex> lk(SndDev_Lock());
  g_noSound = items[size_t(sel)] == kNoSound;
  g_choice = sel;
  g_configured = true;
  return 1;
}

int MIDASinit() {
  std::lock_guard<std::recursive_mutex> lk(SndDev_Lock());
  if (!g_started) return Fail(MIDAS_errNotStarted);
  if (!g_configured) {  // no set-up run: the stored choice, else the first output
    std::vector<std::string> items = MenuItems();
    g_choice = StoredChoice(items);
    g_noSound = items[size_t(g_choice)] == kNoSound;
  }
  if (!g_ctx) {
    g_ctx = xmp_create_context();
    if (!g_ctx) return Fail(MIDAS_errOutOfMemory);
  }
  // An index past the output list is refused unless the choice is silence or the device is
  // offline.
  if (!g_noSound && !SndDev_Offline() && g_choice >= int(SndDev_OutputNames().size())) {
    return Fail(MIDAS_errNoOutput);
  }
  if (!SndDev_Open(g_choice, g_noSound)) return Fail(MIDAS_errOutputFailed);
  g_inited = true;
  return 1;
}

int MIDASsetFileFunctions(const MIDASfileFunctions* fns) {
  std::lock_guard<std::recursive_mutex> lk(SndDev_Lock());
  g_files = fns ? fns : &kHostFiles;
  return 1;
}

MIDASmodule MIDASloadModule(const char* fileName) {
  std::lock_guard<std::recursive_mutex> lk(SndDev_Lock());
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
  // A negative size is treated as empty and ends as a bad module below.
  std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
  if (!err && size > 0) err = g_files->read(f, bytes.data(), uint32_t(size));
  g_files->close(f);
  if (err || size <= 0) {
    Fail(err ? err : MIDAS_errBadModule);
    return nullptr;
  }
  // The previous module is released only once the new file has been read, so a missing or
  // unreadable file leaves it loaded.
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
  std::lock_guard<std::recursive_mutex> lk(SndDev_Lock());
  if (module != &g_module || !g_module.loaded) return Fail(MIDAS_errBadHandle);
  DefaultFpu fpu;
  if (xmp_start_player(g_ctx, Sound_Rate, 0) != 0) return Fail(MIDAS_errOutputFailed);
  // Interpolation is set after the player starts, and the device pulls Render only from
  // SndDev_SongStarted on.
  xmp_set_player(g_ctx, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
  SndDev_SongStarted(Render);
  return 1;
}

int MIDASstopModule(MIDASmodulePlayHandle handle) {
  std::lock_guard<std::recursive_mutex> lk(SndDev_Lock());
  // The device is told to stop before the player ends, so Render is not pulled from an ended
  // player.
  if (handle != 1 || !SndDev_Playing()) return Fail(MIDAS_errBadHandle);
  SndDev_SongStopped();
  DefaultFpu fpu;
  xmp_end_player(g_ctx);
  return 1;
}

int MIDASfreeModule(MIDASmodule module) {
  std::lock_guard<std::recursive_mutex> lk(SndDev_Lock());
  if (module != &g_module || !g_module.loaded) return Fail(MIDAS_errBadHandle);
  if (SndDev_Playing()) {
    SndDev_SongStopped();
    xmp_end_player(g_ctx);
  }
  xmp_release_module(g_ctx);
  g_module.loaded = 0;
  return 1;
}

int MIDASsetTimerCallbacks(uint32_t rate, int, MIDAScallback preVR, MIDAScallback immVR, MIDAScallback inVR) {
  {
    std::lock_guard<std::recursive_mutex> lk(SndDev_Lock());
    if (!g_inited) return Fail(MIDAS_errNotStarted);
    if (rate < 1000 || rate > 1000000) return Fail(MIDAS_errBadCallbackRate);
  }
  // The device receives the callbacks in this order: preVR, immVR, inVR.
  const MIDAScallback callbacks[3] = {preVR, immVR, inVR};
  SndDev_SetTicks(rate, callbacks);
  return 1;
}

int MIDASremoveTimerCallbacks() {
  SndDev_RemoveTicks();
  return 1;
}

int MIDASclose() {
  // Ticks and device are shut before the lock is taken; the context and module are then freed, and
  // start-up is needed again.
  MIDASremoveTimerCallbacks();
  SndDev_Close();
  std::lock_guard<std::recursive_mutex> lk(SndDev_Lock());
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
    // Codes not listed here, including unknown ones, give this text.
    default: return "Undefined error";
  }
}

// ---- host side
void Sound_HostShutdown() {
  // Closes only when something was started, but always removes the ticks.
  if (g_started || g_ctx) MIDASclose();
  SndDev_RemoveTicks();
}

void Sound_ResetHost() {
  Sound_HostShutdown();
  // Besides closing, forgets the stored choice, silence flag and last error.
  SndDev_Reset();
  std::lock_guard<std::recursive_mutex> lk(SndDev_Lock());
  g_noSound = false;
  g_choice = 0;
  g_lastError = 0;
}
