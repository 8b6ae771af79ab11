// Timebase and keyboard, and the start-up helpers of the engine shell.
#include <gtest/gtest.h>

#include "engine/ISR/ISR.h"
#include "engine/Render/Orbit.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/kbd.h"
#include "platform/pit.h"
#include "tests/guest.h"

namespace {
void ClearKeys() {
  for (auto& k : Keyboard) k = 0;
}
}  // namespace

TEST(SetRate, PortBytesAndFrequency) {
  FreshMachine();
  Pit_TakeWrites();
  Set_Rate(11931);
  EXPECT_EQ(Pit_TakeWrites(), (std::vector<uint8_t>{0x9B, 0x2E}));
  EXPECT_EQ(Timer_Freq.load(), 100);
  EXPECT_NEAR(Pit_RateHz(), 100.007, 0.001);
  Set_Rate(0xFFFF);
  EXPECT_EQ(Pit_TakeWrites(), (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(Timer_Freq.load(), 18);
}

TEST(TimerHandler, CountsAtTheProgrammedRateAndChainsToTheBios) {
  FreshMachine();
  Install_8();
  Set_Rate(11931);
  uint32_t eoi = Pic_EoiCount();
  Timer = 5;
  Clock_Advance(1.0);  // one second of virtual time
  EXPECT_EQ(Timer.load(), 5 + 100);
  EXPECT_EQ(Pic_EoiCount() - eoi, 100u);  // the BIOS handler acknowledged each
  const uint8_t* bdaTicks = RealMemSeg(0x40, 0x6C);
  EXPECT_EQ(bdaTicks[0], 100);  // and kept the time of day running
  Restore_8();
  EXPECT_EQ(Timer_Freq.load(), 18);
  Timer = 0;
  Clock_Advance(1.0);
  EXPECT_EQ(Timer.load(), 0);  // uninstalled
}

TEST(KeyboardHandler, MakeAndBreakCodes) {
  FreshMachine();
  ClearKeys();
  Install_9();
  Kbd_Send(0x01, false, true);
  EXPECT_EQ(Keyboard[1].load(), 1);
  EXPECT_EQ(Keypressed(), 1);
  Kbd_Send(0x01, false, false);
  EXPECT_EQ(Keyboard[1].load(), 0);
  EXPECT_EQ(Keypressed(), 0);
  // A break code for a key never pressed leaves it at 0.
  Kbd_Send(0x1C, false, false);
  EXPECT_EQ(Keyboard[0x1C].load(), 0);
  // The extended block's cursor keys set the same entries as the keypad's;
  // their E0h prefix reads as the release of key 60h.
  Keyboard[0x60] = 1;
  Kbd_Send(0x48, true, true);
  EXPECT_EQ(Keyboard[0x48].load(), 1);
  EXPECT_EQ(Keyboard[0x60].load(), 0);
  Kbd_Send(0x48, true, false);
  EXPECT_EQ(Keyboard[0x48].load(), 0);
  // No key reaches the BIOS buffer while the handler is installed.
  EXPECT_EQ(Bios_PollKey(false), -1);
  Restore_9();
  Kbd_Send(0x1C, false, true);
  EXPECT_EQ(Keyboard[0x1C].load(), 0);
  EXPECT_EQ(Bios_PollKey(true), 0x1C0D);
}

// A release that comes before the program had a chance to look is held
// back until the program's next wait begins after one has ended; a key
// held across a wait is released at once.
TEST(KeyboardDevice, ATapWaitsForTheProgramToLook) {
  struct Case {
    const char* what;
    int waitsBetween;  // the program's waits between press and release
    int stillDownAfterRelease, stillDownAfterOneWait;
  } cases[] = {
      {"tap with no wait between", 0, 1, 1},
      {"tap inside one wait", -1, 1, 0},
      {"key held across a wait", 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshMachine();
    ClearKeys();
    Install_9();
    if (c.waitsBetween < 0) {
      // Press and release delivered while the program waits (as the
      // headless machine fires keys inside a wait, or a host thread does).
      Kbd_WaitBegins();
      Kbd_Key(0x01, false, true);
      Kbd_Key(0x01, false, false);
      Kbd_WaitEnded();
    } else {
      Kbd_Key(0x01, false, true);
      for (int i = 0; i < c.waitsBetween; ++i) dos_delay(1);
      Kbd_Key(0x01, false, false);
    }
    EXPECT_EQ(Keyboard[1].load(), c.stillDownAfterRelease);
    dos_delay(1);
    EXPECT_EQ(Keyboard[1].load(), c.stillDownAfterOneWait);
    dos_delay(1);
    EXPECT_EQ(Keyboard[1].load(), 0) << "released by the second wait at the latest";
    Restore_9();
  }
}

TEST(Fpu, ControlWordRoundTrip) {
  EXPECT_EQ(Orbit_FPUCW(0x037F), 0x087F);
  uint16_t old = Fpu_GetControlWord();
  Fpu_SetControlWord(Orbit_FPUCW(old));
  EXPECT_EQ(Fpu_GetControlWord(), Orbit_FPUCW(old));
  // Rounding toward +infinity reaches the SSE unit too.
  volatile float a = 1.0f, b = 0x1p-30f;
  float up = a + b;
  Fpu_SetControlWord(old);
  EXPECT_EQ(Fpu_GetControlWord(), old);
  float nearest = a + b;
  EXPECT_EQ(nearest, 1.0f);
  EXPECT_EQ(up, 1.0f + 0x1p-23f);
}

TEST(RandomSeed, SecondsTimesMinutesOfLocalTime) {
  struct Case {
    int min, sec;
  } cases[] = {{17, 42}, {0, 42}, {59, 0}, {33, 59}};
  for (const Case& c : cases) {
    MachineConfig cfg;
    cfg.haveCalendar = true;
    cfg.calendar.tm_min = c.min;
    cfg.calendar.tm_sec = c.sec;
    FreshMachine(cfg);
    Init_Randomseed();
    int a = dos_rand(), b = dos_rand();
    dos_srand(unsigned(c.min * c.sec));
    EXPECT_EQ(a, dos_rand());
    EXPECT_EQ(b, dos_rand());
  }
}

TEST(RandomSeed, FifteenBitRange) {
  dos_srand(12345);
  int lo = 1 << 20, hi = -1;
  for (int i = 0; i < 200000; ++i) {
    int r = dos_rand();
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 32767);
}

TEST(DetectMMX, ProcessorWithAndWithout) {
  MachineConfig cfg;
  cfg.mmx = 0;
  FreshMachine(cfg);
  InterruptHandler before = Int_GetVector(6);
  Detect_MMX();
  EXPECT_EQ(MMXState, 0);
  EXPECT_EQ(Int_GetVector(6), before);  // the vector is put back
  cfg.mmx = 1;
  FreshMachine(cfg);
  Detect_MMX();
  EXPECT_EQ(MMXState, 1);
}

TEST(RetraceRate, PlausibilityWindow) {
  struct Case {
    uint32_t mhz, want;
  } cases[] = {{70000, 70000}, {60000, 60000}, {30000, 0}, {300000, 0}, {0, 0}, {35000, 35000}, {250000, 250000}};
  for (const Case& c : cases) {
    MachineConfig cfg;
    cfg.refreshMilliHz = c.mhz;
    FreshMachine(cfg);
    EXPECT_EQ(Find_RetraceRate(), c.want) << c.mhz;
  }
}
