// The tools' files: written whole or not at all, with the system's reason
// when the disk refuses; and a stop that is honoured whatever the program
// is doing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/guest.h"
#include "tools/capture_watchdog.h"
#include "tools/file_out.h"
#include "tools/png_io.h"
#include "tools/wav_out.h"

namespace {
std::string TempDir() {
  char tmpl[] = "/tmp/orbit-files-XXXXXX";
  return mkdtemp(tmpl);
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

// A file size limit for this process while it lives: writes past it fail
// with EFBIG, as on a full disk.
struct SizeLimit {
  rlimit old{};
  explicit SizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit r{bytes, old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~SizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};
}  // namespace

// Each writer, given room and then too little: the file is whole or absent,
// no temporary stays behind, and the reason is the system's.
TEST(ToolFiles, WholeOrNothing) {
  const std::string dir = TempDir();
  const std::vector<uint32_t> noise = [] {
    std::vector<uint32_t> px(200 * 200);
    uint32_t x = 1;
    for (uint32_t& p : px) p = (x = x * 1664525u + 1013904223u) >> 8;  // incompressible
    return px;
  }();
  const std::vector<int16_t> sound(48000 * 2, 1000);
  struct Case {
    const char* name;
    bool (*write)(const std::string& path, const std::vector<uint32_t>& px, const std::vector<int16_t>& snd,
                  std::string* why);
  } cases[] = {
      {"p.png", [](const std::string& p, const std::vector<uint32_t>& px, const std::vector<int16_t>&,
                   std::string* why) { return Png_WriteRGB(p, 200, 200, px, why); }},
      {"s.wav", [](const std::string& p, const std::vector<uint32_t>&, const std::vector<int16_t>& snd,
                   std::string* why) { return Wav_Write(p, snd, 48000, why); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    std::string why;
    ASSERT_TRUE(c.write(path, noise, sound, &why)) << why;
    EXPECT_GT(ReadBytes(path).size(), 100000u);
    unlink(path.c_str());
    {
      SizeLimit limit(20000);
      EXPECT_FALSE(c.write(path, noise, sound, &why));
    }
    EXPECT_EQ(why, "cannot write " + path + ": File too large");
    EXPECT_TRUE(Listing(dir).empty()) << "left behind: " << Listing(dir)[0];
  }
  // A folder that is not there.
  std::string why;
  EXPECT_FALSE(Png_WriteRGB(dir + "/none/p.png", 200, 200, noise, &why));
  EXPECT_EQ(why, "cannot write " + dir + "/none/p.png: No such file or directory");
  rmdir(dir.c_str());
}

TEST(ToolFiles, WritableChecks) {
  const std::string dir = TempDir();
  WriteBytes(dir + "/file", {1});
  struct Case {
    std::string path;
    bool dirCheck, make, ok;
    std::string why;
  } cases[] = {
      {dir + "/new", true, true, true, ""},
      {dir + "/a/b", true, true, false, "cannot write " + dir + "/a/b: No such file or directory"},
      {dir + "/file", true, false, false, "cannot write " + dir + "/file: Not a directory"},
      {"/proc", true, false, false, ""},  // never takes a file, even from root
      {dir + "/new/v.mp4", false, false, true, ""},
      {dir + "/new", false, false, false, "cannot write " + dir + "/new: Is a directory"},
      {dir + "/gone/v.mp4", false, false, false, "cannot write " + dir + "/gone/v.mp4: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    bool ok = c.dirCheck ? File_CheckWritableDir(c.path, &why, c.make) : File_CheckWritableFileDir(c.path, &why);
    EXPECT_EQ(ok, c.ok) << why;
    if (!c.why.empty()) {
      EXPECT_EQ(why, c.why);
    }
    if (!c.ok) {
      EXPECT_EQ(why.rfind("cannot write " + c.path + ": ", 0), 0u) << why;
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// The stop's deadline: a process whose run never returns still ends soon
// after the stop with the code and the outputs the watchdog's finish gives.
TEST(ToolFiles, WatchdogEndsARunThatNeverWaits) {
  const std::string marker = TempDir() + "/finished";
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    static volatile std::sig_atomic_t stop = 0;
    static std::mutex lock;
    StopWatchdog w(&stop, 0.3, lock, [&] {
      WriteBytes(marker, {'o', 'k'});
      return 143;
    });
    stop = SIGTERM;
    volatile uint64_t spin = 0;
    for (;;) spin = uint64_t(spin) + 1;
  }
  int status = 0;
  for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (waitpid(pid, &status, WNOHANG) == 0 && !WIFEXITED(status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the watchdog did not end the process";
  }
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 143);
  EXPECT_EQ(ReadBytes(marker), (std::vector<uint8_t>{'o', 'k'}));
  EXPECT_LT(took, 2.0);
}
