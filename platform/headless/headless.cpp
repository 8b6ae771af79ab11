// headless.cpp -- the headless host: the program runs on the calling thread;
// every wait it makes (a frame, a delay, an idle pass) moves virtual time,
// and the script's keys and pictures happen at their virtual times.
#include "platform/headless/headless.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/kbd.h"
#include "platform/sound_host.h"

namespace {
constexpr double kNever = std::numeric_limits<double>::infinity();

struct KeyEvent {
  double at;
  uint8_t code;
  bool ext, down;
};
struct EndOfRun {};
struct Stopped {};

HeadlessRun* g_run = nullptr;
std::vector<KeyEvent> g_events;
size_t g_nextEvent = 0;
size_t g_nextShot = 0;
std::vector<HeadlessShot> g_shots;
double g_frame = 0.02;

double NextKey() { return g_nextEvent < g_events.size() ? g_events[g_nextEvent].at : kNever; }
void FireKey(double) {
  const KeyEvent& e = g_events[g_nextEvent++];
  Kbd_Key(e.code, e.ext, e.down);
}
const TimedDevice g_keys{"script keys", NextKey, FireKey};

double NextShot() { return g_nextShot < g_shots.size() ? g_shots[g_nextShot].at : kNever; }
void FireShot(double) {
  const HeadlessShot& s = g_shots[g_nextShot++];
  if (g_run->onShot) {
    DisplayPicture pic;
    Display_Capture();  // the program is waiting: video memory holds a whole frame
    Display_Render(pic);
    g_run->onShot(s, pic);
  }
}
const TimedDevice g_shotDev{"shots", NextShot, FireShot};

double NextEnd() { return g_run->until >= 0 ? g_run->until + 5.0 : kNever; }
void FireEnd(double) { throw EndOfRun{}; }
const TimedDevice g_endDev{"end", NextEnd, FireEnd};

// The held Escape's repeated make codes.
double g_repeatAt = kNever;
double NextRepeat() { return g_repeatAt; }
void FireRepeat(double) {
  Kbd_Key(0x01, false, true);
  g_repeatAt += Headless_RepeatPeriod;
}
const TimedDevice g_repeatDev{"held escape", NextRepeat, FireRepeat};

// Video slots: the display in the middle of each slot. Sampling there, not
// at the slot's edge, keeps a frame presented exactly on the edge from
// landing on either side by rounding.
long g_nextSlot = 0, g_slotCount = 0;
double NextSlot() {
  return g_nextSlot < g_slotCount ? g_run->videoFrom + (double(g_nextSlot) + 0.5) / g_run->fps : kNever;
}
DisplayPicture g_slotPicture;  // kept: a new one each frame would be a fresh mapping to fault in
void FireSlot(double) {
  Display_Capture();
  Display_Render(g_slotPicture);
  g_run->onSlot(g_nextSlot++, g_slotPicture);
}
const TimedDevice g_slotDev{"video", NextSlot, FireSlot};

double NextStop() { return g_run->stop && *g_run->stop ? Clock_Now() : kNever; }
void FireStop(double) { throw Stopped{}; }
const TimedDevice g_stopDev{"stop", NextStop, FireStop};

void Pace() {
  double now = Clock_Now();
  if (g_run->onFrame && now >= g_run->framesFrom && now <= g_run->framesTo) {
    DisplayPicture pic;
    Display_Capture();
    Display_Render(pic);
    g_run->onFrame(long(now / g_frame + 0.5), pic);
  }
  Clock_Advance(g_frame);
}
}  // namespace

int Headless_Run(int (*guest)(), HeadlessRun& run) {
  run.machine.headless = true;
  Machine_Init(run.machine);
  Sound_UseOfflineOutput();
  g_run = &run;
  g_frame = run.fps > 0 ? 1.0 / run.fps : 0.02;
  Display_SetPacer(Pace);

  g_events.clear();
  for (const HeadlessKey& k : run.keys) {
    g_events.push_back({k.at, k.code, k.extended, true});
    g_events.push_back({k.at + k.hold, k.code, k.extended, false});
  }
  if (run.until >= 0) g_events.push_back({run.until, 0x01, false, true});
  g_repeatAt = run.until >= 0 ? run.until + Headless_RepeatDelay : kNever;
  g_nextSlot = 0;
  g_slotCount = 0;
  if (run.onSlot && run.videoFrom >= 0 && run.fps > 0) {
    g_slotCount = run.videoTo < 0 ? std::numeric_limits<long>::max()
                                  : long(std::ceil((run.videoTo - run.videoFrom) * run.fps - 1e-9));
  }
  std::stable_sort(g_events.begin(), g_events.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.at < b.at; });
  g_nextEvent = 0;
  g_shots = run.shots;
  std::stable_sort(g_shots.begin(), g_shots.end(),
                   [](const HeadlessShot& a, const HeadlessShot& b) { return a.at < b.at; });
  g_nextShot = 0;
  Clock_AddDevice(&g_keys);
  Clock_AddDevice(&g_shotDev);
  Clock_AddDevice(&g_endDev);
  Clock_AddDevice(&g_repeatDev);
  Clock_AddDevice(&g_slotDev);
  Clock_AddDevice(&g_stopDev);

  Console_Install();
  int code;
  try {
    code = Machine_RunGuest(guest);
  } catch (const EndOfRun&) {
    run.endedByHost = true;
    code = 124;
  } catch (const Stopped&) {
    run.stopped = true;
    code = 130;
  }
  Sound_HostShutdown();
  if (stdout) fflush(stdout);
  Console_Uninstall();
  run.endTime = Clock_Now();
  // Shots after the end show the last picture.
  while (g_nextShot < g_shots.size()) FireShot(g_shots[g_nextShot].at);
  Clock_RemoveDevice(&g_keys);
  Clock_RemoveDevice(&g_shotDev);
  Clock_RemoveDevice(&g_endDev);
  Clock_RemoveDevice(&g_repeatDev);
  Clock_RemoveDevice(&g_slotDev);
  Clock_RemoveDevice(&g_stopDev);
  Display_SetPacer(nullptr);
  g_run = nullptr;
  return code;
}
