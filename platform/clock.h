// clock.h -- machine time. On the real machine it is the host's steady clock
// and each timed device runs its own thread; on the headless machine it is
// virtual: it moves only when the program waits (a delay, a busy wait's idle
// pass, a presented frame) and the timed devices fire in time order on the
// program's own thread, so a run is the same every time.
#pragma once
#include <cstdint>

double Clock_Now();  // seconds since the machine started
bool Clock_IsVirtual();
void Clock_Reset(bool isVirtual);

// A device with timed events on the headless machine. next() gives the time of
// its next event (a huge value when none); fire() handles the event due at t.
struct TimedDevice {
  const char* name;
  double (*next)();
  void (*fire)(double t);
};
void Clock_AddDevice(const TimedDevice* dev);
void Clock_RemoveDevice(const TimedDevice* dev);

// Virtual time only: move to now + dt, firing every event due on the way.
void Clock_Advance(double dt);

// A host whose virtual time follows a clock of its own (the browser's page:
// its audio or its time): before each advance the machine lets the host wait
// until that clock reaches the target (yielding to the page meanwhile).
// nullptr, the headless default, moves at once.
void Clock_SetHostWait(void (*wait)(double target));

// Real time only: sleep until the given machine time.
void Clock_SleepUntil(double t);
