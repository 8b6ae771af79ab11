// soundtrack.cpp -- "Ember": the score, written against the demo's timeline
// in rows (8 per second), one function for each stretch of the show. The
// instruments are made in instruments.cpp.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "content/instruments.h"
#include "content/soundtrack.h"

namespace {
using namespace ember;
constexpr int kChannels = 10;

static_assert(KICK == Ember_KickInstrument && THUNDER == Ember_ThunderInstrument && CRASH == Ember_CrashInstrument);
enum Ch { CH_KICK, CH_SNARE, CH_HAT, CH_BASS, CH_PAD1, CH_PAD2, CH_PAD3, CH_LEAD, CH_ARP, CH_FX };

// ---------------------------------------------------------------- score
struct Chord {
  const char* notes[3];  // pad voicing
  const char* root;      // bass root (octave 2)
};
const Chord Am{{"A-3", "C-4", "E-4"}, "A-2"};
const Chord F{{"A-3", "C-4", "F-4"}, "F-2"};
const Chord C{{"G-3", "C-4", "E-4"}, "C-3"};
const Chord G{{"G-3", "B-3", "D-4"}, "G-2"};
const Chord Em{{"G-3", "B-3", "E-4"}, "E-2"};
const Chord E{{"G#3", "B-3", "E-4"}, "E-2"};
// The progressions: the intro's (and the city's), the fountain's night,
// the greets' brighter one.
const Chord kIntroChords[4] = {Am, F, C, G};
const Chord kDarkChords[4] = {Am, Em, F, E};
const Chord kBrightChords[4] = {C, G, Am, F};

class Score {
 public:
  Score() : grid_(size_t(Ember_Rows) * kChannels) {}

  XmCell& At(int row, int ch) { return grid_[size_t(row) * kChannels + size_t(ch)]; }
  bool Free(int row, int ch) { return row < Ember_Rows && At(row, ch).note == 0; }

  void Note(int row, int ch, uint8_t note, uint8_t ins, int vol = -1, uint8_t fx = 0, uint8_t param = 0) {
    if (row < 0 || row >= Ember_Rows) return;
    XmCell& c = At(row, ch);
    c.note = note;
    c.instrument = ins;
    if (vol >= 0) c.volume = uint8_t(0x10 + std::min(vol, 64));
    c.effect = fx;
    c.param = param;
  }
  void Note(int row, int ch, const char* name, uint8_t ins, int vol = -1, uint8_t fx = 0, uint8_t param = 0) {
    Note(row, ch, Xm_Note(name), ins, vol, fx, param);
  }
  void Off(int row, int ch) {
    if (row >= 0 && row < Ember_Rows) At(row, ch).note = 97;
  }
  void Fx(int row, int ch, uint8_t fx, uint8_t param) {
    if (row < 0 || row >= Ember_Rows) return;
    At(row, ch).effect = fx;
    At(row, ch).param = param;
  }
  void Vol(int row, int ch, uint8_t volcol) {
    if (row >= 0 && row < Ember_Rows) At(row, ch).volume = volcol;
  }

  // Pads: the chord's three voices glide to it (tone portamento) unless
  // struck afresh.
  void Pad(int row, const Chord& c, int vol, bool strike, int octave = 0) {
    for (int v = 0; v < 3; ++v) {
      uint8_t n = uint8_t(Xm_Note(c.notes[v]) + 12 * octave);
      if (strike) {
        static const uint8_t pans[3] = {0x50, 0x80, 0xB0};  // spread across the stereo field
        Note(row, CH_PAD1 + v, n, PAD, vol, 0x8, pans[v]);
      } else {
        Note(row, CH_PAD1 + v, n, 0, vol, 0x3, 0x18);
      }
    }
  }
  void PadVolSlide(int from, int to, int ch0, int ch1, uint8_t volcol) {
    for (int r = from; r < to; ++r) {
      for (int ch = ch0; ch <= ch1; ++ch) {
        if (At(r, ch).volume == 0) Vol(r, ch, volcol);
      }
    }
  }

  // A melody: pairs of note name and length in rows; "---" rests, "===" holds.
  void Melody(int row, int ch, uint8_t ins, int vol, std::initializer_list<std::pair<const char*, int>> notes) {
    for (const auto& [name, len] : notes) {
      if (name[0] == '-') {
        Off(row, ch);
      } else if (name[0] != '=') {
        Note(row, ch, name, ins, vol);
      }
      row += len;
    }
  }

  void Arp(int from, int bars, const Chord* prog, int nprog, int vol, int octave = 1) {
    static const int order[8] = {0, 1, 2, 1, 2, 0, 1, 2};
    for (int b = 0; b < bars; ++b) {
      const Chord& c = prog[b % nprog];
      for (int s = 0; s < 16; ++s) {
        int row = from + b * 16 + s;
        uint8_t n = uint8_t(Xm_Note(c.notes[order[s % 8]]) + 12 * octave + (s >= 8 && order[s % 8] == 0 ? 12 : 0));
        Note(row, CH_ARP, n, PLUCK, s % 4 == 0 ? vol : vol * 3 / 4);
      }
    }
  }

  // The channel volume a player holds on `row` after its volume column: a
  // struck note starts at its instrument's volume, the column sets or
  // slides it (fine slides once a row, plain ones on the row's five
  // further ticks).
  int VolumeAt(int row, int ch) const {
    int v = 0;
    for (int r = 0; r <= std::min(row, Ember_Rows - 1); ++r) {
      const XmCell& c = grid_[size_t(r) * kChannels + size_t(ch)];
      if (c.note && c.note < 97 && c.instrument) v = defaults_[c.instrument];
      int x = c.volume & 0x0F;
      switch (c.volume >> 4) {
        case 1: case 2: case 3: case 4: v = c.volume - 0x10; break;
        case 5: v = c.volume == 0x50 ? 64 : v; break;
        case 6: v -= 5 * x; break;
        case 7: v += 5 * x; break;
        case 8: v -= x; break;
        case 9: v += x; break;
        default: break;
      }
      v = std::clamp(v, 0, 64);
    }
    return v;
  }
  void SetDefault(uint8_t ins, int vol) { defaults_[ins] = vol; }

  // Scales every volume struck or set on the channels in [from, to).
  void Scale(int from, int to, std::initializer_list<int> chs, double k) {
    for (int ch : chs) {
      for (int r = from; r < to && r < Ember_Rows; ++r) {
        XmCell& c = At(r, ch);
        bool set = c.volume >= 0x10 && c.volume <= 0x50;
        if (set || (c.note && c.note < 97 && c.instrument)) {
          int v = set ? c.volume - 0x10 : defaults_[c.instrument];
          c.volume = uint8_t(0x10 + std::min(64L, std::lround(v * k)));
        }
      }
    }
  }

  // The bed makes room for a hit: on `row` the channels drop to `depth` of
  // their volume and come back in a straight line over `rows` rows. Every
  // row of the stretch sets its volume, so notes struck in it are ducked too.
  void Duck(int row, int rows, std::initializer_list<int> chs, double depth) {
    for (int ch : chs) {
      std::vector<int> base(static_cast<size_t>(rows), 0);
      for (int i = 0; i < rows; ++i) base[size_t(i)] = VolumeAt(row + i, ch);
      for (int i = 0; i < rows && row + i < Ember_Rows; ++i) {
        double g = depth + (1 - depth) * i / rows;
        Vol(row + i, ch, uint8_t(0x10 + std::lround(base[size_t(i)] * g)));
      }
    }
  }

  std::vector<XmCell> grid_;

 private:
  int defaults_[16] = {};
};

void Drums(Score& s, int from, int bars, bool kickEveryBeat, bool snare, bool hats, int hatVol = 26) {
  for (int b = 0; b < bars; ++b) {
    int r0 = from + b * 16;
    for (int beat = 0; beat < 4; ++beat) {
      int r = r0 + beat * 4;
      if (kickEveryBeat || beat % 2 == 0) s.Note(r, CH_KICK, "C-4", KICK, 64);
      if (snare && beat % 2 == 1) s.Note(r, CH_SNARE, "C-4", SNARE, 56);
      if (hats) {
        s.Note(r + 2, CH_HAT, "C-4", (b % 2 == 1 && beat == 3) ? HATO : HATC, hatVol);
        s.Note(r + 3, CH_HAT, "C-4", HATC, hatVol / 3);
        if (beat != 0) s.Note(r, CH_HAT, "C-4", HATC, hatVol / 2);
      }
    }
  }
}

void HalfTime(Score& s, int from, int bars, int hatVol) {
  for (int b = 0; b < bars; ++b) {
    int r0 = from + b * 16;
    s.Note(r0, CH_KICK, "C-4", KICK, 64);
    s.Note(r0 + 10, CH_KICK, "C-4", KICK, 50);
    s.Note(r0 + 8, CH_SNARE, "C-4", SNARE, 58);
    for (int k = 0; k < 16; ++k) s.Note(r0 + k, CH_HAT, "C-4", HATC, (k % 4 == 2) ? hatVol : hatVol / 3);
  }
}

void Roll(Score& s, int from, int rows, int v0, int v1) {
  for (int r = 0; r < rows; ++r) s.Note(from + r, CH_SNARE, "C-4", SNARE, v0 + (v1 - v0) * r / std::max(1, rows - 1));
}

void BassLine(Score& s, int from, int bars, const Chord* prog, int nprog, int vol, int style) {
  // style 0: roots on the beat; 1: driving eighths; 2: one long note a bar
  static const int eighths[8] = {0, 0, 12, 0, 7, 0, 12, 10};
  for (int b = 0; b < bars; ++b) {
    int r0 = from + b * 16;
    uint8_t root = Xm_Note(prog[b % nprog].root);
    if (style == 2) {
      s.Note(r0, CH_BASS, root, BASS, vol, b ? 0x3 : 0, b ? 0x10 : 0);
    } else if (style == 0) {
      for (int beat : {0, 6, 8, 14}) s.Note(r0 + beat, CH_BASS, root, BASS, beat ? vol * 3 / 4 : vol);
    } else {
      for (int e = 0; e < 8; ++e) s.Note(r0 + e * 2, CH_BASS, uint8_t(root + eighths[e]), BASS, e % 2 ? vol * 3 / 4 : vol);
    }
  }
}

// The bed takes a breath in the three rows before a hit and comes back on
// it, so that the hit stands out of a busy groove.
void Breath(Score& s, int at) {
  for (int ch : {CH_PAD1, CH_PAD2, CH_PAD3}) {
    int v = s.VolumeAt(at - 1, ch);
    for (int r = at - 3; r < at; ++r) s.Vol(r, ch, uint8_t(0x10 + v / 2));
    if (s.At(at, ch).volume == 0) s.Vol(at, ch, uint8_t(0x10 + v));
  }
  s.Scale(at - 3, at, {CH_ARP, CH_HAT, CH_BASS, CH_LEAD}, 0.4);
}

// ---- intro, 0-32 s: a pad swells in alone under the CODE credit; the GFX
// credit comes in on a fill and a hit that starts the pluck arpeggio and
// the bass; the SFX credit on a bigger one that starts the beat.
void Intro(Score& s) {
  const Chord* intro = kIntroChords;
  // Global volume a little under full: the loudest coincidences (kick,
  // bass, crash and lead in the city and the greets) then peak near -2 dBFS.
  s.Fx(0, CH_KICK, 0x10, 0x2E);
  for (int b = 0; b < 16; ++b) s.Pad(b * 16, intro[b % 4], b == 0 ? 4 : -1, b == 0);
  s.PadVolSlide(1, 40, CH_PAD1, CH_PAD3, 0x91);  // fine slide up: 4 -> 43
  const int gfx = Ember_Row(Show::CreditGfx), sfx = Ember_Row(Show::CreditSfx);
  s.Arp(64, 12, intro, 4, 18);
  for (int r = 64; r < gfx; ++r) s.At(r, CH_ARP) = XmCell{};
  for (int r = gfx; r < 128; r += 4) s.Vol(r, CH_ARP, uint8_t(0x10 + 14 + (r - gfx) / 4));
  BassLine(s, 0, 16, intro, 4, 40, 0);
  for (int r = 0; r < gfx; ++r) s.At(r, CH_BASS) = XmCell{};
  for (int b = 8; b < 16; ++b) {
    for (int k : {2, 6, 10, 14}) s.Note(b * 16 + k, CH_HAT, "C-4", HATC, 12 + (b - 8) * 2);
  }
  for (int r = sfx; r < Ember_Row(Show::FadeFrom); r += 8) s.Note(r, CH_KICK, "C-4", KICK, (r - sfx) % 16 ? 48 : 56);
}

// The credits' hits: a snare fill into a kick, a crash, a bell and the
// bass on each credit's first frame.
void CreditHits(Score& s) {
  const int gfx = Ember_Row(Show::CreditGfx), sfx = Ember_Row(Show::CreditSfx);
  Roll(s, gfx - 4, 4, 8, 22);
  Roll(s, sfx - 8, 8, 8, 30);
  for (int at : {gfx, sfx}) {
    s.Note(at, CH_KICK, "C-4", KICK, 64);
    s.Note(at, CH_SNARE, "C-4", CRASH, 64);
    s.Note(at, CH_LEAD, at == gfx ? "E-5" : "A-5", BELL, 60);
  }
  for (int at : {gfx, sfx}) Breath(s, at);
  s.Note(gfx, CH_BASS, "A-1", BASS, 52);
  s.Note(sfx, CH_BASS, "A-1", BASS, 56);
  s.Off(sfx + 16, CH_LEAD);
}

// ---- into the fade: a roll over the intro's last two seconds and a
// riser over its last four.
void IntoTheFade(Score& s) {
  const int beforeFade = Ember_Row(Show::FadeFrom);
  Roll(s, beforeFade - 2 * Ember_RowsPerSecond, 16, 8, 40);
  s.Note(beforeFade - 4 * Ember_RowsPerSecond, CH_FX, "C-2", RISER, 8, 0x1, 0x02);
  for (int r = beforeFade - 4 * Ember_RowsPerSecond + 1; r < beforeFade; ++r) {
    s.Vol(r, CH_FX, 0x91);
    s.Fx(r, CH_FX, 0x1, 0x02);
  }
}

// ---- the fade, 32-35 s: the picture fades into the logo. Drums drop out,
// the pad rises, the riser climbs, a snare run leads to the hit.
void Fade(Score& s) {
  int fade = Ember_Row(Show::FadeFrom);
  s.Pad(fade, Am, 52, false);
  s.Note(fade, CH_LEAD, "E-5", LEAD, 36, 0x4, 0x34);
  s.Fx(fade + 8, CH_LEAD, 0x4, 0x46);
  for (int r = fade; r < Ember_Row(Show::IntroEnd); ++r) {
    s.Vol(r, CH_FX, 0x92);
    s.Fx(r, CH_FX, 0x1, 0x04);
  }
  s.Note(fade, CH_BASS, "A-1", BASS, 40);
  Roll(s, Ember_Row(Show::IntroEnd) - Ember_RowsPerSecond, 8, 20, 52);  // the run into the logo
}

// ---- the logo, 35 s: one hit, then five bars held on the logo.
void Logo(Score& s) {
  int logo = Ember_Row(Show::IntroEnd);
  s.Note(logo, CH_KICK, "C-4", KICK, 64);
  s.Note(logo, CH_SNARE, "C-4", CRASH, 64);
  s.Note(logo, CH_FX, "A-4", BELL, 56);
  s.Note(logo, CH_BASS, "A-1", BASS, 56);
  s.Pad(logo, Am, 58, true);
  s.Off(logo, CH_ARP);
  const Chord hold[5] = {Am, Am, F, G, E};
  for (int b = 1; b < 5; ++b) s.Pad(logo + b * 16, hold[b], -1, false);
  for (int b = 1; b < 5; ++b) s.Note(logo + b * 16, CH_BASS, Xm_Note(hold[b].root), BASS, 44, 0x3, 0x0C);
  s.Melody(logo, CH_LEAD, LEAD, 40,
           {{"E-5", 16}, {"D-5", 8}, {"C-5", 8}, {"A-4", 16}, {"B-4", 8}, {"C-5", 4}, {"D-5", 4}, {"E-5", 16}});
  s.Fx(logo + 4, CH_LEAD, 0x4, 0x35);
  s.Fx(logo + 68, CH_LEAD, 0x4, 0x46);
  for (int b = 2; b < 5; ++b) {
    for (int k : {2, 6, 10, 14}) s.Note(logo + b * 16 + k, CH_HAT, "C-4", HATC, 14);
  }
  Roll(s, logo + 72, 8, 16, 56);

  // The logo's hold is the show's quiet room: everything after the hit at
  // half its volume, so the city comes in a good 6 dB louder.
  s.Scale(logo, Ember_Row(Show::CityStart) - Ember_RowsPerSecond, {CH_HAT, CH_BASS, CH_PAD1, CH_PAD2, CH_PAD3, CH_LEAD}, 0.5);
  s.Scale(logo + 1, Ember_Row(Show::CityStart) - Ember_RowsPerSecond, {CH_FX}, 0.5);
}

// ---- the city, 45-85 s: the full groove, lead over the middle.
void City(Score& s) {
  const Chord* intro = kIntroChords;
  int city = Ember_Row(Show::CityStart);
  const int move = Ember_Row(Show::CityMovePeriod);
  s.Note(city, CH_FX, "C-4", CRASH, 56);
  for (int b = 0; b < 20; ++b) s.Pad(city + b * 16, intro[b % 4], b == 0 ? 34 : -1, b == 0);
  Drums(s, city, 20, true, true, true);
  BassLine(s, city, 20, intro, 4, 50, 1);
  s.Arp(city, 4, intro, 4, 20);
  s.Arp(city + 64 * 2, 4, intro, 4, 14, 2);
  s.Arp(city + 64 * 4 - 64, 4, intro, 4, 18);
  int m1 = city + 64;
  auto phrase1 = {std::pair<const char*, int>{"E-5", 4}, {"D-5", 2}, {"C-5", 2}, {"D-5", 4}, {"E-5", 4},
                  {"C-5", 8}, {"A-4", 4}, {"C-5", 4}, {"G-4", 4}, {"C-5", 4}, {"E-5", 4}, {"G-5", 4},
                  {"F-5", 6}, {"E-5", 2}, {"D-5", 8}};
  auto phrase2 = {std::pair<const char*, int>{"E-5", 4}, {"A-5", 4}, {"G-5", 2}, {"E-5", 2}, {"D-5", 4},
                  {"C-5", 6}, {"D-5", 2}, {"C-5", 4}, {"A-4", 4}, {"G-4", 4}, {"E-5", 4}, {"D-5", 4},
                  {"C-5", 4}, {"B-4", 8}, {"D-5", 7}, {"---", 1}};
  s.Melody(m1, CH_LEAD, LEAD, 42, phrase1);
  s.Melody(m1 + 64, CH_LEAD, LEAD, 42, phrase2);
  s.Off(m1 + 128, CH_LEAD);
  s.Melody(m1 + 192, CH_LEAD, LEAD, 44, phrase1);
  s.Fx(m1 + 192 + 48, CH_LEAD, 0x4, 0x46);
  s.Melody(m1 + 256 - 8, CH_LEAD, LEAD, 44, {{"A-5", 8}});
  s.Fx(m1 + 256 - 8, CH_LEAD, 0x4, 0x47);
  // The camera changes its move every four bars: a fill into each, a crash on it.
  for (int at = city + move; at < Ember_Row(Show::FountainStart); at += move) {
    Roll(s, at - 4, 4, 30, 54);
    s.Note(at, CH_FX, "C-4", CRASH, 52);
    Breath(s, at);
  }
  Roll(s, city + 19 * 16 + 8, 8, 24, 56);
  s.Scale(city, Ember_Row(Show::FountainStart), {CH_BASS, CH_PAD1, CH_PAD2, CH_PAD3, CH_LEAD, CH_ARP}, 1.3);
}

// ---- the fountain's night, 85-121 s: darker, half time, well under the
// city so that the strikes can land: the bed a good 5 dB down, and at each
// strike it ducks under the thunder and comes back over two bars (one
// before the held flash).
void FountainNight(Score& s) {
  const Chord* dark = kDarkChords;
  int fount = Ember_Row(Show::FountainStart);
  s.Note(fount, CH_FX, "C-4", CRASH, 56);
  for (int b = 0; b < 25; ++b) s.Pad(fount + b * 16, dark[b % 4], b == 0 ? 40 : -1, b == 0);
  HalfTime(s, fount, 17, 22);
  BassLine(s, fount, 25, dark, 4, 52, 2);
  s.Arp(fount + 64, 8, dark, 4, 12, 2);
  s.Melody(fount + 128, CH_LEAD, LEAD, 34,
           {{"E-5", 16}, {"B-4", 16}, {"C-5", 12}, {"D-5", 4}, {"B-4", 16}, {"E-5", 8}, {"G-5", 8}, {"A-5", 32}});
  s.Fx(fount + 128 + 4, CH_LEAD, 0x4, 0x36);
  s.Fx(fount + 128 + 100, CH_LEAD, 0x4, 0x48);
  int flash = Ember_Row(Show::SongTick(Show::FountainStart, Show::HeldLightFrom));
  s.Scale(fount, flash, {CH_KICK, CH_HAT, CH_SNARE, CH_BASS, CH_PAD1, CH_PAD2, CH_PAD3, CH_LEAD, CH_ARP}, 0.55);
  for (int i = 0; i < Show::Strikes; ++i) {
    // The last strike has only a second before the held flash.
    int r = Ember_Row(Show::SongTick(Show::FountainStart, Show::StrikeAt[i])), len = i == Show::Strikes - 1 ? 8 : 16;
    s.Duck(r, len, {CH_HAT, CH_BASS, CH_PAD1, CH_PAD2, CH_PAD3, CH_LEAD, CH_ARP}, 0.15);
    s.Duck(r + 1, len - 1, {CH_KICK, CH_SNARE}, 0.3);
    s.Note(r, CH_FX, "C-4", THUNDER, 64);
    s.Note(r, CH_KICK, "C-4", KICK, 64);
    s.Note(r, CH_SNARE, "C-4", CRASH, 56);
  }
}

// ---- the held flash, 121-124 s: drums stop, a bright chord rings.
void HeldFlash(Score& s) {
  int flash = Ember_Row(Show::SongTick(Show::FountainStart, Show::HeldLightFrom));
  const int flashEnd = Ember_Row(Show::SongTick(Show::FountainStart, Show::HeldLightUntil));
  s.Pad(flash, Am, 60, true, 1);
  s.Note(flash, CH_FX, "E-5", BELL, 60);
  s.Note(flash + 8, CH_FX, "A-5", BELL, 50);
  s.Note(flash + 16, CH_FX, "C-6", BELL, 44);
  s.Note(flash, CH_LEAD, "E-6", LEAD, 40, 0x4, 0x58);
  s.Note(flash, CH_ARP, "A-5", PLUCK, 30, 0xE, 0x93);  // retriggered every 3 ticks: a shimmer
  for (int r = flash + 1; r < flashEnd; ++r) s.Fx(r, CH_ARP, 0xE, 0x93);
  s.Off(flashEnd, CH_ARP);
  s.Off(flashEnd, CH_LEAD);
  s.Pad(flashEnd, Am, 40, false);
  HalfTime(s, flashEnd + Ember_RowsPerSecond, 2, 16);
}

// ---- the vortex, 129-135 s: it grows, a riser climbs over a building roll.
void Vortex(Score& s) {
  int vortex = Ember_Row(Show::SongTick(Show::FountainStart, Show::VortexFrom));
  const int full = Ember_Row(Show::SongTick(Show::FountainStart, Show::VortexFull));
  const int greets = Ember_Row(Show::GreetsStart);
  s.Note(vortex, CH_KICK, "C-4", KICK, 60);
  s.Note(vortex, CH_BASS, "E-1", BASS, 56);
  s.Note(vortex, CH_FX, "C-2", RISER, 16, 0x1, 0x03);
  for (int r = vortex + 1; r < greets; ++r) {
    s.Fx(r, CH_FX, 0x1, r < full ? 0x03 : 0x04);
    s.Vol(r, CH_FX, 0x92);
  }
  Roll(s, vortex, 24, 10, 30);
  Roll(s, full, 24, 30, 60);
  for (int k = 0; k < 6; ++k) s.Note(full + k * 4, CH_KICK, "C-4", KICK, 44 + k * 4);
  s.Pad(full, E, 52, false);
  s.Note(full, CH_BASS, "E-1", BASS, 60);
  s.Note(full, CH_LEAD, "B-5", LEAD, 40, 0x4, 0x48);
}

// ---- the greets, 135-165 s: bright and full, then winding down into the
// loop; a name every two bars from 4 s in, "THE END" on the sixth, with a
// crash and a flam on each.
void Greets(Score& s) {
  const Chord* bright = kBrightChords;
  const int greets = Ember_Row(Show::GreetsStart);
  s.Note(greets, CH_FX, "C-4", CRASH, 60);
  for (int b = 0; b < 15; ++b) s.Pad(greets + b * 16, bright[b % 4], b == 0 ? 44 : -1, b == 0);
  Drums(s, greets, 12, true, true, true, 28);
  BassLine(s, greets, 12, bright, 4, 50, 1);
  BassLine(s, greets + 12 * 16, 3, bright, 4, 38, 0);
  s.Arp(greets, 12, bright, 4, 18);
  int g1 = greets + 32;
  s.Melody(g1, CH_LEAD, LEAD, 44,
           {{"G-5", 4}, {"E-5", 4}, {"C-5", 4}, {"E-5", 4}, {"D-5", 8}, {"B-4", 4}, {"D-5", 4},
            {"C-5", 4}, {"E-5", 4}, {"A-5", 6}, {"G-5", 2}, {"F-5", 8}, {"E-5", 4}, {"C-5", 4},
            {"E-5", 4}, {"G-5", 4}, {"C-6", 6}, {"B-5", 2}, {"B-5", 4}, {"A-5", 4}, {"G-5", 8},
            {"A-5", 4}, {"G-5", 2}, {"E-5", 2}, {"C-5", 4}, {"E-5", 4}, {"F-5", 4}, {"E-5", 4}, {"D-5", 4}, {"C-5", 4},
            {"C-5", 24}, {"---", 8}});
  s.Fx(g1 + 128, CH_LEAD, 0x4, 0x46);
  s.Scale(greets, Ember_Rows - 32, {CH_BASS, CH_PAD1, CH_PAD2, CH_PAD3, CH_LEAD, CH_ARP}, 1.15);
  Drums(s, greets + 12 * 16, 1, false, false, false);
  for (int k = 1; k <= Show::Greetings; ++k) {
    int at = Ember_Row(Show::SongTick(Show::GreetsStart, k * Show::GreetEvery));
    s.Note(at - 1, CH_SNARE, "C-4", SNARE, 40);
    s.Note(at, CH_SNARE, "C-4", SNARE, 60);
    s.Note(at, CH_FX, "C-4", CRASH, 46);
    Breath(s, at);
  }
}

// ---- the tail, the last two bars: the pad alone on A minor, fading to the
// intro's level before the song loops.
void Tail(Score& s) {
  int tail = Ember_Rows - 32;
  s.Pad(tail, Am, -1, false);
  s.Off(tail, CH_ARP);
  s.Off(tail, CH_LEAD);
  s.Off(tail, CH_BASS);
  s.PadVolSlide(tail + 1, Ember_Rows, CH_PAD1, CH_PAD3, 0x81);  // fine slide down
}

// The whole score, stretch by stretch in the show's order: later stretches
// read the volumes that earlier ones left (ducks, breaths, scaling).
void Write(Score& s) {
  Intro(s);
  CreditHits(s);
  IntoTheFade(s);
  Fade(s);
  Logo(s);
  City(s);
  FountainNight(s);
  HeldFlash(s);
  Vortex(s);
  Greets(s);
  Tail(s);
}
}  // namespace

XmModule Compose_Ember() {
  XmModule m;
  m.name = "Ember";
  m.channels = kChannels;
  m.speed = 6;
  m.bpm = 120;
  m.restart = 0;
  m.instruments = Instruments();
  Score s;
  for (size_t i = 0; i < m.instruments.size(); ++i) s.SetDefault(uint8_t(i + 1), m.instruments[i].sample.volume);
  Write(s);
  // Patterns of 64 rows (the last holds what is left), played in order.
  for (int at = 0, p = 0; at < Ember_Rows; at += 64, ++p) {
    XmPattern pat;
    pat.rows = std::min(64, Ember_Rows - at);
    pat.cells.assign(s.grid_.begin() + long(at) * kChannels, s.grid_.begin() + long(at + pat.rows) * kChannels);
    m.patterns.push_back(pat);
    m.order.push_back(uint8_t(p));
  }
  return m;
}
