// The whole program on the headless machine: start-up lines in order and
// the exit codes of its Escape paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/vga.h"
#include "tests/e2e.h"
#include "tests/guest.h"
#include "tools/png_io.h"
#include "tests/run_tool.h"

namespace {
ToolResult Capture(const std::string& data, const std::string& args) {
  return RunTool(BuildDir() + "/orbit-capture --data '" + data + "' " + args);
}

// Each line appears, in this order.
void ExpectInOrder(const std::string& out, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& l : lines) {
    size_t p = out.find(l, at);
    ASSERT_NE(p, std::string::npos) << "missing or out of order: " << l << "\n--- output:\n" << out;
    at = p + l.size();
  }
}
}  // namespace

TEST(Startup, ProgressLinesInOrder) {
  std::string data = CopyOfData();
  ToolResult r = Capture(data, "--keys Return@1,Return@2 --until 3");
  ExpectInOrder(r.out, {"] Lumen GL (V0.76) - INITIALIZE\n", "] Using MMX(TM) for Rasterization.\n",
                        "] Hacking Random-seed.\n", "] Mathematical Identities.\n", "] Diffusing Materials.\n",
                        "] FPU >> Low Precision.\n", "] Basic font.\n", "] Timer ISR.\n", "] Keyboard ISR.\n",
                        "] Initializing Video system.\n",
                        "Varnel's Integrated DPMI memory Abstraction unit, Version 1.21.\n", "Video Mode Setup\n",
                        "] Timer >> MIDAS Callback.\n", "] MIDAS Sound system - Installing.\n",
                        "Initializing, please wait..."});
  EXPECT_EQ(r.out.find("Warning: Orbit may not run well"), std::string::npos);
  EXPECT_EQ(r.code, 255);  // Escape from 3 s on ends the intro and the program
}

TEST(Startup, NoMMX) {
  ToolResult r = Capture(CopyOfData(), "--no-mmx --keys Escape@1,Return@2 --until 3");
  ExpectInOrder(r.out, {"] Lumen GL (V0.76) - INITIALIZE\n", "] MMX(TM) not available.\n", "] Hacking Random-seed.\n"});
}

TEST(Startup, EscapeInTheModeMenuEndsWithCode1) {
  ToolResult r = Capture(CopyOfData(), "--keys Escape@1,Return@2 --until 3");
  // Start-up still finishes (the sound set-up runs); no music is loaded.
  ExpectInOrder(r.out, {"Video Mode Setup\n", "] MIDAS Sound system - Installing.\n",
                        "Initializing failed! Crashing to OS\n"});
  EXPECT_EQ(r.out.find("Initializing, please wait"), std::string::npos);
  EXPECT_EQ(r.code, 1);
}

TEST(Startup, RefreshWarningEscapeAndContinue) {
  // The capture tool's calendar (minute 17, second 42) seeds the generator
  // with 714; the first value picks the warning's ending.
  ToolResult esc = Capture(CopyOfData(), "--refresh 0 --keys Escape@1");
  ExpectInOrder(esc.out, {"] Keyboard ISR.\n", "Warning: Orbit may not run well under ",
                          "Press <ESC> to Terminate Orbit operation,or any other key to continue.\n"});
  EXPECT_EQ(esc.out.find("] Initializing Video system."), std::string::npos);
  EXPECT_EQ(esc.code, 255);

  ToolResult go = Capture(CopyOfData(), "--refresh 0 --keys Space@1,Return@2,Return@3 --until 4");
  ExpectInOrder(go.out, {"Warning: Orbit may not run well under ", "] Initializing Video system.\n",
                         "Video Mode Setup\n", "Initializing, please wait..."});
  EXPECT_EQ(go.code, 255);
}

TEST(Startup, MissingFontEndsWithMinusOne) {
  std::string data = CopyOfData();
  ASSERT_EQ(std::system(("rm -r '" + data + "/Fonts'").c_str()), 0);
  ToolResult r = Capture(data, "");
  ExpectInOrder(r.out, {"] Basic font.\n", "AFT Font File Fonts\\Standard.AFT open failure.\n"});
  EXPECT_EQ(r.code, 255);
}

TEST(Startup, LeavingTheSoundSetupIsAUserExit) {
  ToolResult r = Capture(CopyOfData(), "--keys Return@1,Escape@2");
  ExpectInOrder(r.out, {"] MIDAS Sound system - Installing.\n", "User exit!\n"});
  EXPECT_EQ(r.out.find("Initializing, please wait"), std::string::npos);
  EXPECT_EQ(r.code, 1);
}

TEST(Startup, ADamagedArchiveEndsWith255) {
  std::string data = CopyOfData();
  ASSERT_EQ(std::system(("truncate -s 1000 '" + data + "/Music/Music.ARJ'").c_str()), 0);
  ToolResult r = Capture(data, "--keys Return@1,Return@2 --until 3");
  ExpectInOrder(r.out, {"] MIDAS Sound system - Installing.\n", "\nCan't read file or unexpected end of file\n"});
  EXPECT_EQ(r.code, 255);
}

TEST(Startup, MenuKeysTabAndCursor) {
  // Tab to the resolutions, one down (320 x 240 -> 640 x 400), Enter.
  std::string data = CopyOfData();
  ToolResult r = Capture(data, "--keys Tab@1,Down@1.2,Return@1.4,Return@2 --until 3");
  std::vector<uint8_t> cfg = ReadBytes(data + "/VMS.CFG");
  EXPECT_EQ(std::string(cfg.begin(), cfg.end()), "6\n2\n");
  // Up twice on the formats (32 -> 16 bits), Enter: the first resolution.
  data = CopyOfData();
  r = Capture(data, "--keys Up@1,Up@1.2,Return@1.4,Return@2 --until 3");
  cfg = ReadBytes(data + "/VMS.CFG");
  EXPECT_EQ(std::string(cfg.begin(), cfg.end()), "4\n0\n");
}

TEST(Startup, NoDisplayIsReportedNotAHang) {
  std::string data = CopyOfData();
  ToolResult r = RunTool("cd '" + data + "' && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 '" + BuildDir() +
                         "/orbit' 2>&1");
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("no display is available"), std::string::npos) << r.out;
}

TEST(Startup, TextModeShowsThePicture) {
  // All the way up to the text format, Tab, one down (40 x 25 -> 80 x 25),
  // Enter; Enter at the sound set-up. At 8 s the intro runs.
  std::string data = CopyOfData();
  ToolResult r = Capture(data, "--keys Up@1:1,Tab@2.2,Down@2.5,Return@3,Return@4 --shots 8 --until 9 --out '" +
                                   data + "'");
  std::vector<uint8_t> cfg = ReadBytes(data + "/VMS.CFG");
  ASSERT_EQ(std::string(cfg.begin(), cfg.end()), "0\n1\n") << r.out;
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(Png_ReadRGB(data + "/shot-8.png", &w, &h, &px));
  ASSERT_EQ(w, 80 * 8);
  ASSERT_EQ(h, 25 * 16);
  // Text colours only, several of them, and a screen that is not mostly black.
  std::set<uint32_t> text(std::begin(Vga_TextColours), std::end(Vga_TextColours)), seen;
  size_t lit = 0;
  for (uint32_t p : px) {
    ASSERT_TRUE(text.count(p & 0xFFFFFF)) << std::hex << p;
    seen.insert(p & 0xFFFFFF);
    lit += (p & 0xFFFFFF) != 0;
  }
  EXPECT_GE(seen.size(), 5u);
  EXPECT_GT(lit, px.size() / 4);
}
