// run_tool.cpp -- running the project's programs from tests.
#include "tests/run_tool.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "tests/guest.h"

ToolResult RunTool(const std::string& cmdline) {
  ToolResult r;
  FILE* p = popen(cmdline.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string CopyOfData() {
  char tmpl[] = "/tmp/orbit-data-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string cmd = "cp -r '" + DataDir() + "/.' '" + dir + "/'";
  if (std::system(cmd.c_str()) != 0) return std::string();
  return dir;
}
