// audio_sdl.cpp -- the audio outputs SDL finds, for the sound library.
#include <SDL.h>

#include <cstring>
#include <string>

#include "platform/sdl/host_sdl.h"
#include "platform/sound_host.h"

namespace {
constexpr const char* kDefault = "Default output";
SDL_AudioDeviceID g_dev = 0;
void (*g_pull)(int16_t*, int) = nullptr;

void Callback(void*, Uint8* stream, int len) { g_pull(reinterpret_cast<int16_t*>(stream), len / 4); }

bool Open(const std::string& name, void (*pull)(int16_t*, int), int* latency) {
  g_pull = pull;
  SDL_AudioSpec want{}, have{};
  want.freq = Sound_Rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = Callback;
  g_dev = SDL_OpenAudioDevice(name == kDefault ? nullptr : name.c_str(), 0, &want, &have, 0);
  if (!g_dev) return false;
  // One buffer in the device and about one more on its way to the speaker.
  *latency = int(have.samples) * 2;
  SDL_PauseAudioDevice(g_dev, 0);
  return true;
}

void Close() {
  if (g_dev) SDL_CloseAudioDevice(g_dev);
  g_dev = 0;
}
}  // namespace

std::vector<AudioOutput> SdlAudio_Outputs(std::string* whyNone) {
  std::vector<AudioOutput> out;
  auto none = [&](const std::string& why) {
    if (whyNone) *whyNone = why;
    return std::vector<AudioOutput>();
  };
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return none(std::string("no audio system (") + SDL_GetError() + ")");
  // SDL's stand-in drivers accept everything and play nothing: offering them
  // as an output would pass for sound where there is none.
  const char* driver = SDL_GetCurrentAudioDriver();
  if (!driver) return none("no audio driver works on this machine");
  if (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0) {
    return none(std::string("no sound card found (only the '") + driver + "' audio driver works)");
  }
  int n = SDL_GetNumAudioDevices(0);
  if (n == 0) return none(std::string("no sound output found (audio driver '") + driver + "')");
  // A negative count means the driver cannot list its devices, not that it
  // has none: its default output is still worth a try.
  out.push_back(AudioOutput{kDefault, Open, Close});
  for (int i = 0; i < n; ++i) {
    if (const char* name = SDL_GetAudioDeviceName(i, 0)) out.push_back(AudioOutput{name, Open, Close});
  }
  return out;
}
