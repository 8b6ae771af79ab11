// orbit-capture's video files, read back with ffprobe and ffmpeg: size,
// frame count, the sound against the run's own, frames against shots of
// the same run; bad input; Ctrl+C; and --until ending a menu that waits for
// a new key.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound_host.h"
#include "tests/e2e.h"
#include "tests/guest.h"
#include "tests/run_tool.h"
#include "tools/png_io.h"

namespace {
ToolResult Capture(const std::string& data, const std::string& args) {
  return RunTool(BuildDir() + "/orbit-capture --data '" + data + "' " + args + " 2>&1");
}

// ffprobe's view of each stream, in file order: key -> value.
std::vector<std::map<std::string, std::string>> Probe(const std::string& file) {
  ToolResult r = RunTool("ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,width,height,"
                         "pix_fmt,nb_read_frames,duration,sample_rate,channels -of default=nw=1 '" + file + "'");
  std::vector<std::map<std::string, std::string>> streams;
  size_t at = 0;
  while (at < r.out.size()) {
    size_t nl = r.out.find('\n', at);
    if (nl == std::string::npos) nl = r.out.size();
    std::string line = r.out.substr(at, nl - at);
    at = nl + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    if (key == "codec_name") streams.emplace_back();  // each stream's entries start with it
    if (!streams.empty()) streams.back()[key] = line.substr(eq + 1);
  }
  return streams;
}

std::map<std::string, std::string> Stream(const std::vector<std::map<std::string, std::string>>& streams,
                                          const std::string& type) {
  for (const auto& s : streams) {
    if (s.count("codec_type") && s.at("codec_type") == type) return s;
  }
  return {};
}

// Frame n of the video as a PNG, read back.
bool Frame(const std::string& video, int n, const std::string& png, int* w, int* h, std::vector<uint32_t>* px) {
  std::string cmd = "ffmpeg -v error -i '" + video + "' -vf 'select=eq(n\\," + std::to_string(n) +
                    ")' -frames:v 1 -y '" + png + "'";
  return RunTool(cmd).code == 0 && Png_ReadRGB(png, w, h, px);
}

// Mean absolute difference per channel, 0..255.
double MeanAbsDiff(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (int sh = 0; sh < 24; sh += 8) sum += std::abs(int((a[i] >> sh) & 255) - int((b[i] >> sh) & 255));
  }
  return sum / (3.0 * double(a.size()));
}

// Bytes in the hidden temporary a file NAME is written under in DIR (0: none).
off_t TemporaryBytes(const std::string& dir, const std::string& name) {
  off_t most = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::string(e->d_name).rfind("." + name + ".", 0) != 0) continue;
      struct stat st;
      if (stat((dir + "/" + e->d_name).c_str(), &st) == 0 && st.st_size > most) most = st.st_size;
    }
    closedir(d);
  }
  return most;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}
}  // namespace

TEST(CaptureVideo, MatchesTheRunsShotsAndSound) {
  // Two seconds of the intro at 25 fps, doubled and centred in 800 x 500,
  // with the sound in FLAC: lossless, so it must be the run's own samples.
  std::string data = CopyOfData();
  ASSERT_FALSE(data.empty());
  const std::string video = data + "/v.mkv";
  ToolResult r = Capture(data, "--keys Return@1,Return@2 --fps 25 --from 4 --until 6 --scale 2 --pad 800x500"
                               " --video '" + video + "' --wav '" + data + "/m.wav' --shots 5.02,5.5 --out '" +
                               data + "/shots' --no-progress");
  ASSERT_EQ(r.code, 255) << r.out;  // Escape from 6 s ends the intro with -1

  auto streams = Probe(video);
  auto v = Stream(streams, "video"), a = Stream(streams, "audio");
  EXPECT_EQ(v["codec_name"], "h264");
  EXPECT_EQ(v["pix_fmt"], "yuv420p");
  EXPECT_EQ(v["width"], "800");
  EXPECT_EQ(v["height"], "500");
  EXPECT_EQ(v["nb_read_frames"], "50");  // (6 - 4) s x 25
  EXPECT_EQ(a["codec_name"], "flac");
  EXPECT_EQ(a["sample_rate"], std::to_string(Sound_Rate));
  EXPECT_EQ(a["channels"], "2");

  // The sound: exactly the run's samples from 4 s to 6 s.
  ASSERT_EQ(RunTool("ffmpeg -v error -i '" + video + "' -f s16le -ac 2 -y '" + data + "/m.raw'").code, 0);
  std::vector<uint8_t> raw = ReadBytes(data + "/m.raw"), wav = ReadBytes(data + "/m.wav");
  ASSERT_EQ(raw.size(), size_t(2 * Sound_Rate * 4));
  ASSERT_GE(wav.size(), 44 + size_t(6 * Sound_Rate * 4));
  EXPECT_TRUE(std::memcmp(raw.data(), wav.data() + 44 + size_t(4) * Sound_Rate * 4, raw.size()) == 0);
  long loud = 0;
  for (size_t i = 0; i + 1 < raw.size(); i += 2) loud += std::abs(int16_t(raw[i] | raw[i + 1] << 8)) > 1000;
  EXPECT_GT(loud, 1000) << "the song plays under the intro";

  // The shots went through the same enlargement: 2 x 2 blocks of one
  // colour inside black borders of 80 and 10 pixels.
  int w, h;
  std::vector<uint32_t> shot, shotLater;
  ASSERT_TRUE(Png_ReadRGB(data + "/shots/shot-5.02.png", &w, &h, &shot));
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 500);
  long odd = 0, border = 0, lit = 0;
  for (int y = 0; y < 500; ++y) {
    for (int x = 0; x < 800; ++x) {
      uint32_t p = shot[size_t(y) * 800 + x];
      bool inside = x >= 80 && x < 720 && y >= 10 && y < 490;
      if (!inside) border += p != 0;
      if (inside) lit += p != 0;
      if (inside && p != shot[size_t(10 + (y - 10) / 2 * 2) * 800 + 80 + (x - 80) / 2 * 2]) ++odd;
    }
  }
  EXPECT_EQ(border, 0);
  EXPECT_EQ(odd, 0);
  EXPECT_GT(lit, 640 * 480 / 2);
  ASSERT_TRUE(Png_ReadRGB(data + "/shots/shot-5.5.png", &w, &h, &shotLater));

  // Frame n shows the display in the middle of its slot: frame 25 is 5.02 s,
  // frame 37 is 5.5 s. A frame matches its shot within the codec's error,
  // and clearly not the other shot (the intro moves).
  std::vector<uint32_t> f25, f37;
  ASSERT_TRUE(Frame(video, 25, data + "/f25.png", &w, &h, &f25));
  ASSERT_TRUE(Frame(video, 37, data + "/f37.png", &w, &h, &f37));
  double same25 = MeanAbsDiff(f25, shot), same37 = MeanAbsDiff(f37, shotLater), other = MeanAbsDiff(f25, shotLater);
  EXPECT_LT(same25, 10.0);
  EXPECT_LT(same37, 10.0);
  EXPECT_GT(other, 4 * std::max(same25, same37)) << same25 << " " << same37;
}

TEST(CaptureVideo, Mp4AtTheDemosSizeWithAac) {
  std::string data = CopyOfData();
  const std::string video = data + "/v.mp4";
  ToolResult r = Capture(data, "--keys Return@1,Return@2 --fps 10 --from 3 --until 5 --video '" + video +
                                   "' --no-progress");
  ASSERT_EQ(r.code, 255) << r.out;
  auto streams = Probe(video);
  auto v = Stream(streams, "video"), a = Stream(streams, "audio");
  EXPECT_EQ(v["width"], "320");
  EXPECT_EQ(v["height"], "240");
  EXPECT_EQ(v["nb_read_frames"], "20");
  EXPECT_EQ(v["duration"], "2.000000");
  EXPECT_EQ(a["codec_name"], "aac");
  EXPECT_NEAR(std::atof(a["duration"].c_str()), 2.0, 0.001);
}

TEST(CaptureVideo, BadInputEndsBeforeTheRun) {
  std::string data = CopyOfData();
  struct Case {
    const char* args;
    const char* file;  // must not be left behind
    const char* message;
  } cases[] = {
      {"--video /nonexistent-dir/v.mp4", "/nonexistent-dir/v.mp4", "cannot write /nonexistent-dir/v.mp4"},
      {"--video @/v.avi", "@/v.avi", "cannot tell the video format of"},
      {"--video @/v", "@/v", "cannot tell the video format of"},
      {"--video @/v.mp4 --scale 4 --pad 640x480", "@/v.mp4", "does not fit in --pad 640x480"},
      {"--video @/v.mp4 --pad 801x500", "@/v.mp4", "must be even"},
      {"--video @/v.mp4 --preset turbo", "@/v.mp4", "unknown preset 'turbo'"},
      {"--video @/v.mp4 --from 5 --until 5", "@/v.mp4", "is not after --from"},
      {"--video @/v.mp4 --pad 800", "@/v.mp4", "bad size '800'"},
      {"--video @/v.mp4 --crf 52", "@/v.mp4", "bad --crf '52'"},
      {"--video @/v.mp4 --scale 0", "@/v.mp4", "bad --scale '0'"},
  };
  auto expand = [&](std::string s) {
    for (size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, data);
    return s;
  };
  for (const Case& c : cases) {
    ToolResult r = Capture(data, "--keys Return@1,Return@2 --until 3 " + expand(c.args));
    EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
    // The message comes first; the program never started.
    EXPECT_EQ(r.out.find("orbit-capture: "), 0u) << c.args << "\n" << r.out;
    EXPECT_EQ(r.out.find("INITIALIZE"), std::string::npos) << c.args;
    EXPECT_FALSE(Exists(expand(c.file))) << c.args;
  }
}

namespace {
void StopAndCheck(int sig) {
  std::string data = CopyOfData();
  const std::string video = data + "/v.mp4", log = data + "/log";
  std::string cmd = "exec '" + BuildDir() + "/orbit-capture' --data '" + data +
                    "' --keys Return@1,Return@2 --fps 10 --until 60 --video '" + video + "'";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait until the encoder has written a good part of a second of frames
  // (under the temporary name the file has until it is finished).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (TemporaryBytes(data, "v.mp4") < 100000 && std::chrono::steady_clock::now() < deadline) {
    EXPECT_FALSE(Exists(video)) << "the video appears only when it is finished";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, sig);
  auto stopped = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count(), 2.0);
  std::string out;
  for (uint8_t b : ReadBytes(log)) out.push_back(char(b));
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 128 + sig) << out;
  EXPECT_NE(out.find("orbit-capture: stopped at"), std::string::npos) << out;
  EXPECT_EQ(TemporaryBytes(data, "v.mp4"), 0) << "the temporary is renamed, not left behind";

  // Every frame in the index decodes, and the sound lasts as long.
  auto streams = Probe(video);
  auto v = Stream(streams, "video"), a = Stream(streams, "audio");
  int frames = std::atoi(v["nb_read_frames"].c_str());
  EXPECT_GE(frames, 10) << out;
  EXPECT_LT(frames, 600) << "stopped before --until";
  EXPECT_NEAR(std::atof(v["duration"].c_str()), frames / 10.0, 1e-6);
  EXPECT_NEAR(std::atof(a["duration"].c_str()), frames / 10.0, 0.001);
}
}  // namespace

// Ctrl+C or SIGTERM: the run ends where it is, soon, and the video is
// playable up to its last whole frame.
TEST(CaptureVideo, StopLeavesAPlayableFile) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    StopAndCheck(sig);
  }
}

TEST(CaptureRun, UntilEndsAMenuWaitingForANewKey) {
  // Escape goes down at 1.01 s, while the mode menu takes Return; the sound
  // set-up then clears the keyboard buffer and waits for a new key. The
  // held Escape repeats, so the set-up is left (exit 1) and the tool need
  // not end the run (124).
  ToolResult r = Capture(CopyOfData(), "--keys Return@1 --until 1.01");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("] MIDAS Sound system - Installing."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("had not ended"), std::string::npos) << r.out;
}
