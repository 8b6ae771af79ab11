// run_tool.cpp -- running a program from a test.
#include "tests/run_tool.h"

#include <sys/wait.h>

#include <cstdio>

ToolResult RunTool(const std::string& cmdline) {
  ToolResult r;
  FILE* p = popen(cmdline.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  // A command ended by a signal reports -1, as does a failed popen.
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}
