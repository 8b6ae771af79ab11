// capture.cpp -- orbit-capture: runs the whole program on the headless
// machine with virtual time, prints what the program prints, and writes PNG
// pictures of the display at chosen moments, or one video file with the
// sound. The same arguments give the same pictures, byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "demo/demo.h"
#include "tools/capture_options.h"
#include "tools/capture_outputs.h"
#include "tools/capture_progress.h"
#include "tools/capture_watchdog.h"
#include "tools/cli.h"
#include "tools/file_out.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;  // the signal that asked the run to end (-1: a write failed)
void OnStopSignal(int sig) { g_stop = sig; }

// How long a stopped run may take to reach its next wait, where it ends
// cleanly, before the outputs are finished from outside it.
constexpr double kStopGrace = 1.5;

// Ctrl+C (or SIGTERM) ends the run at the program's next wait, so the video
// is finished properly; a second one ends the process at once.
void CatchStopSignals() {
  struct sigaction sa = {};
  sa.sa_handler = OnStopSignal;
  sa.sa_flags = SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A file size limit makes a write fail with EFBIG instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
}

int StoppedCode() { return g_stop > 0 ? 128 + int(g_stop) : Tool_WriteFailed; }

void ReportStop(double at, bool video) {
  if (g_stop <= 0) return;  // a write failure: already reported
  Progress_Break();
  Progress_Silence();
  std::fprintf(stderr, "orbit-capture: stopped at %.2f s of virtual time%s\n", at,
               video ? "; the video ends with the last whole frame" : "");
}

}  // namespace

int main(int argc, char** argv) {
  CaptureOptions o;
  switch (Capture_ParseOptions(argc, argv, &o)) {
    case CaptureParse::Exit0: return 0;
    case CaptureParse::Usage: return Cli_UsageCode;
    case CaptureParse::Run: break;
  }
  HeadlessRun& run = o.run;
  struct stat st;
  if (stat(run.machine.dataRoot.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "orbit-capture: data directory %s not found\n", run.machine.dataRoot.c_str());
    return Cli_UsageCode;
  }
  CaptureOutputs outputs(o);
  std::string why;
  if (!outputs.Prepare(&why)) {
    std::fprintf(stderr, "orbit-capture: %s\n", why.c_str());
    return Cli_UsageCode;
  }
  outputs.Attach(run, &g_stop);
  Progress_Start(o.progress && (outputs.HasVideo() || run.framesTo >= 0), isatty(2), run.until);
  CatchStopSignals();
  run.stop = &g_stop;

  StopWatchdog watchdog(&g_stop, kStopGrace, outputs.Lock(), [&outputs] {
    Progress_Break();
    Progress_Silence();
    if (g_stop > 0) {
      std::fprintf(stderr, "orbit-capture: stopped; the program did not reach a wait and was ended where it was%s\n",
                   outputs.HasVideo() ? "; the video ends with the last whole frame" : "");
    }
    outputs.Finish(-1);
    return StoppedCode();
  });
  int code = Headless_Run(Demo_Main, run);
  watchdog.RunEnded();

  if (run.endedByHost) {
    Progress_Break();
    std::fprintf(stderr, "orbit-capture: the program had not ended 5 s after Escape (at %.2f s); ended it.\n",
                 run.endTime);
  }
  if (run.stopped) {
    code = StoppedCode();
    ReportStop(run.endTime, outputs.HasVideo());
  }
  if (!outputs.Finish(run.endTime)) return Tool_WriteFailed;
  return code;
}
