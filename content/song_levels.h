// song_levels.h -- measures a rendering of the soundtrack the way an audience
// hears it: loudness per second, the peak, and how hard a moment hits.
// Keeps the cue list honest when the music changes: the tool
// orbit-song-levels prints these figures, the soundtrack test asserts them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The player's output rate, Sound_Rate of the virtual PC: the generators run
// without a machine, so the number is stated here and the soundtrack test
// holds the two equal.
constexpr int Song_Rate = 48000;

// Interleaved stereo 16-bit samples.
struct SongPcm {
  std::vector<int16_t> s;
  size_t Frames() const { return s.size() / 2; }
};

// Renders an XM module from its start for `seconds`, looping as the demo's
// player does, with the player's settings (48000 Hz stereo, spline
// interpolation). Empty on a module the player refuses.
SongPcm Song_Render(const std::vector<uint8_t>& xm, double seconds);
// Reads a 16-bit stereo 48000 Hz WAV (as orbit-capture --wav writes it).
bool Song_ReadWav(const std::string& path, SongPcm* out);

// Levels in dBFS (0 dB = a full-scale square wave; silence is -120).
double Song_RmsDb(const SongPcm& p, double from, double to);
double Song_PeakDb(const SongPcm& p, double from, double to);
int Song_PeakSample(const SongPcm& p);

// How a moment near `at` lands: the onset is the 10 ms step within
// +-`search` seconds where the level rises most; `rise` is the RMS of its
// first 100 ms over the RMS of the bed in the second before it (dB).
struct SongOnset {
  double time;
  double rise;
};
// The default search reaches past the player's drift: it rounds each tick
// to whole samples, and the song runs about 0.08% ahead of the clock
// (0.1 s by 120 s).
SongOnset Song_OnsetNear(const SongPcm& p, double at, double search = 0.2);
