// run_tool.h -- running the project's programs from tests.
#pragma once
#include <string>

struct ToolResult {
  int code = -1;       // exit code
  std::string out;     // standard output
};

// Runs a shell command line; captures standard output.
ToolResult RunTool(const std::string& cmdline);
// A private copy of the build's data set (runs write VMS.CFG and the log).
std::string CopyOfData();
