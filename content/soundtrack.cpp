// soundtrack.cpp -- "Ember": synthesized instruments and the score.
//
// Everything is made here: drums from shaped noise and swept sines, tonal
// instruments from band-limited additive waveforms (looped, so they sustain),
// and the score written against the demo's timeline in rows (8 per second).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "content/soundtrack.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kChannels = 10;
constexpr double kDrumRate = 8363.0 * 4;  // played at C-4 with relative note +24
constexpr int kCycle = 256;               // one cycle of a looped tone at C-4 (+36)

enum Ins : uint8_t {
  KICK = 1, SNARE, HATC, HATO, BASS, PAD, LEAD, PLUCK, THUNDER, RISER, CRASH, BELL,
};
static_assert(KICK == Ember_KickInstrument && THUNDER == Ember_ThunderInstrument && CRASH == Ember_CrashInstrument);
enum Ch { CH_KICK, CH_SNARE, CH_HAT, CH_BASS, CH_PAD1, CH_PAD2, CH_PAD3, CH_LEAD, CH_ARP, CH_FX };

// ---------------------------------------------------------------- synthesis
class Noise {
 public:
  explicit Noise(uint32_t seed) : s_(seed) {}
  double Next() {
    s_ = s_ * 1664525u + 1013904223u;
    return double(s_ >> 8) / 8388608.0 - 1.0;
  }

 private:
  uint32_t s_;
};

std::vector<int16_t> ToPcm(const std::vector<double>& x, double peak = 0.92) {
  double m = 1e-9;
  for (double v : x) m = std::max(m, std::fabs(v));
  std::vector<int16_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) out[i] = int16_t(std::lround(x[i] / m * peak * 32767.0));
  return out;
}

// cycles periods of a waveform with the given harmonic amplitudes over n samples.
std::vector<double> Additive(size_t n, int cycles, const std::vector<double>& harm, double phase = 0) {
  std::vector<double> x(n, 0.0);
  for (size_t k = 0; k < harm.size(); ++k) {
    if (harm[k] == 0) continue;
    double w = 2 * kPi * double(cycles) * double(k + 1) / double(n);
    for (size_t i = 0; i < n; ++i) x[i] += harm[k] * std::sin(w * double(i) + phase * double(k + 1));
  }
  return x;
}

XmInstrument Looped(const std::string& name, std::vector<double> wave, uint8_t volume) {
  XmInstrument ins;
  ins.name = name;
  ins.sample.name = name;
  ins.sample.data = ToPcm(wave, 0.9);
  ins.sample.loopType = 1;
  ins.sample.loopStart = 0;
  ins.sample.loopLength = uint32_t(wave.size());
  ins.sample.relativeNote = 36;
  ins.sample.finetune = 3;  // 8363 * 8 / 256 Hz is two cents under C-4
  ins.sample.volume = volume;
  return ins;
}

XmInstrument OneShot(const std::string& name, std::vector<double> wave, uint8_t volume) {
  XmInstrument ins;
  ins.name = name;
  ins.sample.name = name;
  ins.sample.data = ToPcm(wave);
  ins.sample.relativeNote = 24;
  ins.sample.volume = volume;
  return ins;
}

XmInstrument MakeKick() {
  size_t n = size_t(0.45 * kDrumRate);
  std::vector<double> x(n);
  Noise noise(7);
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kDrumRate;
    double f = 46 + 120 * std::exp(-t / 0.028);
    phase += 2 * kPi * f / kDrumRate;
    double body = std::sin(phase) * std::exp(-t / 0.16);
    double click = noise.Next() * std::exp(-t / 0.0015) * 0.35;
    x[i] = std::tanh(1.6 * (body + click));
  }
  return OneShot("kick", x, 56);
}

XmInstrument MakeSnare() {
  size_t n = size_t(0.32 * kDrumRate);
  std::vector<double> x(n);
  Noise noise(11);
  double prev = 0, lp = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kDrumRate;
    double w = noise.Next();
    double hp = w - prev;  // brighten the noise
    prev = w;
    lp += (hp - lp) * 0.55;
    double tone = std::sin(2 * kPi * 188 * t) * std::exp(-t / 0.045) * 0.7 +
                  std::sin(2 * kPi * 331 * t) * std::exp(-t / 0.03) * 0.3;
    x[i] = tone + lp * std::exp(-t / 0.085) * 0.9;
  }
  return OneShot("snare", x, 50);
}

XmInstrument MakeHat(bool open) {
  double len = open ? 0.55 : 0.09, decay = open ? 0.2 : 0.018;
  size_t n = size_t(len * kDrumRate);
  std::vector<double> x(n);
  Noise noise(open ? 23 : 19);
  double p1 = 0, p2 = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kDrumRate;
    double w = noise.Next();
    double hp = w - 2 * p1 + p2;  // second difference: mostly the top octave
    p2 = p1;
    p1 = w;
    x[i] = hp * std::exp(-t / decay);
  }
  return OneShot(open ? "open hat" : "closed hat", x, open ? 30 : 34);
}

XmInstrument MakeCrash() {
  size_t n = size_t(2.6 * kDrumRate);
  std::vector<double> x(n);
  Noise noise(31);
  double p1 = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kDrumRate;
    double w = noise.Next();
    double hp = w - p1 * 0.9;
    p1 = w;
    double shimmer = 1 + 0.25 * std::sin(2 * kPi * 7 * t);
    x[i] = hp * std::exp(-t / 0.8) * shimmer * (1 - std::exp(-t / 0.002));
  }
  return OneShot("crash", x, 34);
}

XmInstrument MakeThunder() {
  size_t n = size_t(3.6 * kDrumRate);
  std::vector<double> x(n);
  Noise noise(97), crackleGate(5);
  double brown = 0, lp = 0, gate = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kDrumRate;
    double w = noise.Next();
    brown = brown * 0.998 + w * 0.06;
    lp += (brown - lp) * 0.08;
    // Crackle at the strike, rolling rumble after.
    if (i % 400 == 0) gate = std::fabs(crackleGate.Next());
    double crack = w * std::exp(-t / 0.07) * 1.2;
    double rumble = lp * (0.6 + 0.4 * gate) * std::exp(-t / 1.3) * (1 - std::exp(-t / 0.05)) * 6;
    x[i] = std::tanh(crack + rumble);
  }
  return OneShot("thunder", x, 64);
}

XmInstrument MakeRiser() {
  // A looped breath of noise: pitched up by portamento it whooshes.
  size_t n = 16384;
  std::vector<double> x(n);
  Noise noise(41);
  double lp = 0;
  for (size_t i = 0; i < n; ++i) {
    lp += (noise.Next() - lp) * 0.3;
    x[i] = lp;
  }
  for (size_t i = 0; i < 256; ++i) {  // cross-fade the loop's seam
    double a = double(i) / 256;
    x[i] = x[i] * a + x[n - 256 + i] * (1 - a);
  }
  XmInstrument ins = Looped("riser", x, 40);
  ins.sample.relativeNote = 24;
  ins.sample.finetune = 0;
  ins.volume.points = {{0, 0}, {60, 64}};
  ins.volume.sustain = 1;
  ins.fadeout = 600;
  return ins;
}

XmInstrument MakeBell() {
  size_t n = size_t(2.4 * kDrumRate);
  std::vector<double> x(n);
  const double f = 261.63;
  const double partials[][3] = {{1.0, 1.0, 1.6}, {2.0, 0.55, 0.9}, {3.01, 0.3, 0.5}, {4.2, 0.22, 0.35}, {5.43, 0.12, 0.2}};
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kDrumRate;
    double v = 0;
    for (const auto& p : partials) v += p[1] * std::sin(2 * kPi * f * p[0] * t) * std::exp(-t / p[2]);
    x[i] = v * (1 - std::exp(-t / 0.001));
  }
  return OneShot("bell", x, 36);
}

XmInstrument MakeBass() {
  // A saw with a strong fundamental and the top rolled off: round but present.
  std::vector<double> h(18);
  for (size_t k = 0; k < h.size(); ++k) h[k] = (1.0 / double(k + 1)) * std::exp(-double(k) / 9.0);
  h[0] *= 1.6;
  XmInstrument ins = Looped("bass", Additive(kCycle, 1, h), 46);
  ins.volume.points = {{0, 64}, {8, 54}, {40, 44}};
  ins.volume.sustain = 2;
  ins.fadeout = 1800;
  return ins;
}

XmInstrument MakePad() {
  // Three saws 13 cents apart (127, 128 and 129 periods in one loop): a slow
  // chorus that needs no effect.
  const size_t n = size_t(kCycle) * 128;
  std::vector<double> h(14);
  for (size_t k = 0; k < h.size(); ++k) h[k] = (1.0 / double(k + 1)) * std::exp(-double(k) / 6.0);
  std::vector<double> x(n, 0.0);
  const int cycles[3] = {127, 128, 129};
  for (int c = 0; c < 3; ++c) {
    std::vector<double> o = Additive(n, cycles[c], h, c * 1.7);
    for (size_t i = 0; i < n; ++i) x[i] += o[i];
  }
  XmInstrument ins = Looped("pad", x, 30);
  ins.volume.points = {{0, 0}, {30, 52}, {70, 64}};
  ins.volume.sustain = 2;
  ins.fadeout = 220;
  ins.vibType = 0;
  ins.vibSweep = 80;
  ins.vibDepth = 2;
  ins.vibRate = 6;
  return ins;
}

XmInstrument MakeLead() {
  // A 25% pulse, band-limited so the high notes stay clean.
  std::vector<double> h(11);
  for (size_t k = 0; k < h.size(); ++k) {
    double m = double(k + 1);
    h[k] = 2.0 / (m * kPi) * std::sin(m * kPi * 0.25) * std::exp(-double(k) / 14.0);
  }
  XmInstrument ins = Looped("lead", Additive(kCycle, 1, h), 38);
  ins.volume.points = {{0, 40}, {3, 64}, {24, 50}, {120, 42}};
  ins.volume.sustain = 3;
  ins.fadeout = 900;
  ins.vibType = 0;
  ins.vibSweep = 36;
  ins.vibDepth = 5;
  ins.vibRate = 14;
  return ins;
}

XmInstrument MakePluck() {
  std::vector<double> h(9);
  for (size_t k = 0; k < h.size(); ++k) h[k] = (k % 2 ? 0.5 : 1.0) / double(k + 1);
  XmInstrument ins = Looped("pluck", Additive(kCycle, 1, h), 26);
  ins.volume.points = {{0, 64}, {4, 44}, {14, 18}, {40, 0}};
  ins.panning.points = {{0, 96}, {40, 160}};
  return ins;
}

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


void Write(Score& s) {
  const Chord intro[4] = {Am, F, C, G};
  const Chord dark[4] = {Am, Em, F, E};
  const Chord bright[4] = {C, G, Am, F};

  // ---- intro, 0-32 s: a pad swells in alone under the CODE credit; the
  // GFX credit (11 s) comes in on a fill and a hit that starts the pluck
  // arpeggio and the bass; the SFX credit (23 s) on a bigger one that starts
  // the beat. The last bar rolls into the fade.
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
  // The hits: a snare fill into a kick, a crash, a bell and the bass on the
  // credit's first frame.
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
  // A roll over the last two seconds and a riser over the last four lead
  // into the fade.
  const int beforeFade = Ember_Row(Show::FadeFrom);
  Roll(s, beforeFade - 2 * Ember_RowsPerSecond, 16, 8, 40);
  s.Note(beforeFade - 4 * Ember_RowsPerSecond, CH_FX, "C-2", RISER, 8, 0x1, 0x02);
  for (int r = beforeFade - 4 * Ember_RowsPerSecond + 1; r < beforeFade; ++r) {
    s.Vol(r, CH_FX, 0x91);
    s.Fx(r, CH_FX, 0x1, 0x02);
  }

  // ---- 32-35 s: the picture fades into the logo. Drums drop out, the pad
  // rises, the riser climbs, a snare run leads to the hit.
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

  // ---- 35 s: the logo. One hit, then five bars held on the logo.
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

  // ---- city, 45-85 s: the full groove, lead over the middle.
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

  // ---- fountain, 85-135 s: darker, half time; lightning, the flash and the
  // vortex come on their seconds.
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
  // The night plays well under the city so that the strikes can land: the
  // bed a good 5 dB down, and at each strike it ducks under the thunder and
  // comes back over two bars (one before the held flash).
  int flash = Ember_Row(Show::SongTick(Show::FountainStart, Show::HeldLightFrom));
  const int flashEnd = Ember_Row(Show::SongTick(Show::FountainStart, Show::HeldLightUntil));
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
  // 121-124 s: the held flash. Drums stop, a bright chord rings.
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
  // 129-132 s: the vortex grows. A riser climbs over a building roll.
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

  // ---- greets, 135-165 s: bright, full, then winding down into the loop.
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
  // A name every two bars from 4 s in, "THE END" on the sixth: a crash and a
  // flam on each.
  for (int k = 1; k <= Show::Greetings; ++k) {
    int at = Ember_Row(Show::SongTick(Show::GreetsStart, k * Show::GreetEvery));
    s.Note(at - 1, CH_SNARE, "C-4", SNARE, 40);
    s.Note(at, CH_SNARE, "C-4", SNARE, 60);
    s.Note(at, CH_FX, "C-4", CRASH, 46);
    Breath(s, at);
  }
  // The last two bars: pad alone on A minor, fading to the intro's level.
  int tail = Ember_Rows - 32;
  s.Pad(tail, Am, -1, false);
  s.Off(tail, CH_ARP);
  s.Off(tail, CH_LEAD);
  s.Off(tail, CH_BASS);
  s.PadVolSlide(tail + 1, Ember_Rows, CH_PAD1, CH_PAD3, 0x81);  // fine slide down
}
}  // namespace

XmModule Compose_Ember() {
  XmModule m;
  m.name = "Ember";
  m.channels = kChannels;
  m.speed = 6;
  m.bpm = 120;
  m.restart = 0;
  m.instruments = {MakeKick(),  MakeSnare(),   MakeHat(false), MakeHat(true), MakeBass(),  MakePad(),
                   MakeLead(),  MakePluck(),   MakeThunder(),  MakeRiser(),   MakeCrash(), MakeBell()};
  m.instruments[PAD - 1].sample.panning = 128;
  m.instruments[HATC - 1].sample.panning = 160;
  m.instruments[HATO - 1].sample.panning = 168;
  m.instruments[LEAD - 1].sample.panning = 120;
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
