// instruments.cpp -- Ember's instruments: every sample is computed here.
// Drums are one-shots at four times the XM base rate, tonal instruments
// loop a whole number of cycles so their loops join without a click.
#include "content/instruments.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {
constexpr double kPi = 3.14159265358979323846;
// Samples are computed at this rate, so a drum's length in seconds times kDrumRate gives its
// sample count: the kick's 0.45 s becomes 15053 samples.
constexpr double kDrumRate = 8363.0 * 4;  // played at C-4 with relative note +24
constexpr int kCycle = 256;               // one cycle of a looped tone at C-4 (+36)

class Noise {
 public:
  explicit Noise(uint32_t seed) : s_(seed) {}
  // A linear congruential step; the top 24 bits (0 to 16777215) divided by 2^23 and less one give
  // a value in [-1, 1). Each generator repeats the same sequence for the same seed.
  double Next() {
    s_ = s_ * 1664525u + 1013904223u;
    return double(s_ >> 8) / 8388608.0 - 1.0;
  }

 private:
  uint32_t s_;
};

// Scales by the largest magnitude so the loudest sample lands at `peak` of full scale: with peak
// 0.92 it becomes lround(0.92 * 32767) = 30146. m starts at 1e-9, so an all-zero buffer gives
// zeros rather than a division by zero.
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
    // Skipping zero amplitudes saves n sine calls per harmonic.
    if (harm[k] == 0) continue;
    // Harmonic k+1 completes cycles*(k+1) whole periods over the n samples, so the last sample
    // leads back into the first and the buffer loops without a jump; the phase scales with the
    // harmonic so the whole waveform shifts together.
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
  // The loop spans the whole buffer, which only joins cleanly because Additive fits whole periods
  // into it.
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
    // The pitch falls from 166 Hz towards 46 Hz with a 28 ms time constant; the phase is
    // accumulated rather than computed as sin(2*pi*f*t), so the changing frequency causes no
    // jumps.
    double f = 46 + 120 * std::exp(-t / 0.028);
    phase += 2 * kPi * f / kDrumRate;
    double body = std::sin(phase) * std::exp(-t / 0.16);
    double click = noise.Next() * std::exp(-t / 0.0015) * 0.35;
    // tanh soft-clips the driven sum, thickening the body.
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
    // A one-pole low-pass on the differenced noise; with the difference before it, this leaves a
    // band rather than only the top.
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
    // A first difference with the previous sample weighted 0.9, a milder high-pass than the hats'.
    double hp = w - p1 * 0.9;
    p1 = w;
    double shimmer = 1 + 0.25 * std::sin(2 * kPi * 7 * t);
    // The last factor fades in over about 2 ms so the attack does not start with a step.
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
    // A leaky integrator of the noise: the 0.998 factor keeps the brown noise from drifting off.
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
  // At i = 0 the start takes x[n-256] outright and by i = 255 it is almost all its own sample,
  // blending the loop's head into the tail's last 256 samples.
  for (size_t i = 0; i < 256; ++i) {  // cross-fade the loop's seam
    double a = double(i) / 256;
    x[i] = x[i] * a + x[n - 256 + i] * (1 - a);
  }
  XmInstrument ins = Looped("riser", x, 40);
  // Noise has no pitch cycle to tune, so this overrides Looped's +36 and finetune with the drums'
  // +24.
  ins.sample.relativeNote = 24;
  ins.sample.finetune = 0;
  // Rises from silence to 64 and holds there at point 1 while the note is held; the fadeout then
  // applies after release.
  ins.volume.points = {{0, 0}, {60, 64}};
  ins.volume.sustain = 1;
  ins.fadeout = 600;
  return ins;
}

XmInstrument MakeBell() {
  size_t n = size_t(2.4 * kDrumRate);
  std::vector<double> x(n);
  // The fundamental, with the sample played at the drum rate and relative note +24.
  const double f = 261.63;
  // Each row: frequency ratio, amplitude and decay time in seconds; the ratios above 2 are off the
  // harmonic series, which gives the bell's clang.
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
  // A saw series 1/(k+1) with an exponential roll-off: the tenth harmonic is 0.1 * e^-1, about
  // 0.037.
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
    // Phase offsets of 0, 1.7 and 3.4 radians keep the three saws from starting in step.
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
    // The Fourier series of a 25% pulse: every fourth harmonic has sin(m * pi * 0.25) at or near
    // zero.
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
  // Even harmonics (odd k) get half the weight of the odd ones.
  for (size_t k = 0; k < h.size(); ++k) h[k] = (k % 2 ? 0.5 : 1.0) / double(k + 1);
  XmInstrument ins = Looped("pluck", Additive(kCycle, 1, h), 26);
  ins.volume.points = {{0, 64}, {4, 44}, {14, 18}, {40, 0}};
  // The panning envelope sweeps each note from 96 to 160 across the stereo field.
  ins.panning.points = {{0, 96}, {40, 160}};
  return ins;
}
}  // namespace

std::vector<XmInstrument> ember::Instruments() {
  // The order must follow the enum Ins, since instrument number N sits at index N - 1.
  std::vector<XmInstrument> ins = {MakeKick(),  MakeSnare(), MakeHat(false), MakeHat(true), MakeBass(),  MakePad(),
                                   MakeLead(),  MakePluck(), MakeThunder(),  MakeRiser(),   MakeCrash(), MakeBell()};
  ins[PAD - 1].sample.panning = 128;
  ins[HATC - 1].sample.panning = 160;
  ins[HATO - 1].sample.panning = 168;
  ins[LEAD - 1].sample.panning = 120;
  return ins;
}
