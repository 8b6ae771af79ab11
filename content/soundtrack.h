// soundtrack.h -- "Ember.XM", the demo's soundtrack, composed in code.
#pragma once
#include "content/xm_writer.h"

// 120 beats per minute (speed 6 at 120 BPM: a row is 1/8 s, a bar of 16 rows
// is 2 s), 165 s long, then it loops to the start. The sections follow the
// demo's timeline: intro 0-35 s (the picture fades into the logo at 32-35),
// logo to 45, city to 85, fountain to 135 (lightning at 90, 100, 107, 112,
// 117 and 120 s, a held flash 121-124, the vortex growing 129-132), greets to
// 165.
XmModule Compose_Ember();

constexpr int Ember_RowsPerSecond = 8;
constexpr int Ember_Rows = 165 * Ember_RowsPerSecond;
constexpr int Ember_ThunderInstrument = 9;
