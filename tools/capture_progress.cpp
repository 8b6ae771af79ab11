// capture_progress.cpp -- the progress line.
#include "tools/capture_progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {
using Clock = std::chrono::steady_clock;
struct Progress {
  bool enabled = false;
  bool tty = false;
  double total = Capture_ShowLength;  // virtual seconds the run is expected to take
  Clock::time_point start = Clock::now();
  double lastShown = -1;  // wall seconds
  bool shown = false;
  bool lineOpen = false;  // the terminal's cursor is still at the end of the bar
  // Speeds are measured from the first picture written: the stretch before
  // --from runs much faster than encoding.
  double firstWall = -1, firstNow = 0;
  long firstFrames = 0;
} g_p;

std::string DurationText(double seconds) {
  long s = long(seconds + 0.5);
  char buf[32];
  if (s >= 3600) {
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  }
  return buf;
}
}  // namespace

void Progress_Start(bool enabled, bool tty, double total) {
  g_p = Progress{};
  g_p.enabled = enabled;
  g_p.tty = tty;
  if (total >= 0) g_p.total = total;
}

void Progress_Break() {
  if (g_p.lineOpen) std::fputc('\n', stderr);
  g_p.lineOpen = false;
}

void Progress_Silence() { g_p.shown = false; }

void Progress_Update(double now, long frames, bool last) {
  Progress& p = g_p;
  if (!p.enabled) return;
  double wall = std::chrono::duration<double>(Clock::now() - p.start).count();
  if (frames > 0 && p.firstWall < 0) {
    p.firstWall = wall;
    p.firstNow = now;
    p.firstFrames = frames;
  }
  if (wall < 3.0 && !p.shown) return;
  if (!last && p.lastShown >= 0 && wall - p.lastShown < (p.tty ? 0.25 : 5.0)) return;
  if (last && !p.shown) return;
  p.lastShown = wall;
  p.shown = true;
  double total = std::max(p.total, now);
  double done = total > 0 ? now / total : 1;
  char bar[25];
  int filled = int(done * 24 + 1e-9);
  for (int i = 0; i < 24; ++i) bar[i] = i < filled ? '#' : '.';
  bar[24] = 0;
  double span = p.firstWall >= 0 ? wall - p.firstWall : 0;
  double rate = span > 0.5 ? (now - p.firstNow) / span : wall > 0 ? now / wall : 0;  // virtual s per wall s
  double fps = span > 0.5 ? (frames - p.firstFrames) / span : 0;
  std::string left = last ? "done in " + DurationText(wall)
                          : rate > 0 ? DurationText((total - now) / rate) + " left" : "";
  std::fprintf(stderr, "%sorbit-capture: [%s] %6.1f / %.1f s  %6ld frames  %5.1f fps  %s%s", p.tty ? "\r" : "",
               bar, now, total, frames, fps, left.c_str(), p.tty && !last ? "   " : "\n");
  std::fflush(stderr);
  p.lineOpen = p.tty && !last;
}
