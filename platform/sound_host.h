// sound_host.h -- host side of the sound library: the audio outputs a host
// offers, what was rendered on the headless machine, and shutdown.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Frames per second, stereo 16-bit. The player counts a tick of the song in
// whole frames: at 120 beats per minute a tick is 2.5 / 120 s, exactly 1000
// frames at this rate (at 44100 Hz it would be 918.75, cut to 918, and the
// music would run 0.08% ahead of the picture, 0.13 s by the end of the show).
constexpr int Sound_Rate = 48000;

// An audio output the set-up lists. Pulls frames through the callback it is
// given; "latency" is how many frames lie between a pull and the ear.
struct AudioOutput {
  std::string name;
  // Opens the output; it then calls pull(buffer, frames) from its own thread.
  bool (*open)(const std::string& name, void (*pull)(int16_t* stereo, int frames), int* latencyFrames);
  void (*close)();
};

// Outputs of this host, in menu order ("No sound" is added after them). The
// headless machine has one that renders offline in step with virtual time.
// With no outputs, whyNone is what the set-up box tells the user.
void Sound_SetOutputs(const std::vector<AudioOutput>& outputs, const std::string& whyNone = std::string());
void Sound_UseOfflineOutput();
// Audio rendered by the offline output, from the machine's start (silence
// before the song).
const std::vector<int16_t>& Sound_Captured();
// Music position in frames since the song started (what has been heard).
double Sound_SongFrames();
bool Sound_Playing();
// Stops everything the library runs (hosts call it when the program ends).
void Sound_HostShutdown();
void Sound_ResetHost();
