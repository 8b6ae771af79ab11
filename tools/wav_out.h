// wav_out.h -- the sound of a run as a 16-bit stereo WAV file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Interleaved stereo samples at `rate`. The file appears whole or not at all;
// on failure *why is "cannot write PATH: REASON".
bool Wav_Write(const std::string& path, const std::vector<int16_t>& stereo, int rate, std::string* why);
