// capture_watchdog.h -- a stop that is always honoured. A signal asks the
// run to end at the program's next wait, where everything is finished
// cleanly; a program that never waits again (a loop with no frame and no
// delay) would never see it. After a grace period the watchdog finishes the
// outputs itself and ends the process.
#pragma once
#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

class StopWatchdog {
 public:
  // `finish` runs on the watchdog's thread with `lock` held and returns the
  // exit code; the process then ends with it.
  StopWatchdog(const volatile std::sig_atomic_t* stop, double graceSeconds, std::mutex& lock,
               std::function<int()> finish);
  // The run returned on its own: nothing more to watch. Joins the thread.
  void RunEnded();
  ~StopWatchdog() { RunEnded(); }

 private:
  void Watch();
  const volatile std::sig_atomic_t* stop_;
  double grace_;
  std::mutex& lock_;
  std::function<int()> finish_;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};
