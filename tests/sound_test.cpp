// The sound layer and the music wrapper: the module from memory, Timer
// clocked by the music heard, the file layer, errors.
#include <gtest/gtest.h>

#include <xmp.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "content/soundtrack.h"
#include "content/xm_writer.h"
#include "engine/ISR/ISR.h"
#include "engine/MDSPLAY/MDSPLAY.h"
#include "platform/clock.h"
#include "platform/kbd.h"
#include "platform/pc.h"
#include "platform/console.h"
#include "platform/sound_host.h"
#include "platform/vga.h"
#include "tests/guest.h"

namespace {
// The soundtrack as the archive reader hands it over: length, then bytes.
std::vector<uint8_t>& EmberBlock() {
  static std::vector<uint8_t> block = [] {
    std::vector<uint8_t> xm = Xm_Write(Compose_Ember());
    std::vector<uint8_t> b(4);
    for (int i = 0; i < 4; ++i) b[size_t(i)] = uint8_t(xm.size() >> (8 * i));
    b.insert(b.end(), xm.begin(), xm.end());
    return b;
  }();
  return block;
}

bool g_fed = false;
double FeedNext() { return g_fed ? 1e9 : 0.05; }
void FeedFire(double) {
  g_fed = true;
  for (auto [code, ext] : {std::pair<uint8_t, bool>{0x50, true}, {0x1C, false}}) {
    Kbd_Key(code, ext, true);
    Kbd_Key(code, ext, false);
  }
}

void StartLibrary() {
  FreshMachine();
  Sound_UseOfflineOutput();
  ASSERT_TRUE(MIDASstartup());
  ASSERT_TRUE(MIDASinit());  // no set-up run: the first output
}
}  // namespace

TEST(Sound, TimerFollowsTheMusicHeard) {
  StartLibrary();
  Initialize_Module(EmberBlock().data());
  Clock_Advance(0.37);  // ticks run from the host clock before the song
  EXPECT_GT(Timer.load(), 30);
  Play_Module();
  EXPECT_EQ(Timer.load(), 0);
  Clock_Advance(0.0099);
  EXPECT_EQ(Timer.load(), 0);
  Clock_Advance(0.0002);  // the song's first tick
  EXPECT_EQ(Timer.load(), 1);
  // 62 seconds of frames at 50 per second: Timer stays within one tick of
  // the music's position.
  int worst = 0;
  for (int f = 0; f < 62 * 50; ++f) {
    Clock_Advance(0.02);
    int music = int(std::floor(Sound_SongFrames() / (Sound_Rate / 100.0)));
    worst = std::max(worst, std::abs(Timer.load() - music));
  }
  EXPECT_LE(worst, 1);
  EXPECT_NEAR(Timer.load(), 6200, 1);
  // What was rendered is machine time: 0.38 s of silence, then the music,
  // not silent and below full scale.
  const std::vector<int16_t>& pcm = Sound_Captured();
  EXPECT_NEAR(double(pcm.size()) / 2 / Sound_Rate, 0.38 + 62.0, 0.02);
  size_t songStart = size_t(0.38 * Sound_Rate) * 2;
  for (size_t i = 0; i < songStart; ++i) ASSERT_EQ(pcm[i], 0);
  int peak = 0;
  double sum = 0;
  for (int16_t s : std::vector<int16_t>(pcm.begin() + long(songStart), pcm.end())) {
    peak = std::max(peak, std::abs(int(s)));
    sum += double(s) * s;
  }
  EXPECT_LT(peak, 32000);
  EXPECT_GT(std::sqrt(sum / double(pcm.size())), 1000.0);
  ShutDown();
  Clock_Advance(1.0);
  int after = Timer.load();
  Clock_Advance(1.0);
  EXPECT_EQ(Timer.load(), after);  // callbacks removed
}

TEST(Sound, NoSoundStillTicksFromTheClock) {
  std::string dir = FreshMachine();
  Sound_UseOfflineOutput();
  WriteBytes(dir + "/SNDSETUP.CFG", {'N', 'o', ' ', 's', 'o', 'u', 'n', 'd', '\n'});
  ASSERT_TRUE(MIDASstartup());
  ASSERT_TRUE(MIDASinit());
  Initialize_Module(EmberBlock().data());
  Play_Module();
  Clock_Advance(2.005);
  EXPECT_EQ(Timer.load(), 200);
  EXPECT_TRUE(Sound_Captured().empty());
  ShutDown();
}

TEST(Sound, MemoryFileLayer) {
  uint8_t block[4 + 10] = {10, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  void* f;
  ASSERT_EQ(XMemFileFunctions.open(reinterpret_cast<const char*>(block), &f), 0);
  EXPECT_EQ(FileSize, 10);
  EXPECT_EQ(FilePos, 0);
  uint8_t buf[4];
  EXPECT_EQ(XMemFileFunctions.read(f, buf, 3), 0);
  EXPECT_EQ(buf[2], 2);
  EXPECT_EQ(XMemFileFunctions.seek(f, 2, 2), 0);  // relative
  EXPECT_EQ(FilePos, 5);
  EXPECT_EQ(XMemFileFunctions.seek(f, -4, 3), 0);  // from the end
  EXPECT_EQ(FilePos, 6);
  EXPECT_EQ(XMemFileFunctions.seek(f, 10, 1), 0);  // the very end is allowed
  EXPECT_NE(XMemFileFunctions.seek(f, 11, 1), 0);  // beyond it is not
  EXPECT_EQ(XMemFileFunctions.seek(f, 0, 4), 22);
  EXPECT_EQ(XMemFileFunctions.seek(f, 8, 1), 0);
  EXPECT_NE(XMemFileFunctions.read(f, buf, 4), 0);  // would run past the block
  int32_t v;
  XMemFileFunctions.size(f, &v);
  EXPECT_EQ(v, 10);
  XMemFileFunctions.position(f, &v);
  EXPECT_EQ(v, 8);
}

TEST(Sound, ABrokenModuleEndsInTheErrorPath) {
  StartLibrary();
  Vga_SetBiosMode(0x13);
  std::vector<uint8_t> junk = {16, 0, 0, 0};
  junk.resize(20, 0x55);
  Console_KeepTranscript(true);
  int code = RunGuest([&] { Initialize_Module(junk.data()); });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(Console_TakeTranscript(), "MIDAS error: Invalid module file\n");
  Console_KeepTranscript(false);
  EXPECT_TRUE(Vga_CurrentMode().text);  // back in text mode 3 for the message
}

TEST(Sound, SetupMenuRemembersTheChoice) {
  std::string dir = FreshMachine();
  Sound_UseOfflineOutput();
  ASSERT_TRUE(MIDASstartup());
  // Down, Enter once the set-up waits for keys: "No sound" is chosen and
  // written down.
  int result = -1;
  TimedDevice dev{"feed", FeedNext, FeedFire};
  g_fed = false;
  Clock_AddDevice(&dev);
  result = MIDASconfig();
  Clock_RemoveDevice(&dev);
  EXPECT_EQ(result, 1);
  std::vector<uint8_t> cfg = ReadBytes(dir + "/SNDSETUP.CFG");
  EXPECT_EQ(std::string(cfg.begin(), cfg.end()), "No sound\n");
  MIDASclose();
}

namespace {
std::string g_box;  // the text screen while the set-up waits, one line per row
void EnterOnSight(double) {
  g_fed = true;
  const uint8_t* t = RealMem(0xB8000);
  g_box.clear();
  for (int i = 0; i < 80 * 25; ++i) {
    g_box += char(t[i * 2]);
    if (i % 80 == 79) g_box += '\n';
  }
  Kbd_Key(0x1C, false, true);
  Kbd_Key(0x1C, false, false);
}
}  // namespace

TEST(Sound, SetupWithoutAnOutputPlaysSilently) {
  // A machine whose host found no sound output; an earlier run chose one.
  std::string dir = FreshMachine();
  Sound_SetOutputs({}, "no sound card found (test)");
  WriteBytes(dir + "/SNDSETUP.CFG", {'D', 'e', 'f', 'a', 'u', 'l', 't', '\n'});
  ASSERT_TRUE(MIDASstartup());
  TimedDevice dev{"enter", FeedNext, EnterOnSight};
  g_fed = false;
  Clock_AddDevice(&dev);
  int result = MIDASconfig();
  Clock_RemoveDevice(&dev);
  EXPECT_EQ(result, 1);
  // The box offers "No sound" preselected and says why.
  EXPECT_NE(g_box.find(" \x10 No sound"), std::string::npos) << g_box;
  EXPECT_NE(g_box.find("No sound output: no sound card found (test)"), std::string::npos) << g_box;
  // Nothing was chosen, so nothing is remembered over the earlier choice.
  std::vector<uint8_t> cfg = ReadBytes(dir + "/SNDSETUP.CFG");
  EXPECT_EQ(std::string(cfg.begin(), cfg.end()), "Default\n");
  // Enter played the show: Timer runs from the clock, nothing is rendered.
  ASSERT_TRUE(MIDASinit());
  Initialize_Module(EmberBlock().data());
  Play_Module();
  Clock_Advance(1.005);
  EXPECT_EQ(Timer.load(), 100);
  EXPECT_TRUE(Sound_Captured().empty());
  ShutDown();
}
