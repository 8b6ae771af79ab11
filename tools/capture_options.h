// capture_options.h -- orbit-capture's command line: what to run, what to
// write, and the usage text the tool and its manual page print.
#pragma once
#include <cstdio>
#include <string>

#include "platform/headless/headless.h"
#include "tools/video_out.h"

struct CaptureOptions {
  HeadlessRun run;        // the machine, the keys, the shots and frames asked for
  VideoOptions video;     // path empty: no video
  double from = 0;        // start of the video
  int scale = 1, padW = 0, padH = 0;
  std::string outDir = ".";
  std::string wav;
  bool progress = true;
};

// What parsing decided.
enum class CaptureParse { Run, Exit0, Usage };

// Parses argv into *o (its defaults first). Exit0: --help or --version was
// answered on standard output. Usage: a bad option or value, reported on
// standard error.
CaptureParse Capture_ParseOptions(int argc, char** argv, CaptureOptions* o);
void Capture_Usage(FILE* to);
