// capture_watchdog.cpp -- the stop's deadline.
#include "tools/capture_watchdog.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

StopWatchdog::StopWatchdog(const volatile std::sig_atomic_t* stop, double graceSeconds, std::mutex& lock,
                           std::function<int()> finish)
    : stop_(stop), grace_(graceSeconds), lock_(lock), finish_(std::move(finish)) {
  thread_ = std::thread([this] { Watch(); });
}

void StopWatchdog::RunEnded() {
  {
    std::lock_guard<std::mutex> lk(lock_);
    ended_ = true;
  }
  if (thread_.joinable()) thread_.join();
}

void StopWatchdog::Watch() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point since{};
  while (!ended_.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!*stop_) continue;
    if (since == Clock::time_point{}) since = Clock::now();
    if (std::chrono::duration<double>(Clock::now() - since).count() < grace_) continue;
    // Under the lock no picture is half written; the run's thread may be
    // anywhere in the program, which is never resumed.
    std::lock_guard<std::mutex> lk(lock_);
    if (ended_.load()) return;
    int code = finish_();
    std::fflush(nullptr);
    _exit(code);
  }
}
