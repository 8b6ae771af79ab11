// Every way the program and its tools end early, one row each: what is done
// to a fresh data set, how the run is driven, the lines it must print (in
// order) and its exit code. The lines are the program's own, as the README's
// table of messages gives them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/BRN/BRN.h"
#include "engine/BRN/BRN_Author.h"
#include "tests/e2e.h"
#include "tests/guest.h"
#include "tests/run_tool.h"

namespace {
// Answers the mode menu and the sound set-up with Enter: the show starts.
constexpr const char* kStart = "--keys Return@1,Return@2";

struct Row {
  const char* what;
  const char* damage;   // shell commands run in the data directory first
  std::string args;     // orbit-capture's arguments (the tool line when `tool` is set)
  std::vector<std::string> lines;  // printed in this order (standard output and error)
  int code;
  const char* absent = nullptr;  // a text that must not be printed
  bool tool = false;             // `args` is a whole command run in the data directory
  const char* after = nullptr;   // a shell check run in the data directory afterwards: must succeed
};

// One slab and a camera at z = -100 looking along +z, written with the
// authoring API: a polygon whose material index is past the object's
// materials, or a good slab behind the camera (nothing is ever drawn).
const char* kNoMaterialScene = "NOMAT.BRN";
const char* kBehindScene = "BEHIND.BRN";
bool WriteSlabScene(const std::string& path, uint16_t material, float z) {
  BrnScene* s = Brn_NewScene(0, 100, true);
  BrnObj* o = Brn_AddMesh(s, "Slab");
  Brn_AddMaterial(o, BrnMaterialDesc{});
  Brn_Box(o, 0, 0, z, 10, 1, 10, material);
  Brn_AddKey(o, BrnKeyDesc{});
  BrnCamera* c = Brn_SetCamera(s, 0);
  BrnKeyDesc k;
  k.pos[2] = -100;
  Brn_AddCameraKey(c, k);
  std::vector<uint8_t> bytes = Write_BRN(s);
  Delete_Scene(s);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

void Check(const Row& r) {
  SCOPED_TRACE(r.what);
  std::string data = CopyOfData();
  ASSERT_FALSE(data.empty());
  ASSERT_TRUE(WriteSlabScene(data + "/" + kNoMaterialScene, 3, 0));  // material 3 of 1
  ASSERT_TRUE(WriteSlabScene(data + "/" + kBehindScene, 0, -500));
  if (*r.damage) {
    ASSERT_EQ(std::system(("cd " + Quote(data) + " && " + r.damage).c_str()), 0) << r.damage;
  }
  std::string cmd = r.tool ? "cd " + Quote(data) + " && " + r.args
                           : BuildDir() + "/orbit-capture --data " + Quote(data) + " " + r.args;
  // The program writes its messages to standard output, the libraries' and
  // the tools' complaints go to standard error: one stream, in order.
  ToolResult res = RunTool("B=" + Quote(BuildDir()) + "; " + cmd + " 2>&1");
  size_t at = 0;
  for (const std::string& l : r.lines) {
    size_t p = res.out.find(l, at);
    ASSERT_NE(p, std::string::npos) << "missing or out of order: [" << l << "]\n--- output:\n" << res.out;
    at = p + l.size();
  }
  if (r.absent) {
    EXPECT_EQ(res.out.find(r.absent), std::string::npos) << res.out;
  }
  EXPECT_EQ(res.code, r.code) << res.out;
  if (r.after) {
    EXPECT_EQ(std::system(("cd " + Quote(data) + " && " + r.after).c_str()), 0) << r.after << "\n" << res.out;
  }
}

const std::string kShow = "] MIDAS Sound system - Installing.\n";
const std::string kPlaying = "Initializing, please wait...";
}  // namespace

// Start-up: font, archive, module, settings and the questions asked on the
// way in.
TEST(FailureTable, StartUp) {
  const Row rows[] = {
      {"missing font", "rm -r Fonts", "", {"] Basic font.\n", "AFT Font File Fonts\\Standard.AFT open failure.\n"}, 255},
      {"a folder where the font should be", "rm Fonts/Standard.AFT && mkdir Fonts/Standard.AFT", "",
       {"] Basic font.\n", "AFT Font File Fonts\\Standard.AFT open failure.\n"}, 255},
      {"damaged font", "truncate -s 9 Fonts/Standard.AFT", "",
       {"] Basic font.\n", "AFT Font File Fonts\\Standard.AFT is truncated or malformed.\n"}, 255},
      {"missing archive", "rm Music/Music.ARJ", kStart, {kShow, "\nCan't open Music\\Music.ARJ\n"}, 255, "please wait"},
      {"a folder where the archive should be", "rm Music/Music.ARJ && mkdir Music/Music.ARJ", kStart,
       {kShow, "\nCan't open Music\\Music.ARJ\n"}, 255, "please wait"},
      {"damaged archive", "truncate -s 1000 Music/Music.ARJ", kStart,
       {kShow, "\nCan't read file or unexpected end of file\n"}, 255},
      {"missing member", "mkdir x && echo tune >x/Other.XM && rm Music/Music.ARJ && (cd x && arj a -e ../Music/Music.ARJ Other.XM >/dev/null)",
       kStart, {kShow, "\nEmber.XM not found in Music\\Music.ARJ\n"}, 255, "please wait"},
      {"not a module", "mkdir x && head -c 3000 /dev/urandom >x/Ember.XM && rm Music/Music.ARJ && (cd x && arj a -e ../Music/Music.ARJ Ember.XM >/dev/null)",
       kStart, {kShow, "MIDAS error: "}, 255, "please wait"},
      {"settings out of range are ignored", "printf '99\\n-7\\n' >VMS.CFG", std::string(kStart) + " --until 4",
       {"Video Mode Setup\n", kPlaying}, 255},
      {"settings that are not numbers are ignored", "printf 'abc\\n\\n' >VMS.CFG", std::string(kStart) + " --until 4",
       {"Video Mode Setup\n", kPlaying}, 255},
      // A tap of Return passes the warning (and, still down when the menu
      // first looks, answers it too, as a short press does); a missed one
      // would leave the warning to the held Escape from 3 s, which ends the
      // program there with 255.
      {"a tap at the refresh warning", "", "--refresh 0 --keys Return@1:0 --until 3",
       {"Press <ESC> to Terminate Orbit operation,or any other key to continue.\n", "] Initializing Video system.",
        kShow, "User exit!\n"}, 1},
      {"taps answer the mode menu and the sound set-up", "", "--keys Return@1:0,Return@2:0 --fps 5 --until 6",
       {"Video Mode Setup\n", kShow, kPlaying}, 255},
      {"Escape at the refresh warning", "", "--refresh 0 --keys Escape@1",
       {"Warning: Orbit may not run well under ", "Press <ESC> to Terminate Orbit operation,or any other key to continue.\n"},
       255, "] Initializing Video system."},
      {"Escape in the mode menu", "", "--keys Escape@1,Return@2 --until 3",
       {"Video Mode Setup\n", kShow, "Initializing failed! Crashing to OS\n"}, 1, "please wait"},
      {"Escape in the sound set-up", "", "--keys Return@1,Escape@2", {kShow, "User exit!\n"}, 1, "please wait"},
      {"Escape held from the start (every question sees it)", "", "--until 0.5", {"Video Mode Setup\n"}, 1},
      {"no data directory", "", "--data /nonexistent/orbit-data", {"orbit-capture: data directory /nonexistent/orbit-data not found\n"}, 2},
  };
  for (const Row& r : rows) Check(r);
}

// The scenes and textures, read after the music is in, before the picture.
TEST(FailureTable, ScenesAndTextures) {
  const std::string run = std::string(kStart) + " --fps 5 --until 6";
  const Row rows[] = {
      {"missing scene", "rm Scenes/CITY.BRN", run, {kPlaying, "Error! Unable to open Brine file\"Scenes\\CITY.BRN\"!\n"}, 1},
      {"not a scene", "printf 'Granite3D junk' >Scenes/CITY.BRN", run, {kPlaying, "Error! Incorrect ID! (Granite)\n"}, 1},
      // Bytes of a damaged file are shown as escapes, never sent raw.
      {"a scene of random bytes", "printf 'Br\\001\\377n\\\\\\033' >Scenes/CITY.BRN", run,
       {kPlaying, "Error! Incorrect ID! (Br\\x01\\xFFn\\x5C\\x1B)\n"}, 1},
      {"a folder where a scene should be", "rm Scenes/CITY.BRN && mkdir Scenes/CITY.BRN", run,
       {kPlaying, "Error! Unable to open Brine file\"Scenes\\CITY.BRN\"!\n"}, 1},
      {"damaged scene", "truncate -s 600 Scenes/Fountain.BRN", run,
       {kPlaying, "Error! Brine file \"Scenes\\Fountain.BRN\" is damaged: "}, 1},
      {"polygon without material", "cp NOMAT.BRN Scenes/CITY.BRN", run,
       {kPlaying, "Error! No material for current face!\n"}, 200},
      {"missing scene texture: drawn without it", "rm Textures/CSTREET.PCX", run, {kPlaying}, 255, "Error"},
      {"missing vortex texture", "rm Textures/Vortex.JPG", run, {kPlaying, "Error Loading texture!\n"}, 1},
      {"missing intro picture", "rm Textures/Logo.JPG", run, {kPlaying, "Error Loading texture!\n"}, 1},
      {"damaged intro picture", "truncate -s 200 Textures/Code.JPG", run, {kPlaying, "Textures//Code.JPG: "}, 255},
  };
  for (const Row& r : rows) Check(r);
}

// What the capture writes: a full disk (a file size limit) or an output that
// cannot be made ends the run with one line naming the file and the
// system's reason, its own code, and nothing half-written.
TEST(FailureTable, CaptureOutputs) {
  const std::string start = "$B/orbit-capture --data . --keys Return@1,Return@2 ";
  auto full = [&](const std::string& args) { return "bash -c \"ulimit -f 50; exec " + start + args + "\""; };
  const Row rows[] = {
      {"frames onto a full disk", "", full("--until 30 --frames 2:20 --out frames"),
       {"orbit-capture: cannot write frames/frame-", ".png: File too large\n"}, 74, "libpng", true,
       "for f in frames/*.png; do test -e $f || continue; identify $f >/dev/null || exit 1; done; "
       "test -z \"$(find frames -name \".*\" -type f)\""},
      {"a video onto a full disk", "", full("--until 30 --video v.mp4 --no-progress"),
       {"orbit-capture: cannot write v.mp4: File too large\n"}, 74, nullptr, true,
       "test ! -e v.mp4 && test -z \"$(find . -maxdepth 1 -name \".v.mp4.*\")\""},
      {"a WAV onto a full disk", "", full("--until 10 --wav s.wav"), {"orbit-capture: cannot write s.wav: File too large\n"},
       74, nullptr, true, "test ! -e s.wav && test -z \"$(find . -maxdepth 1 -name \".s.wav.*\")\""},
      {"frames into a file", "touch notadir", start + "--until 3 --frames 1:2 --out notadir",
       {"orbit-capture: cannot write notadir: Not a directory\n"}, 2, "INITIALIZE", true},
      {"shots where no file can be made", "", start + "--until 3 --shots 1 --out /proc",
       {"orbit-capture: cannot write /proc: "}, 2, "INITIALIZE", true},
      {"a WAV into a missing folder", "", start + "--until 3 --wav none/s.wav",
       {"orbit-capture: cannot write none/s.wav: No such file or directory\n"}, 2, "INITIALIZE", true},
  };
  for (const Row& r : rows) Check(r);
}

// Escape in each part of the show ends the program with -1 (255). Few
// frames per second: the parts run on the timer, not on the frames.
TEST(FailureTable, EscapeInEachPart) {
  const Row rows[] = {
      {"in the intro", "", std::string(kStart) + " --fps 5 --until 10", {kPlaying}, 255},
      // The logo's wait does not look at the keys: the city sees Escape when
      // it starts, 45 s into the music (the music starts after the loading).
      {"on the logo", "", std::string(kStart) + " --fps 5 --until 44", {kPlaying}, 255},
      {"in the city", "", std::string(kStart) + " --fps 2 --until 60", {kPlaying}, 255},
      {"in the fountain", "", std::string(kStart) + " --fps 2 --until 100", {kPlaying}, 255},
      {"in the greets", "", std::string(kStart) + " --fps 2 --until 145", {kPlaying}, 255},
      // Frames that present nothing still let the clock run: the city ends
      // by the Escape at 60 s (a stopped clock would run into the timeout).
      // A press and its release in the same instant are still seen.
      // Missed, the show would play to its end (0).
      {"a tap of Escape in the city", "", std::string(kStart) + " --fps 2 --keys Escape@60:0", {kPlaying}, 255},
      {"in a city that shows nothing", "cp BEHIND.BRN Scenes/CITY.BRN",
       "timeout -k 5 120 $B/orbit-capture --data . --keys Return@1,Return@2 --fps 2 --until 60", {kPlaying}, 255, nullptr,
       true},
  };
  for (const Row& r : rows) Check(r);
}

// The tools say what is wrong with a file and end with 1; usage errors end
// with 2.
TEST(FailureTable, Tools) {
  const Row rows[] = {
      {"brninfo: damaged scene", "truncate -s 600 Scenes/Fountain.BRN", "$B/orbit-brninfo Scenes/Fountain.BRN",
       {"Error! Brine file \"Scenes/Fountain.BRN\" is damaged: "}, 1, nullptr, true},
      {"brninfo: missing scene", "", "$B/orbit-brninfo Scenes/NONE.BRN",
       {"Error! Unable to open Brine file\"Scenes/NONE.BRN\"!\n"}, 1, nullptr, true},
      {"brninfo: polygon without material", "", "$B/orbit-brninfo NOMAT.BRN",
       {"Error! No material for current face!\n"}, 200, nullptr, true},
      {"texinfo: missing texture", "", "$B/orbit-texinfo Textures/NONE.PCX", {"NONE.PCX"}, 1, nullptr, true},
      {"unarj: missing member", "", "$B/orbit-unarj Music/Music.ARJ Other.XM out.xm",
       {"\nOther.XM not found in Music.ARJ\n"}, 255, nullptr, true},
  };
  for (const Row& r : rows) Check(r);
}
