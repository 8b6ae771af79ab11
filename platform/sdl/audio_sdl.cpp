// audio_sdl.cpp -- the audio outputs SDL finds, for the sound library.
#include <SDL.h>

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

std::vector<AudioOutput> SdlAudio_Outputs() {
  std::vector<AudioOutput> out;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return out;
  out.push_back(AudioOutput{kDefault, Open, Close});
  int n = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < n; ++i) {
    if (const char* name = SDL_GetAudioDeviceName(i, 0)) out.push_back(AudioOutput{name, Open, Close});
  }
  return out;
}
