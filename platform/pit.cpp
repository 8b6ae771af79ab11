// pit.cpp -- the interval timer, counter 0 (ports 40h and 43h). Its output is
// IRQ0 at 1193180 / divisor Hz, timed by the machine clock: a thread of its own
// on the real machine, an event source on the headless one.
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>
#include <algorithm>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/pit.h"

namespace {
constexpr double kInputHz = 1193180.0;

std::mutex g_lock;
uint32_t g_reload = 65536;  // counter 0 divisor (0 programs 65536)
uint8_t g_mode = 3;         // BIOS default: square wave
int g_access = 3;           // 1 low, 2 high, 3 low then high
bool g_waitHigh = false;    // low byte written, high byte pending
uint16_t g_pendingLow = 0;
double g_loadTime = 0.0;    // when the divisor took effect
uint64_t g_ticksDone = 0;   // IRQ0 raised since g_loadTime
bool g_latched = false;
uint16_t g_latch = 0;
bool g_readHigh = false;

double Period() { return g_reload / kInputHz; }

double NextTick() {
  std::lock_guard<std::mutex> lk(g_lock);
  return g_loadTime + double(g_ticksDone + 1) * Period();
}

void FireTick(double) {
  {
    std::lock_guard<std::mutex> lk(g_lock);
    ++g_ticksDone;
  }
  Irq_Raise(0);
}

const TimedDevice g_device{"pit", NextTick, FireTick};

uint16_t CurrentCount() {
  double clocks = (Clock_Now() - g_loadTime) * kInputHz;
  uint64_t c = uint64_t(clocks > 0 ? clocks : 0);
  if (g_mode == 3) {
    // Square wave: the count steps by 2 per input clock, twice per period.
    uint32_t half = g_reload / 2 ? g_reload / 2 : 1;
    return uint16_t(g_reload - 2 * (c % half));
  }
  return uint16_t(g_reload - (c % g_reload));
}

void Load(uint32_t divisor) {
  g_reload = divisor ? divisor : 65536;
  g_loadTime = Clock_Now();
  g_ticksDone = 0;
}

void Write43(uint16_t, uint8_t v) {
  std::lock_guard<std::mutex> lk(g_lock);
  if ((v >> 6) != 0) return;  // only counter 0 is wired
  int access = (v >> 4) & 3;
  if (access == 0) {  // latch command
    g_latch = CurrentCount();
    g_latched = true;
    g_readHigh = false;
    return;
  }
  g_access = access;
  g_mode = (v >> 1) & 7;
  if (g_mode > 5) g_mode -= 4;
  g_waitHigh = false;
}

void Write40(uint16_t, uint8_t v) {
  Pit_LogWrite(v);
  std::lock_guard<std::mutex> lk(g_lock);
  switch (g_access) {
    case 1: Load(v); break;
    case 2: Load(uint32_t(v) << 8); break;
    default:
      if (!g_waitHigh) {
        g_pendingLow = v;
        g_waitHigh = true;
      } else {
        g_waitHigh = false;
        Load(g_pendingLow | (uint32_t(v) << 8));
      }
  }
}

uint8_t Read40(uint16_t) {
  std::lock_guard<std::mutex> lk(g_lock);
  uint16_t value = g_latched ? g_latch : CurrentCount();
  if (!g_readHigh) {
    g_readHigh = true;
    return uint8_t(value);
  }
  g_readHigh = false;
  g_latched = false;
  return uint8_t(value >> 8);
}

uint8_t Read43(uint16_t) { return 0xFF; }

std::atomic<bool> g_threadRun{false};
std::thread g_thread;

// Recent bytes written to port 40h, for tests that check what was programmed.
std::mutex g_logLock;
std::vector<uint8_t> g_log;
}  // namespace

void Pit_LogWrite(uint8_t v) {
  std::lock_guard<std::mutex> lk(g_logLock);
  g_log.push_back(v);
  if (g_log.size() > 64) g_log.erase(g_log.begin());
}

std::vector<uint8_t> Pit_TakeWrites() {
  std::lock_guard<std::mutex> lk(g_logLock);
  std::vector<uint8_t> out;
  out.swap(g_log);
  return out;
}

double Pit_RateHz() {
  std::lock_guard<std::mutex> lk(g_lock);
  return kInputHz / g_reload;
}

void Pit_Init() {
  Pit_StopThread();
  {
    std::lock_guard<std::mutex> lk(g_lock);
    g_mode = 3;
    g_access = 3;
    g_waitHigh = false;
    g_latched = false;
    g_readHigh = false;
    Load(65536);
  }
  Pit_TakeWrites();
  Port_Register(0x40, Read40, Write40);
  Port_Register(0x43, Read43, Write43);
  if (Clock_IsVirtual()) Clock_AddDevice(&g_device);
}

void Pit_StartThread() {
  if (Clock_IsVirtual() || g_threadRun.exchange(true)) return;
  g_thread = std::thread([] {
    while (g_threadRun.load()) {
      double t = NextTick();
      double now = Clock_Now();
      if (t > now) {
        // Sleep in short steps so a reprogrammed rate takes effect soon.
        Clock_SleepUntil(std::min(t, now + 0.005));
        continue;
      }
      // More than a second behind (a stalled host): drop the backlog.
      if (now - t > 1.0) {
        std::lock_guard<std::mutex> lk(g_lock);
        g_ticksDone = uint64_t((now - g_loadTime) / Period());
      }
      FireTick(t);
    }
  });
}

void Pit_StopThread() {
  if (!g_threadRun.exchange(false)) return;
  if (g_thread.joinable()) g_thread.join();
}
