// clock.cpp -- machine time, real or virtual, and the headless event order.
#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {
using steady = std::chrono::steady_clock;
// Real time is measured from this point, and Clock_Reset moves it to the reset, so real Clock_Now
// starts again from zero.
steady::time_point g_start = steady::now();
bool g_virtual = false;
double g_now = 0.0;  // virtual time
// Registration order matters: Clock_Advance gives tied events to the device added first, and
// Clock_AddDevice ignores a device already listed.
std::vector<const TimedDevice*> g_devices;
// Recursive because a device's fire() may wait again, re-entering Clock_Advance on the same thread
// while the lock is held.
std::recursive_mutex g_lock;
void (*g_hostWait)(double) = nullptr;
}  // namespace

double Clock_Now() {
  if (g_virtual) return g_now;
  return std::chrono::duration<double>(steady::now() - g_start).count();
}

bool Clock_IsVirtual() { return g_virtual; }

void Clock_Reset(bool isVirtual) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  g_virtual = isVirtual;
  g_now = 0.0;
  g_start = steady::now();
  g_devices.clear();
  g_hostWait = nullptr;
}

void Clock_SetHostWait(void (*wait)(double target)) { g_hostWait = wait; }

void Clock_AddDevice(const TimedDevice* dev) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  if (std::find(g_devices.begin(), g_devices.end(), dev) == g_devices.end()) g_devices.push_back(dev);
}

void Clock_RemoveDevice(const TimedDevice* dev) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  g_devices.erase(std::remove(g_devices.begin(), g_devices.end(), dev), g_devices.end());
}

void Clock_Advance(double dt) {
  if (!g_virtual) {
    // Real time has no event loop here: the devices run on their own threads, so advancing is just
    // sleeping.
    Clock_SleepUntil(Clock_Now() + dt);
    return;
  }
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  // A negative dt counts as zero, so virtual time never goes back.
  double target = g_now + (dt > 0 ? dt : 0);
  if (g_hostWait) g_hostWait(target);
  for (;;) {
    // The earliest due event; ties go to the device registered first.
    const TimedDevice* due = nullptr;
    double when = target;
    for (const TimedDevice* d : g_devices) {
      double t = d->next();
      // Only an event at or before the target qualifies, and a later device replaces the choice
      // only when strictly earlier. With A and B both due at 1.0 and a target of 2.0, A is chosen
      // and fires first.
      if (t <= when && (due == nullptr || t < when)) {
        due = d;
        when = t;
      }
    }
    if (!due) break;
    // An overdue event fires at its own time but does not move time backwards.
    if (when > g_now) g_now = when;
    due->fire(when);
    // A nested wait inside the event may have moved time past the target.
    if (g_now > target) target = g_now;
  }
  // With no events left, time lands exactly on the target.
  g_now = target;
}

void Clock_SleepUntil(double t) {
  double now = Clock_Now();
  if (t <= now) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(t - now));
}
