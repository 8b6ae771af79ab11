// song_levels_main.cpp -- orbit-song-levels: renders the soundtrack (or reads
// a capture) and prints per-second RMS and peak, the level of each section
// and how hard each cue of the show lands.
//
//   orbit-song-levels                      the song as composed now
//   orbit-song-levels --wav music.wav --song-start auto
//                                          a run's sound, from orbit-capture --wav:
//                                          times count from where the song starts
//   orbit-song-levels --at 11,23           only these moments
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "content/song_levels.h"
#include "content/soundtrack.h"
#include "content/xm_writer.h"
#include "tools/cli.h"

namespace {
struct Options {
  std::string wav, start;  // a capture to read, and where its song starts
  std::vector<double> at;  // only these moments, in place of the cues
  bool summary = false;    // leave out the table of seconds
};

constexpr const char* kName = "orbit-song-levels";

void Usage(FILE* to) {
  std::fprintf(to,
               "Usage: orbit-song-levels [--wav FILE [--song-start S|auto]] [--at T,T,...] [--summary]\n"
               "Renders the soundtrack (or reads FILE, 16-bit stereo 48000 Hz, the song starting S\n"
               "seconds in, or at its first sound) and prints per-second RMS and peak (dBFS), the\n"
               "sections' levels and the rise at the show's cues.\n"
               "  --summary  leave out the table of seconds\n"
               "  --help     this text;  --version  the program's version\n"
               "Exit status: 0; 1 a file that cannot be read; 2 wrong options.\n");
}

// "11,23.5": times in seconds, comma separated.
bool ParseTimes(char* s, std::vector<double>* at) {
  while (*s) {
    char* end;
    at->push_back(std::strtod(s, &end));
    if (end == s) return false;
    s = *end == ',' ? end + 1 : end;
  }
  return true;
}

// -1: go on; else the exit code (0 after --help or --version).
int ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (Cli_IsInfoOption(argv[i])) return Cli_Answer(argv[i], kName, Usage);
    if ((a == "--wav" || a == "--at" || a == "--song-start") && i + 1 >= argc) {
      return Cli_UsageError(kName, Usage, "missing value after " + a);
    }
    if (a == "--wav") {
      o->wav = argv[++i];
    } else if (a == "--at") {
      if (!ParseTimes(argv[++i], &o->at)) return Cli_UsageError(kName, Usage, "bad time list");
    } else if (a == "--song-start") {
      o->start = argv[++i];
    } else if (a == "--summary") {
      o->summary = true;
    } else {
      return Cli_UsageError(kName, Usage, "unknown option " + a);
    }
  }
  return -1;
}

// A capture starts with the menus' silence: cuts it off, at `start`
// seconds or ("auto") at the first sample that is not zero.
bool CutToSongStart(const std::string& start, SongPcm* pcm) {
  size_t skip = 0;
  if (start == "auto") {
    while (skip < pcm->s.size() && pcm->s[skip] == 0) ++skip;
    skip /= 2;
  } else {
    char* end;
    double s = std::strtod(start.c_str(), &end);
    if (*end || s < 0) {
      std::fprintf(stderr, "orbit-song-levels: bad song start '%s'\n", start.c_str());
      return false;
    }
    skip = std::min(pcm->Frames(), size_t(s * Song_Rate + 0.5));
  }
  pcm->s.erase(pcm->s.begin(), pcm->s.begin() + long(skip * 2));
  std::printf("song starts %.3f s into the file\n", double(skip) / Song_Rate);
  return true;
}

void PrintSeconds(const SongPcm& pcm, double len) {
  std::printf("second   rms dB  peak dB\n");
  for (int s = 0; s + 1 <= len; ++s) {
    std::printf("%6d %8.1f %8.1f\n", s, Song_RmsDb(pcm, s, s + 1), Song_PeakDb(pcm, s, s + 1));
  }
}

void PrintSections(const SongPcm& pcm, double len) {
  std::printf("\nsection              from    to   rms dB  peak dB\n");
  for (const EmberSection& s : Ember_Sections) {
    if (s.to > len) continue;
    std::printf("%-18s %6.1f %5.1f %8.1f %8.1f\n", s.name, s.from, s.to, Song_RmsDb(pcm, s.from, s.to),
                Song_PeakDb(pcm, s.from, s.to));
  }
}

// The show's cues, or the moments asked for.
void PrintOnsets(const SongPcm& pcm, double len, const std::vector<double>& at) {
  std::printf("\ncue                  want  onset   rise dB\n");
  if (at.empty()) {
    for (const EmberCue& c : Ember_Cues) {
      if (c.time + 0.2 > len) continue;
      SongOnset o = Song_OnsetNear(pcm, c.time);
      std::printf("%-18s %6.2f %6.2f %8.1f\n", c.name, c.time, o.time, o.rise);
    }
  } else {
    for (double t : at) {
      SongOnset o = Song_OnsetNear(pcm, t);
      std::printf("%-18s %6.2f %6.2f %8.1f\n", "", t, o.time, o.rise);
    }
  }
}

void PrintPeak(const SongPcm& pcm, double len) {
  int peak = Song_PeakSample(pcm);
  size_t clipped = 0;
  for (int16_t v : pcm.s) clipped += (v >= 32767 || v <= -32767);
  std::printf("\npeak %.2f dBFS (%d), %zu samples at full scale\n", Song_PeakDb(pcm, 0, len), peak, clipped);
}
}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (int code = ParseOptions(argc, argv, &opt); code >= 0) return code;
  SongPcm pcm;
  if (opt.wav.empty()) {
    pcm = Song_Render(Xm_Write(Compose_Ember()), Ember_Rows / double(Ember_RowsPerSecond));
  } else if (!Song_ReadWav(opt.wav, &pcm)) {
    std::fprintf(stderr, "orbit-song-levels: cannot read %s as 16-bit stereo 48000 Hz WAV\n", opt.wav.c_str());
    return 1;
  }
  if (!opt.start.empty() && !CutToSongStart(opt.start, &pcm)) return 2;
  const double len = double(pcm.Frames()) / Song_Rate;
  if (!opt.summary) PrintSeconds(pcm, len);
  PrintSections(pcm, len);
  PrintOnsets(pcm, len, opt.at);
  PrintPeak(pcm, len);
  return 0;
}
