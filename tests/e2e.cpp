// e2e.cpp -- end-to-end test helpers.
#include "tests/e2e.h"

#include <cstdlib>
#include <string>

std::string DataDir() { return ORBIT_BUILD_DIR "/data"; }
std::string BuildDir() { return ORBIT_BUILD_DIR; }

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

bool CopyScenesAndTextures(const std::string& dir) {
  std::string cmd = "cp -r '" + DataDir() + "/Scenes' '" + DataDir() + "/Textures' '" + dir + "/'";
  return std::system(cmd.c_str()) == 0;
}
