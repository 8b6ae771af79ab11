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
  // A freshly generated data set: nothing a user chose in the build's copy
  // (VMS.CFG, the sound set-up) leaks into a test. Generated once per test
  // program, copied per test.
  static std::string pristine = [] {
    char tmpl[] = "/tmp/orbit-pristine-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string cmd = "'" + BuildDir() + "/orbit-content' '" + dir + "' >/dev/null";
    return std::system(cmd.c_str()) == 0 ? dir : std::string();
  }();
  char tmpl[] = "/tmp/orbit-data-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string cmd = "cp -r '" + pristine + "/.' '" + dir + "/'";
  if (pristine.empty() || std::system(cmd.c_str()) != 0) return std::string();
  return dir;
}
