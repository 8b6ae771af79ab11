// The DOS file layer: DOS names, case-insensitive lookup, the data root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos.h"
#include "tests/guest.h"

// Each DOS-style name, whatever its backslashes, doubled slashes, "." and ".." parts or letter
// case, must resolve to the one host file under the machine's root. Only the tail of the resolved
// path is compared, because the root prefix differs from machine to machine.
TEST(DosFiles, DosNamesFindHostFiles) {
  std::string root = FreshMachine();
  mkdir((root + "/Scenes").c_str(), 0755);
  mkdir((root + "/Textures").c_str(), 0755);
  WriteBytes(root + "/Scenes/city.brn", {1});
  WriteBytes(root + "/Textures/X.GIF", {2});
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
      {"Scenes\\CITY.BRN", "/Scenes/city.brn"},
      {"Textures//x.gif", "/Textures/X.GIF"},
      {"textures/./X.gif", "/Textures/X.GIF"},
      {"Scenes\\..\\Textures\\x.GIF", "/Textures/X.GIF"},
  };
  for (const Case& c : cases) {
    std::string host;
    ASSERT_TRUE(dos_resolve(c.dos, host, true)) << c.dos;
    EXPECT_EQ(host.substr(host.size() - std::string(c.host).size()), c.host) << c.dos;
  }
  // Opening also ignores case, and dos_isopen reports the handle as open until dos_fclose closes
  // it; a name with no matching file gives null.
  FILE* f = dos_fopen("SCENES\\City.Brn", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 1);
  EXPECT_TRUE(dos_isopen(f));
  dos_fclose(f);
  EXPECT_EQ(dos_fopen("Scenes\\none.brn", "rb"), nullptr);
}

// A name that climbs above the root, an absolute host or drive path, an empty name, or a path
// through the "out" link to /etc is refused by the resolver, and for both reading and writing.
TEST(DosFiles, NamesThatLeaveTheRootAreRefused) {
  std::string root = FreshMachine();
  mkdir((root + "/sub").c_str(), 0755);
  WriteBytes(root + "/sub/ok", {1});
  ASSERT_EQ(symlink("/etc", (root + "/out").c_str()), 0);
  std::string host;
  for (const char* bad : {"..\\x", "/etc/passwd", "C:\\AUTOEXEC.BAT", "sub\\..\\..\\x", "out\\passwd", "", "\\\\"}) {
    EXPECT_FALSE(dos_resolve(bad, host, false)) << bad;
    EXPECT_EQ(dos_fopen(bad, "rb"), nullptr) << bad;
    EXPECT_EQ(dos_fopen(bad, "wb"), nullptr) << bad;
  }
}

// dos_fcloseall closes just the two files opened here and returns 2, while stderr stays usable;
// the close also flushes the buffered "6\n" to disk.
TEST(DosFiles, WritingCreatesAndCloseAllLeavesStandardStreams) {
  std::string root = FreshMachine();
  FILE* a = dos_fopen("VMS.CFG", "wt");
  ASSERT_NE(a, nullptr);
  std::fprintf(a, "%d\n", 6);
  FILE* b = dos_fopen("Runtime.LOG", "wt");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(dos_fcloseall(), 2);
  EXPECT_FALSE(dos_isopen(a));
  EXPECT_EQ(ReadBytes(root + "/VMS.CFG"), (std::vector<uint8_t>{'6', '\n'}));
  EXPECT_NE(std::fprintf(stderr, "%s", ""), -1);  // still open
  // An existing file is found again by any case.
  FILE* c = dos_fopen("vms.cfg", "rt");
  ASSERT_NE(c, nullptr);
  dos_fclose(c);
}
