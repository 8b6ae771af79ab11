// Timeline.h -- the show's moments in one table. The parts are timed by it,
// the scene writers key their cameras, pylons and names to it, and the
// soundtrack puts its hits on it; nothing else writes a show time as a number.
//
// Times are ticks of the 100 Hz counter. The song runs at 120 beats per
// minute, so a bar is 200 ticks. Intro and logo times count from the start of
// the song; every later part counts from its own start, because the program
// sets the counter to 1 before each part (a part always starts at its first
// frame however long loading took). SongTick() places a part tick on the song.
#pragma once
#include <cstdint>

namespace Show {

constexpr int32_t TicksPerSecond = 100;
constexpr int32_t TicksPerBar = 200;

// ---- the intro and the logo (song ticks)
constexpr int32_t CreditGfx = 1100;   // the second credit image takes over
constexpr int32_t CreditSfx = 2300;   // the third
constexpr int32_t FadeFrom = 3200;    // the picture starts fading into the logo
constexpr int32_t IntroEnd = 3500;    // the logo stands alone
constexpr int32_t FadeLength = IntroEnd - FadeFrom;
constexpr int32_t CityStart = 4500;   // the logo holds until here

// ---- the city (part ticks)
constexpr int32_t CityLength = 4000;
constexpr int32_t CityFramesPer100Ticks = 25;  // the scene's frame rate
constexpr int32_t CityMovePeriod = 4 * TicksPerBar;  // the camera changes its move
constexpr int32_t CityFrames = CityLength * CityFramesPer100Ticks / 100;

// ---- the fountain (part ticks)
constexpr int32_t FountainStart = CityStart + CityLength;
constexpr int32_t FountainLength = 5000;
constexpr int32_t FountainFramesPer100Ticks = 10;  // the scene's frame rate
constexpr int32_t FountainFrames = FountainLength * FountainFramesPer100Ticks / 100;
constexpr int Strikes = 6;  // one per pylon, in pylon order
constexpr int32_t StrikeAt[Strikes] = {500, 1500, 2200, 2700, 3200, 3500};
constexpr int32_t HeldLightFrom = 3600;   // a flash every frame, no bolt
constexpr int32_t HeldLightUntil = 3900;
constexpr int32_t VortexFrom = 4400;      // the vortex appears and grows
constexpr int32_t VortexFull = 4700;      // to its full size

// ---- the greets (part ticks)
constexpr int32_t GreetsStart = FountainStart + FountainLength;
constexpr int32_t GreetsLength = 3000;
constexpr int32_t GreetsFramesPer100Ticks = 30;
constexpr int32_t GreetsFrames = GreetsLength * GreetsFramesPer100Ticks / 100;
constexpr int32_t GreetEvery = 2 * TicksPerBar;  // a name every two bars, the first one this far in
constexpr int Greetings = 6;                      // five names, then "THE END"

constexpr int32_t ShowEnd = GreetsStart + GreetsLength;

// A part tick on the song.
constexpr int32_t SongTick(int32_t partStart, int32_t partTick) { return partStart + partTick; }
constexpr double Seconds(int32_t songTick) { return double(songTick) / TicksPerSecond; }

static_assert(CreditGfx < CreditSfx && CreditSfx < FadeFrom && FadeFrom < IntroEnd && IntroEnd <= CityStart);
static_assert(StrikeAt[Strikes - 1] < HeldLightFrom && HeldLightUntil < VortexFrom && VortexFull < FountainLength);
static_assert(Greetings * GreetEvery < GreetsLength);

}  // namespace Show
