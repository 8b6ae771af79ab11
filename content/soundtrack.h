// soundtrack.h -- "Ember.XM", the demo's soundtrack, composed in code.
#pragma once
#include "content/xm_writer.h"

// 120 beats per minute (speed 6 at 120 BPM: a row is 1/8 s, a bar of 16 rows
// is 2 s), 165 s long, then it loops to the start. The sections follow the
// demo's timeline: intro 0-35 s (credits change at 11 and 23 s, the picture
// fades into the logo at 32-35), logo to 45 (the quiet room), city to 85
// (its camera changes its move every 8 s), fountain to 135 (a quieter night;
// lightning at 90, 100, 107, 112, 117 and 120 s with the bed ducking under
// the thunder, a held flash 121-124, the vortex growing 129-132), greets to
// 165 (a name every 4 s from 139). Ember_Cues lists the moments the music
// marks; orbit-song-levels and the soundtrack test measure them.
XmModule Compose_Ember();

constexpr int Ember_RowsPerSecond = 8;
constexpr int Ember_Rows = 165 * Ember_RowsPerSecond;
constexpr int Ember_KickInstrument = 1;
constexpr int Ember_ThunderInstrument = 9;
constexpr int Ember_CrashInstrument = 11;

// The picture's moments the music marks, in seconds of the song: the credit
// changes, the fade, the parts, the city's camera moves (every 8 s), the
// lightning, the held flash, the vortex and the greets' names (every 4 s).
// The strikes are the hits that must land hardest.
struct EmberCue {
  const char* name;
  double time;
  bool thunder;
};
inline constexpr EmberCue Ember_Cues[] = {
    {"credit GFX", 11, false},  {"credit SFX", 23, false}, {"fade to logo", 32, false}, {"logo", 35, false},
    {"city", 45, false},        {"city move 2", 53, false}, {"city move 3", 61, false}, {"city move 4", 69, false},
    {"city move 5", 77, false}, {"fountain", 85, false},    {"strike 1", 90, true},     {"strike 2", 100, true},
    {"strike 3", 107, true},    {"strike 4", 112, true},    {"strike 5", 117, true},    {"strike 6", 120, true},
    {"held flash", 121, false}, {"vortex", 129, false},     {"vortex full", 132, false}, {"greets", 135, false},
    {"name 1", 139, false},     {"name 2", 143, false},     {"name 3", 147, false},     {"name 4", 151, false},
    {"name 5", 155, false},     {"the end", 159, false},
};

// Stretches of the show, for their loudness.
struct EmberSection {
  const char* name;
  double from, to;
};
inline constexpr EmberSection Ember_Sections[] = {
    {"opening", 0, 1.5},  {"intro CODE", 1.5, 11}, {"intro GFX", 11, 23},    {"intro SFX", 23, 32},
    {"fade", 32, 35},     {"logo", 35, 36},        {"logo hold", 36, 44},    {"into the city", 44, 45},        {"city", 45, 85},         {"fountain night", 85, 121},
    {"held flash", 121, 124}, {"vortex", 124, 135}, {"greets", 135, 165},
};
