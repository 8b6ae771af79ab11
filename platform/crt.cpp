// crt.cpp -- the C run-time services with DOS behaviour: the 15-bit random
// generator, exit from anywhere on the program's thread, delays, the idle
// pass of busy waits and the calendar clock.
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/kbd.h"
#include "platform/machine.h"

namespace {
// The classic linear congruential generator of the DOS compilers' run-time:
// the high bits of the state give 0 ... 32767.
std::atomic<uint32_t> g_seed{1};
}  // namespace

void dos_srand(unsigned seed) { g_seed.store(seed); }

int dos_rand() {
  uint32_t s = g_seed.load() * 1103515245u + 12345u;
  g_seed.store(s);
  return int((s >> 16) & 0x7FFF);
}

void dos_exit(int code) { throw DosExit{code}; }

void dos_delay(unsigned ms) {
  Kbd_GuestWait wait;
  Clock_Advance(ms / 1000.0);
}

void dos_idle() {
  Kbd_GuestWait wait;
  if (Clock_IsVirtual()) {
    Clock_Advance(0.001);
  } else {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

void dos_localtime(struct tm* out) {
  const MachineConfig& cfg = Machine_Config();
  if (cfg.haveCalendar) {
    *out = cfg.calendar;
    return;
  }
  time_t now = time(nullptr);
  localtime_r(&now, out);
}

void Crt_Init() { g_seed = 1; }
