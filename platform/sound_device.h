// sound_device.h -- the sound card under the sound library: the host's audio
// outputs (or the headless machine's offline render), the renderer the
// library hands it, the position of the song actually heard, and the timer
// ticks that follow that position. The library (sound.cpp) drives it; the
// hosts reach it through sound_host.h.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The device's state and the library's share one lock: an output pulls from
// its own thread.
std::recursive_mutex& SndDev_Lock();

// What the set-up box offers, "No sound" not included: the host's outputs,
// or the offline render on the headless machine.
std::vector<std::string> SndDev_OutputNames();
bool SndDev_Offline();
// Why the host has no output ("" when it has some, or is offline).
std::string SndDev_WhyNone();
// Opens output `choice` of SndDev_OutputNames (nothing to open with noSound
// or offline); false when the output refuses.
bool SndDev_Open(int choice, bool noSound);
void SndDev_Close();

// Fills frames of stereo 16-bit sound while the song plays; false leaves
// silence. Called with the lock held.
using SndDev_Renderer = bool (*)(int16_t* stereo, int frames);
void SndDev_SongStarted(SndDev_Renderer render);
void SndDev_SongStopped();
bool SndDev_Playing();
double SndDev_HeardFrames();  // frames of the song heard by now

// Timer callbacks at `milliHz`, clocked by what is heard while the song
// plays, by machine time otherwise.
void SndDev_SetTicks(uint32_t milliHz, void (*const callbacks[3])());
void SndDev_RemoveTicks();

// Stops the tick source and forgets the song, the captured sound and the
// ticks fired (a new machine).
void SndDev_Reset();
