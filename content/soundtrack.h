// soundtrack.h -- "Ember.XM", the demo's soundtrack, composed in code.
#pragma once
#include "content/xm_writer.h"
#include "show/Timeline.h"

// 120 beats per minute (speed 6 at 120 BPM: a row is 1/8 s, a bar of 16 rows
// is 2 s), as long as the show, then it loops to the start. The sections
// follow the show's timeline (show/Timeline.h): the intro with its credit
// changes and the fade into the logo, the logo's quiet room, the city with a
// new camera move every four bars, the fountain's quieter night with the bed
// ducking under each strike's thunder, the held flash and the growing vortex,
// and the greets with a name every two bars. Ember_Cues lists the moments the
// music marks; orbit-song-levels and the soundtrack test measure them.
XmModule Compose_Ember();

constexpr int Ember_RowsPerSecond = 8;
constexpr int Ember_Rows = Show::ShowEnd * Ember_RowsPerSecond / Show::TicksPerSecond;
constexpr int Ember_KickInstrument = 1;
constexpr int Ember_ThunderInstrument = 9;
constexpr int Ember_CrashInstrument = 11;

// The row a song tick falls on.
constexpr int Ember_Row(int32_t songTick) { return songTick * Ember_RowsPerSecond / Show::TicksPerSecond; }

// The picture's moments the music marks, in seconds of the song, all read
// from the timeline. The strikes are the hits that must land hardest.
struct EmberCue {
  const char* name;
  double time;
  bool thunder;
};
namespace ember_detail {
constexpr double City(int32_t t) { return Show::Seconds(Show::SongTick(Show::CityStart, t)); }
constexpr double Fnt(int32_t t) { return Show::Seconds(Show::SongTick(Show::FountainStart, t)); }
constexpr double Greet(int32_t t) { return Show::Seconds(Show::SongTick(Show::GreetsStart, t)); }
}  // namespace ember_detail
inline constexpr EmberCue Ember_Cues[] = {
    {"credit GFX", Show::Seconds(Show::CreditGfx), false},
    {"credit SFX", Show::Seconds(Show::CreditSfx), false},
    {"fade to logo", Show::Seconds(Show::FadeFrom), false},
    {"logo", Show::Seconds(Show::IntroEnd), false},
    {"city", ember_detail::City(0), false},
    {"city move 2", ember_detail::City(1 * Show::CityMovePeriod), false},
    {"city move 3", ember_detail::City(2 * Show::CityMovePeriod), false},
    {"city move 4", ember_detail::City(3 * Show::CityMovePeriod), false},
    {"city move 5", ember_detail::City(4 * Show::CityMovePeriod), false},
    {"fountain", ember_detail::Fnt(0), false},
    {"strike 1", ember_detail::Fnt(Show::StrikeAt[0]), true},
    {"strike 2", ember_detail::Fnt(Show::StrikeAt[1]), true},
    {"strike 3", ember_detail::Fnt(Show::StrikeAt[2]), true},
    {"strike 4", ember_detail::Fnt(Show::StrikeAt[3]), true},
    {"strike 5", ember_detail::Fnt(Show::StrikeAt[4]), true},
    {"strike 6", ember_detail::Fnt(Show::StrikeAt[5]), true},
    {"held flash", ember_detail::Fnt(Show::HeldLightFrom), false},
    {"vortex", ember_detail::Fnt(Show::VortexFrom), false},
    {"vortex full", ember_detail::Fnt(Show::VortexFull), false},
    {"greets", ember_detail::Greet(0), false},
    {"name 1", ember_detail::Greet(1 * Show::GreetEvery), false},
    {"name 2", ember_detail::Greet(2 * Show::GreetEvery), false},
    {"name 3", ember_detail::Greet(3 * Show::GreetEvery), false},
    {"name 4", ember_detail::Greet(4 * Show::GreetEvery), false},
    {"name 5", ember_detail::Greet(5 * Show::GreetEvery), false},
    {"the end", ember_detail::Greet(6 * Show::GreetEvery), false},
};
static_assert(Show::Strikes == 6 && Show::Greetings == 6, "one cue per strike and per greeting");

// Stretches of the show, for their loudness.
struct EmberSection {
  const char* name;
  double from, to;
};
inline constexpr EmberSection Ember_Sections[] = {
    {"opening", 0, 1.5},
    {"intro CODE", 1.5, Show::Seconds(Show::CreditGfx)},
    {"intro GFX", Show::Seconds(Show::CreditGfx), Show::Seconds(Show::CreditSfx)},
    {"intro SFX", Show::Seconds(Show::CreditSfx), Show::Seconds(Show::FadeFrom)},
    {"fade", Show::Seconds(Show::FadeFrom), Show::Seconds(Show::IntroEnd)},
    {"logo", Show::Seconds(Show::IntroEnd), Show::Seconds(Show::IntroEnd) + 1},
    {"logo hold", Show::Seconds(Show::IntroEnd) + 1, ember_detail::City(0) - 1},
    {"into the city", ember_detail::City(0) - 1, ember_detail::City(0)},
    {"city", ember_detail::City(0), ember_detail::Fnt(0)},
    {"fountain night", ember_detail::Fnt(0), ember_detail::Fnt(Show::HeldLightFrom)},
    {"held flash", ember_detail::Fnt(Show::HeldLightFrom), ember_detail::Fnt(Show::HeldLightUntil)},
    {"vortex", ember_detail::Fnt(Show::HeldLightUntil), ember_detail::Greet(0)},
    {"greets", ember_detail::Greet(0), Show::Seconds(Show::ShowEnd)},
};
