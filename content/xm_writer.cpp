// xm_writer.cpp -- the XM file writer.
#include "content/xm_writer.h"

#include <cstring>

#include "content/le_bytes.h"

namespace {
// Writes exactly n bytes: s is cut off after n characters, or padded with pad up to n.
void PutText(std::vector<uint8_t>& v, const std::string& s, size_t n, char pad = 0) {
  for (size_t i = 0; i < n; ++i) v.push_back(uint8_t(i < s.size() ? s[i] : pad));
}

// Always writes twelve points (48 bytes); slots past the envelope's points are zeros, and points
// past the twelfth are dropped.
void PutEnvelope(std::vector<uint8_t>& v, const XmEnvelope& e) {
  for (size_t i = 0; i < 12; ++i) {
    Put16(v, i < e.points.size() ? e.points[i].first : 0);
    Put16(v, i < e.points.size() ? e.points[i].second : 0);
  }
}

// Flag bits: 1 turns the envelope on, 2 adds sustain and 4 adds a loop; an envelope with no points
// gets 0, which leaves it off.
uint8_t EnvType(const XmEnvelope& e) {
  if (e.points.empty()) return 0;
  return uint8_t(1 | (e.sustain >= 0 ? 2 : 0) | (e.loopStart >= 0 ? 4 : 0));
}

// Each cell is packed behind a flag byte (high bit set, low five bits saying which fields follow,
// in the order note, instrument, volume, effect, param). A cell with only a note becomes 0x81 and
// the note, and an empty cell becomes the single byte 0x80.
std::vector<uint8_t> PackPattern(const XmPattern& p, int channels) {
  std::vector<uint8_t> out;
  for (int r = 0; r < p.rows; ++r) {
    for (int c = 0; c < channels; ++c) {
      const XmCell& x = p.cells[size_t(r * channels + c)];
      uint8_t mask = uint8_t((x.note ? 1 : 0) | (x.instrument ? 2 : 0) | (x.volume ? 4 : 0) | (x.effect ? 8 : 0) |
                             (x.param ? 16 : 0));
      // All five fields are present, so the flag byte would only add a sixth byte; the cell is
      // written unpacked.
      if (mask == 31) {  // everything present: the plain five bytes
        out.insert(out.end(), {x.note, x.instrument, x.volume, x.effect, x.param});
        continue;
      }
      out.push_back(uint8_t(0x80 | mask));
      if (x.note) out.push_back(x.note);
      if (x.instrument) out.push_back(x.instrument);
      if (x.volume) out.push_back(x.volume);
      if (x.effect) out.push_back(x.effect);
      if (x.param) out.push_back(x.param);
    }
  }
  return out;
}
}  // namespace

// Returns a 1-based note number: "A-3" gives 3*12 + 9 + 1 = 46 and "G#3" gives 3*12 + 8 + 1 = 45.
// The | 0x20 lets an upper-case letter match the lower-case table index.
uint8_t Xm_Note(const char* name) {
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int n = base[((name[0] | 0x20) - 'a') % 7];
  int i = 1;
  if (name[i] == '#') {
    ++n;
    ++i;
  } else if (name[i] == 'b') {
    --n;
    ++i;
  } else if (name[i] == '-') {
    ++i;
  }
  int octave = name[i] - '0';
  return uint8_t(octave * 12 + n + 1);
}

std::vector<uint8_t> Xm_Write(const XmModule& m) {
  std::vector<uint8_t> v;
  PutText(v, "Extended Module: ", 17);
  PutText(v, m.name, 20, ' ');
  Put8(v, 0x1A);
  PutText(v, "Orbit content tools", 20, ' ');
  Put16(v, 0x0104);
  Put32(v, 276);
  Put16(v, uint16_t(m.order.size()));
  Put16(v, uint16_t(m.restart));
  Put16(v, uint16_t(m.channels));
  Put16(v, uint16_t(m.patterns.size()));
  Put16(v, uint16_t(m.instruments.size()));
  Put16(v, 1);  // linear frequency table
  Put16(v, uint16_t(m.speed));
  Put16(v, uint16_t(m.bpm));
  // The order table always takes 256 bytes, zero-filled past the song's length.
  for (size_t i = 0; i < 256; ++i) Put8(v, i < m.order.size() ? m.order[i] : 0);

  for (const XmPattern& p : m.patterns) {
    std::vector<uint8_t> packed = PackPattern(p, m.channels);
    // Each pattern's header gives its length (9), packing type 0, its row count and its packed
    // size.
    Put32(v, 9);
    Put8(v, 0);
    Put16(v, uint16_t(p.rows));
    Put16(v, uint16_t(packed.size()));
    v.insert(v.end(), packed.begin(), packed.end());
  }

  for (const XmInstrument& ins : m.instruments) {
    const XmSample& s = ins.sample;
    Put32(v, 263);
    PutText(v, ins.name, 22);
    Put8(v, 0);
    // One sample per instrument.
    Put16(v, 1);
    Put32(v, 40);
    for (int i = 0; i < 96; ++i) Put8(v, 0);  // every note plays sample 0
    PutEnvelope(v, ins.volume);
    PutEnvelope(v, ins.panning);
    Put8(v, uint8_t(ins.volume.points.size()));
    Put8(v, uint8_t(ins.panning.points.size()));
    Put8(v, uint8_t(ins.volume.sustain < 0 ? 0 : ins.volume.sustain));
    Put8(v, uint8_t(ins.volume.loopStart < 0 ? 0 : ins.volume.loopStart));
    Put8(v, uint8_t(ins.volume.loopEnd < 0 ? 0 : ins.volume.loopEnd));
    Put8(v, uint8_t(ins.panning.sustain < 0 ? 0 : ins.panning.sustain));
    Put8(v, uint8_t(ins.panning.loopStart < 0 ? 0 : ins.panning.loopStart));
    Put8(v, uint8_t(ins.panning.loopEnd < 0 ? 0 : ins.panning.loopEnd));
    Put8(v, EnvType(ins.volume));
    Put8(v, EnvType(ins.panning));
    Put8(v, ins.vibType);
    Put8(v, ins.vibSweep);
    Put8(v, ins.vibDepth);
    Put8(v, ins.vibRate);
    Put16(v, ins.fadeout);
    for (int i = 0; i < 22; ++i) Put8(v, 0);

    // Sample data is 16-bit, so lengths and loop points count in samples here and are doubled to
    // bytes, and 0x10 in the type byte marks the 16-bit format.
    Put32(v, uint32_t(s.data.size() * 2));
    Put32(v, s.loopType ? s.loopStart * 2 : 0);
    Put32(v, s.loopType ? s.loopLength * 2 : 0);
    Put8(v, s.volume);
    Put8(v, uint8_t(s.finetune));
    Put8(v, uint8_t((s.loopType & 3) | 0x10));
    Put8(v, s.panning);
    Put8(v, uint8_t(s.relativeNote));
    Put8(v, 0);
    PutText(v, s.name, 22);
    int16_t prev = 0;
    // Stores each sample as its difference from the one before, wrapping in 16 bits.
    for (int16_t x : s.data) {  // delta coding
      Put16(v, uint16_t(int16_t(x - prev)));
      prev = x;
    }
  }
  return v;
}
