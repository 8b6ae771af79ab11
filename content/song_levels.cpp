// song_levels.cpp -- renders the soundtrack through the player library and
// measures it: RMS and peak over spans, and the rise at a moment.
#include "content/song_levels.h"

#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// Full scale is a square wave at 32768: its RMS and peak are both 0 dB.
double Db(double v) { return v > 0 ? std::max(-120.0, 20 * std::log10(v / 32768.0)) : -120.0; }

size_t Frame(const SongPcm& p, double t) {
  if (t <= 0) return 0;
  return std::min(p.Frames(), size_t(t * Song_Rate + 0.5));
}

double Rms(const SongPcm& p, double from, double to) {
  size_t a = Frame(p, from), b = Frame(p, to);
  if (b <= a) return 0;
  double sum = 0;
  for (size_t i = 2 * a; i < 2 * b; ++i) sum += double(p.s[i]) * double(p.s[i]);
  return std::sqrt(sum / double(2 * (b - a)));
}
}  // namespace

SongPcm Song_Render(const std::vector<uint8_t>& xm, double seconds) {
  SongPcm out;
  xmp_context c = xmp_create_context();
  if (xmp_load_module_from_memory(c, xm.data(), long(xm.size())) != 0) {
    xmp_free_context(c);
    return out;
  }
  xmp_start_player(c, Song_Rate, 0);
  xmp_set_player(c, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
  out.s.resize(size_t(seconds * Song_Rate) * 2);
  // In blocks of a tenth of a second: the loop flag is ignored, so the
  // song runs on through its restart as in the demo.
  const size_t block = Song_Rate / 10 * 2;
  for (size_t at = 0; at < out.s.size(); at += block) {
    size_t n = std::min(block, out.s.size() - at);
    if (xmp_play_buffer(c, out.s.data() + at, int(n * 2), 0) != 0) {
      std::fill(out.s.begin() + long(at), out.s.end(), int16_t(0));
      break;
    }
  }
  xmp_end_player(c);
  xmp_release_module(c);
  xmp_free_context(c);
  return out;
}

bool Song_ReadWav(const std::string& path, SongPcm* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> b;
  uint8_t buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) b.insert(b.end(), buf, buf + n);
  std::fclose(f);
  auto u32 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
  auto u16 = [&](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return false;
  bool fmtOk = false;
  // Walk the chunks: each length is checked against the bytes left.
  for (size_t at = 12; at + 8 <= b.size();) {
    uint32_t len = u32(at + 4);
    if (len > b.size() - at - 8) return false;
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && len >= 16) {
      fmtOk = u16(at + 8) == 1 && u16(at + 10) == 2 && u32(at + 12) == uint32_t(Song_Rate) && u16(at + 22) == 16;
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      if (!fmtOk) return false;
      out->s.resize(len / 4 * 2);
      for (size_t i = 0; i < out->s.size(); ++i) out->s[i] = int16_t(u16(at + 8 + i * 2));
      return true;
    }
    at += 8 + len + (len & 1);
  }
  return false;
}

double Song_RmsDb(const SongPcm& p, double from, double to) { return Db(Rms(p, from, to)); }

double Song_PeakDb(const SongPcm& p, double from, double to) {
  size_t a = Frame(p, from), b = Frame(p, to);
  int peak = 0;
  for (size_t i = 2 * a; i < 2 * b; ++i) peak = std::max(peak, std::abs(int(p.s[i])));
  return Db(peak);
}

int Song_PeakSample(const SongPcm& p) {
  int peak = 0;
  for (int16_t v : p.s) peak = std::max(peak, std::abs(int(v)));
  return peak;
}

SongOnset Song_OnsetNear(const SongPcm& p, double at, double search) {
  SongOnset best{at, -1e9};
  for (double t = at - search; t <= at + search + 1e-9; t += 0.01) {
    double rise = Song_RmsDb(p, t, t + 0.1) - Song_RmsDb(p, t - 1.0, t - 0.01);
    if (rise > best.rise) best = {t, rise};
  }
  return best;
}
