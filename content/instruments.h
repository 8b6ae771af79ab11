// instruments.h -- Ember's instruments, synthesized in code: drums from
// shaped noise and swept sines, tonal instruments from band-limited
// additive waveforms (looped, so they sustain).
#pragma once
#include <cstdint>
#include <vector>

#include "content/xm_writer.h"

namespace ember {
// The instruments' numbers, as the score strikes them.
enum Ins : uint8_t {
  KICK = 1, SNARE, HATC, HATO, BASS, PAD, LEAD, PLUCK, THUNDER, RISER, CRASH, BELL,
};

// The twelve instruments in the order of their numbers, each with its
// place in the stereo field.
std::vector<XmInstrument> Instruments();
}  // namespace ember
