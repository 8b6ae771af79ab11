// xm_writer.h -- writes Extended Module (XM) files: patterns packed as the
// format allows, instruments with one sample each, volume and panning
// envelopes, automatic vibrato, 8- or 16-bit delta-coded samples.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct XmEnvelope {
  std::vector<std::pair<uint16_t, uint16_t>> points;  // (tick, value 0-64), at most 12
  int sustain = -1, loopStart = -1, loopEnd = -1;     // point indices, -1 = none
};

struct XmSample {
  std::string name;
  std::vector<int16_t> data;  // 16-bit samples
  int loopType = 0;           // 0 none, 1 forward, 2 ping-pong
  uint32_t loopStart = 0, loopLength = 0;  // in samples
  uint8_t volume = 64;
  int8_t finetune = 0;
  uint8_t panning = 128;
  int8_t relativeNote = 0;
};

struct XmInstrument {
  std::string name;
  XmSample sample;
  XmEnvelope volume, panning;
  uint8_t vibType = 0, vibSweep = 0, vibDepth = 0, vibRate = 0;
  uint16_t fadeout = 0;
};

struct XmCell {
  uint8_t note = 0;  // 1 = C-0 ... 96 = B-7, 97 = key off, 0 = none
  uint8_t instrument = 0;
  uint8_t volume = 0;  // volume column (0x10-0x50 set volume, 0x60.. slides, ...)
  uint8_t effect = 0, param = 0;
};

struct XmPattern {
  int rows = 64;
  std::vector<XmCell> cells;  // rows x channels, row by row
};

struct XmModule {
  std::string name;
  int channels = 8;
  int speed = 6, bpm = 125;
  int restart = 0;
  std::vector<uint8_t> order;
  std::vector<XmPattern> patterns;
  std::vector<XmInstrument> instruments;
};

std::vector<uint8_t> Xm_Write(const XmModule& m);

// Note number of a name such as "C-4", "F#3", "Bb2" (C-4 = 49).
uint8_t Xm_Note(const char* name);
