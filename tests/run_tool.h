// run_tool.h -- running a program from a test: a third-party one that makes
// or checks a fixture (ImageMagick, openmpt123, ffprobe) in any test; the
// project's own programs only in end-to-end tests (tests/e2e.h).
#pragma once
#include <string>

struct ToolResult {
  int code = -1;       // exit code
  std::string out;     // standard output
};

// Runs a shell command line; captures standard output.
ToolResult RunTool(const std::string& cmdline);
