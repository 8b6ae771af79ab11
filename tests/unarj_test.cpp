// The archive reader against archives made by the real arj, damaged copies,
// and our own packer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "content/arj_writer.h"
#include "engine/UNARJ/UNARJ.h"
#include "platform/console.h"
#include "tests/guest.h"

namespace {
// Data that exercises literals, short and long matches and window wrap-around.
std::vector<uint8_t> TestData(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> d;
  while (d.size() < n) {
    // The chunk kind decides what is appended: kind 0, and every chunk while fewer than 64 bytes
    // exist, adds 50 random bytes; kind 1 copies 3 to 8 bytes from at most 300 back, kind 2 copies
    // 3 to 402 bytes from at most 300 back, and kind 3 copies 3 to 402 bytes from up to 30000
    // back.
    int kind = int(rng() % 4);
    if (kind == 0 || d.size() < 64) {
      for (int i = 0; i < 50; ++i) d.push_back(uint8_t(rng()));
    } else {
      size_t back = 1 + rng() % std::min<size_t>(d.size(), kind == 3 ? 30000 : 300);
      size_t len = 3 + rng() % (kind == 1 ? 6 : 400);
      // Bytes are copied one at a time, so a distance shorter than the length repeats recent
      // bytes: back 1 with len 5 writes the last byte five more times.
      for (size_t i = 0; i < len; ++i) d.push_back(d[d.size() - back]);
    }
  }
  // The last chunk can pass n by up to 401 bytes; trimming makes the size exact.
  d.resize(n);
  return d;
}

// code is what RunGuest returns and out is the console transcript; size and data are filled only
// when the code is 0 and a block came back.
struct Extracted {
  int code;
  std::vector<uint8_t> data;
  uint32_t size = 0;
  std::string out;
};

Extracted Load(const std::string& archive, const std::string& member) {
  Extracted e;
  // The transcript is switched on before the run so that every message LoadARJ prints is captured,
  // and switched off once it is taken.
  Console_KeepTranscript(true);
  uint8_t* block = nullptr;
  e.code = RunGuest([&] { block = LoadARJ(archive.c_str(), member.c_str()); });
  e.out = Console_TakeTranscript();
  Console_KeepTranscript(false);
  if (e.code == 0 && block) {
    // The block starts with the member's size as four little-endian bytes, followed by the data:
    // bytes E0 93 04 00 give 300000.
    e.size = uint32_t(block[0] | block[1] << 8 | block[2] << 16) | uint32_t(block[3]) << 24;
    e.data.assign(block + 4, block + 4 + e.size);
    // The block is released here, so it is only read after a successful load.
    std::free(block);
  }
  return e;
}

// arj on this host marks its archives as made on Unix: binary members come
// with the reader's different-OS warning first.
const std::string kUnixWarning = ", Warning! Binary file from a different OS";

// The command's output is thrown away; the result is std::system's status, 0 when the command
// succeeded.
int Sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// Puts n filler bytes 'x' ahead of the archive, as a self-extractor's stub would.
std::vector<uint8_t> Prefixed(size_t n, const std::vector<uint8_t>& arc) {
  std::vector<uint8_t> out(n + arc.size(), 'x');
  std::copy(arc.begin(), arc.end(), out.begin() + long(n));
  return out;
}

class UnarjTest : public testing::Test {
 protected:
  // Each test starts on a fresh machine; dir_ is the directory FreshMachine returns, and P builds
  // paths inside it.
  void SetUp() override { dir_ = FreshMachine(); }
  std::string P(const std::string& name) { return dir_ + "/" + name; }
  std::string dir_;
};
}  // namespace

TEST_F(UnarjTest, EveryMethodOfTheRealArchiver) {
  std::vector<uint8_t> data = TestData(300000, 1);
  WriteBytes(P("ember.xm"), data);
  // Methods 0 to 4, each in its own archive; the member is asked for as "Ember.XM" though it was
  // stored as "ember.xm", so the lookup must ignore case.
  for (int m = 0; m <= 4; ++m) {
    std::string arc = "m" + std::to_string(m) + ".arj";
    ASSERT_EQ(Sh("cd '" + dir_ + "' && arj a -m" + std::to_string(m) + " " + arc + " ember.xm"), 0) << "arj missing?";
    Extracted e = Load(arc, "Ember.XM");
    ASSERT_EQ(e.code, 0) << "method " << m << ": " << e.out;
    EXPECT_EQ(e.size, data.size()) << "method " << m;
    EXPECT_TRUE(e.data == data) << "method " << m;
  }
}

TEST_F(UnarjTest, SeveralMembersUpperCaseNamesAndAPrefix) {
  std::vector<uint8_t> a = TestData(5000, 2), b = TestData(70000, 3), c = TestData(100, 4);
  WriteBytes(P("A.BIN"), a);
  WriteBytes(P("EMBER.XM"), b);
  WriteBytes(P("C.BIN"), c);
  ASSERT_EQ(Sh("cd '" + dir_ + "' && arj a -m1 multi.arj A.BIN EMBER.XM C.BIN"), 0);
  Extracted e = Load("multi.arj", "Ember.XM");
  ASSERT_EQ(e.code, 0) << e.out;
  EXPECT_TRUE(e.data == b);
  EXPECT_TRUE(Load("multi.arj", "c.bin").data == c);
  // A stub of 20000 bytes before the archive (a self-extractor's) is skipped.
  std::vector<uint8_t> arc = ReadBytes(P("multi.arj"));
  WriteBytes(P("sfx.arj"), Prefixed(20000, arc));
  EXPECT_TRUE(Load("sfx.arj", "EMBER.XM").data == b);
  // One that starts 25000 bytes in is not found.
  WriteBytes(P("far.arj"), Prefixed(25000, arc));
  Extracted f = Load("far.arj", "EMBER.XM");
  // 255 is the code the reader ends with on every failure in these tests.
  EXPECT_EQ(f.code, 255);
  EXPECT_EQ(f.out, "\nfar.arj is not an ARJ archive\n");
}

TEST_F(UnarjTest, TextMembers) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " of the text member\r\n";
  WriteBytes(P("notes.txt"), std::vector<uint8_t>(text.begin(), text.end()));
  ASSERT_EQ(Sh("cd '" + dir_ + "' && arj a -t1 -m2 text.arj notes.txt"), 0);
  Extracted e = Load("text.arj", "NOTES.TXT");
  ASSERT_EQ(e.code, 0) << e.out;
  EXPECT_EQ(std::string(e.data.begin(), e.data.end()), text);
  // A text member with bit 7 set: cleared on output, the CRC taken before.
  std::vector<uint8_t> high = {'a', 0xE9, 'b', 0xFF, 0x80};
  WriteBytes(P("high.arj"), Arj_Pack("HIGH.ARJ", {ArjMember{"HIGH.TXT", high, true}}, 0));
  Extracted h = Load("high.arj", "high.txt");
  ASSERT_EQ(h.code, 0) << h.out;
  EXPECT_EQ(h.data, (std::vector<uint8_t>{'a', 0x69, 'b', 0x7F, 0x00}));
}

TEST_F(UnarjTest, DamagedArchivesEndWithTheirMessage) {
  std::vector<uint8_t> data = TestData(60000, 5);
  WriteBytes(P("ember.xm"), data);
  ASSERT_EQ(Sh("cd '" + dir_ + "' && arj a -m1 good.arj ember.xm"), 0);
  std::vector<uint8_t> good = ReadBytes(P("good.arj"));
  // The member header follows the main header; its fields start 4 bytes in.
  size_t mainSize = good[2] | good[3] << 8;
  size_t member = 4 + mainSize + 4 + 2;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  // cut keeps only the first half of the archive, so the data ends early.
  std::vector<uint8_t> hdr = good, body = good, cut(good.begin(), good.begin() + long(good.size() / 2));
  // Flipping one bit of a header field leaves the stored header CRC wrong, which is reported
  // before any data is read.
  hdr[member + 4 + 12] ^= 0x01;  // compressed size
  // 300 bytes before the end lies inside the compressed data.
  body[good.size() - 300] ^= 0x40;
  std::vector<Case> cases = {
      {"hdr.arj", hdr, "\nHeader CRC error!\n"},
      {"cut.arj", cut, kUnixWarning + "\nCan't read file or unexpected end of file\n"},
  };
  for (const Case& c : cases) {
    WriteBytes(P(c.name), c.bytes);
    Extracted e = Load(c.name, "ember.xm");
    EXPECT_EQ(e.code, 255) << c.name;
    EXPECT_EQ(e.out, c.message) << c.name;
  }
  // A flipped data bit ends either in a bad code or in a wrong CRC.
  WriteBytes(P("body.arj"), body);
  Extracted e = Load("body.arj", "ember.xm");
  EXPECT_EQ(e.code, 255);
  // Which of the two messages appears depends on where in the decoding the flipped bit is met.
  EXPECT_TRUE(e.out == kUnixWarning + "\nFound     1 error(s)!\n" || e.out == kUnixWarning + "\nBad Huffman code (0)\n")
      << e.out;

  Extracted missing = Load("none.arj", "ember.xm");
  EXPECT_EQ(missing.code, 255);
  EXPECT_EQ(missing.out, "\nCan't open none.arj\n");
  Extracted absent = Load("good.arj", "other.xm");
  EXPECT_EQ(absent.code, 255);
  EXPECT_EQ(absent.out, "\nother.xm not found in good.arj\n");
}

TEST_F(UnarjTest, SkippedMembersReturnTheBlockUnfilled) {
  std::vector<uint8_t> arc = Arj_Pack("X.ARJ", {ArjMember{"A.BIN", TestData(1000, 6), false}}, 0);
  // The member's header: method byte at offset 5 of its fields; fix the CRC.
  size_t at = 4 + (arc[2] | arc[3] << 8) + 4 + 2;
  // The size of the member's header fields, read little-endian; the header CRC covers that many
  // bytes and is stored right after them.
  size_t size = arc[at + 2] | arc[at + 3] << 8;
  auto patch = [&](size_t field, uint8_t v) {
    std::vector<uint8_t> a = arc;
    a[at + 4 + field] = v;
    // ARJ's CRC-32: started at FFFFFFFF and inverted at the end, then written back little-endian
    // so the patched header still passes its check.
    uint32_t c = Arj_Crc(0xFFFFFFFFu, &a[at + 4], size) ^ 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) a[at + 4 + size + size_t(i)] = uint8_t(c >> (8 * i));
    return a;
  };
  struct Case {
    size_t field;
    uint8_t value;
    std::string message;
  } cases[] = {{5, 7, "Unknown method: 7, Skipped A.BIN\n"},
               {2, 9, "Unknown version: 9, Skipped A.BIN\n"},
               {4, 1, "File is password encrypted, Skipped A.BIN\n"},
               {6, 4, "Unknown file type: 4, Skipped A.BIN\n"}};
  for (const Case& c : cases) {
    WriteBytes(P("skip.arj"), patch(c.field, c.value));
    Extracted e = Load("skip.arj", "a.bin");
    // A skipped member still ends with code 0, its message, and a block whose size field holds the
    // member's 1000 bytes.
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.out, c.message);
    EXPECT_EQ(e.size, 1000u);
  }
}

TEST_F(UnarjTest, OurPackerPassesArjTestAndReadsBack) {
  std::vector<uint8_t> data = TestData(200000, 7);
  WriteBytes(P("OURS.ARJ"), Arj_Pack("OURS.ARJ", {ArjMember{"Ember.XM", data, false},
                                                 ArjMember{"NOTE.TXT", {'h', 'i', '\r', '\n'}, true}},
                                     4));
  // arj t tests every member of the archive and exits with 0 only if it accepts all of them.
  EXPECT_EQ(Sh("cd '" + dir_ + "' && arj t OURS.ARJ"), 0);
  Extracted e = Load("OURS.ARJ", "EMBER.XM");
  ASSERT_EQ(e.code, 0) << e.out;
  EXPECT_TRUE(e.data == data);
  EXPECT_LT(ReadBytes(P("OURS.ARJ")).size(), data.size());  // it does compress
  // The real arj extracts the same bytes.
  ASSERT_EQ(Sh("mkdir -p '" + dir_ + "/x' && cd '" + dir_ + "/x' && arj e ../OURS.ARJ"), 0);
  EXPECT_TRUE(ReadBytes(P("x/Ember.XM")) == data);
}

TEST_F(UnarjTest, FuzzedArchivesNeverCrash) {
  std::vector<uint8_t> data = TestData(20000, 8);
  WriteBytes(P("ember.xm"), data);
  ASSERT_EQ(Sh("cd '" + dir_ + "' && arj a -m1 f1.arj ember.xm && arj a -m4 f4.arj ember.xm"), 0);
  std::mt19937 rng(99);
  for (const char* name : {"f1.arj", "f4.arj"}) {
    std::vector<uint8_t> good = ReadBytes(P(name));
    // 150 rounds per archive, each with 1 to 4 random bit flips; every tenth round the copy is
    // also cut to a random shorter length, possibly zero.
    for (int round = 0; round < 150; ++round) {
      std::vector<uint8_t> bad = good;
      int flips = 1 + int(rng() % 4);
      for (int f = 0; f < flips; ++f) bad[rng() % bad.size()] ^= uint8_t(1u << (rng() % 8));
      if (round % 10 == 0) bad.resize(rng() % bad.size());
      WriteBytes(P("fuzz.arj"), bad);
      Extracted e = Load("fuzz.arj", "ember.xm");
      // The reader must end with one of its two codes on any input; any other result fails that
      // round.
      EXPECT_TRUE(e.code == 0 || e.code == 255) << round;
    }
  }
}
