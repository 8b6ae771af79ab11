// wav_out.cpp -- RIFF WAVE, PCM, little-endian as the host.
#include "tools/wav_out.h"

#include <cerrno>
#include <cstdio>

#include "tools/file_out.h"

bool Wav_Write(const std::string& path, const std::vector<int16_t>& stereo, int rate, std::string* why) {
  OutFile out(path);
  if (!out.ok()) return out.Commit(why);
  FILE* f = out.file();
  // Each write is skipped once the file has failed, so the first error is the one Commit reports.
  auto put = [&](const void* p, size_t n) {
    // Cleared so Fail gets this fwrite's cause, not an older errno.
    errno = 0;
    if (out.ok() && std::fwrite(p, 1, n, f) != n) out.Fail(errno);
  };
  auto put32 = [&](uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    put(b, 4);
  };
  auto put16 = [&](uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    put(b, 2);
  };
  // Two bytes a sample: one second of stereo at 48000 Hz is 96000 samples, 192000 bytes.
  uint32_t bytes = uint32_t(stereo.size() * 2);
  put("RIFF", 4);
  // Counts everything after these 8 bytes: 36 header bytes plus the data.
  put32(36 + bytes);
  put("WAVEfmt ", 8);
  put32(16);
  put16(1);
  put16(2);
  put32(uint32_t(rate));
  // Bytes per second are rate × 2 channels × 2 bytes: 48000 gives 192000.
  put32(uint32_t(rate) * 4);
  put16(4);
  put16(16);
  put("data", 4);
  put32(bytes);
  put(stereo.data(), stereo.size() * 2);
  return out.Commit(why);
}
