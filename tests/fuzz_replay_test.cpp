// Replays every input the fuzzers ever found (tests/fuzz-regressions/<target>/)
// through the same entry points the fuzz targets use, under this build's
// sanitizers: each must end in a return or one of the program's documented
// exit codes, never a crash or a sanitizer report.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "platform/dos.h"  // Console_SetEcho
#include "tests/guest.h"

namespace {
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace

TEST(FuzzRegressions, EveryFindingEndsCleanly) {
  const std::string root = ORBIT_FUZZ_REGRESSIONS;
  Fuzz_DataDir();
  Console_SetEcho(true);  // the targets start the machine silent; the test's own report must show
  size_t known = 0;
  const FuzzTarget* targets = Fuzz_Targets(&known);
  int replayed = 0;
  for (const std::string& target : Entries(root)) {
    bool isTarget = false;
    for (size_t i = 0; i < known; ++i) isTarget |= target == targets[i].name;
    ASSERT_TRUE(isTarget) << "tests/fuzz-regressions/" << target << " names no fuzz target";
    for (const std::string& file : Entries(root + "/" + target)) {
      std::vector<uint8_t> bytes = ReadBytes(root + "/" + target + "/" + file);
      int code = Fuzz_Run(target.c_str(), bytes.data(), bytes.size());
      // Loaded (0), damaged or bad data (1), a face without material (200),
      // the archive reader's and the image loaders' fatal errors (255).
      EXPECT_TRUE(code == 0 || code == 1 || code == 200 || code == 255) << target << "/" << file << ": " << code;
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0);  // at least the envelope count that wrapped
}
