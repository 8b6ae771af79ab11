// The ".AFT" font: loading, bad files, and text drawn into the page.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/VESA/VESA.h"
#include "platform/console.h"
#include "tests/guest.h"

namespace {
// A font of cell W x 2 at b bits per pixel where glyph 'A' has its first row
// set to the given pixel values.
std::vector<uint8_t> MakeFont(uint8_t W, uint8_t b, const std::vector<uint8_t>& firstRowOfA) {
  // One byte per pixel for 128 glyphs of W x 2; glyph 'A' starts at 'A' * W * 2, so 1040 when W is
  // 8.
  std::vector<uint8_t> pix(size_t(W) * 2 * 128, 0);
  for (size_t i = 0; i < firstRowOfA.size(); ++i) pix[size_t('A') * W * 2 + i] = firstRowOfA[i];
  // The header is width, height, bits per pixel; the packed pixels and then 128 width bytes
  // follow.
  std::vector<uint8_t> out{W, 2, b};
  int per = 8 / b;
  for (size_t i = 0; i < pix.size(); i += size_t(per)) {
    uint8_t byte = 0;
    // The first pixel takes the lowest bits: with b = 2, {3, 1, 2, 0} packs to 3 | 1 << 2 | 2 << 4
    // = 0x27.
    for (int p = 0; p < per; ++p) byte = uint8_t(byte | pix[i + size_t(p)] << (p * b));
    out.push_back(byte);
  }
  // Stored widths: 5 for space and 3 for every other glyph.
  for (int c = 0; c < 128; ++c) out.push_back(uint8_t(c == ' ' ? 5 : 3));
  return out;
}
}  // namespace

TEST(LoadAFT, PackedPixelsLowestBitsFirst) {
  std::string root = FreshMachine();
  WriteBytes(root + "/one.aft", MakeFont(8, 1, {1, 0, 0, 0, 0, 0, 0, 1}));
  WriteBytes(root + "/two.aft", MakeFont(4, 2, {3, 1, 2, 0}));
  Font* f = nullptr;
  ASSERT_EQ(RunGuest([&] { f = LoadAFT("one.aft"); }), 0);
  EXPECT_EQ(f->Width, 8);
  EXPECT_EQ(f->Height, 2);
  EXPECT_EQ(f->CellSize, 16);
  const uint8_t* a = f->Glyphs + 'A' * 16;
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[1], 0);
  EXPECT_EQ(a[7], 1);
  EXPECT_EQ(f->Widths['A'], 3);
  EXPECT_EQ(f->Widths[' '], 4);  // one narrower than stored
  ASSERT_EQ(RunGuest([&] { f = LoadAFT("two.aft"); }), 0);
  // The cell of two.aft is 4 x 2, so glyphs are 8 bytes apart.
  a = f->Glyphs + 'A' * 8;
  EXPECT_EQ(a[0], 3);
  EXPECT_EQ(a[1], 1);
  EXPECT_EQ(a[2], 2);
  EXPECT_EQ(a[3], 0);
}

TEST(LoadAFT, MissingAndDamagedFilesEndTheProgram) {
  std::string root = FreshMachine();
  std::vector<uint8_t> good = MakeFont(8, 1, {1});
  WriteBytes(root + "/short.aft", std::vector<uint8_t>(good.begin(), good.end() - 10));
  WriteBytes(root + "/badbits.aft", {8, 8, 3});
  WriteBytes(root + "/empty.aft", {});
  Console_KeepTranscript(true);
  // No file of this name was written, so opening fails and the guest ends with 255.
  EXPECT_EQ(RunGuest([] { LoadAFT("Fonts\\Standard.AFT"); }), 255);
  EXPECT_EQ(Console_TakeTranscript(), "AFT Font File Fonts\\Standard.AFT open failure.\n");
  // Each file is cut short or has no pixels after its header, and each ends the guest with its own
  // message.
  for (const char* name : {"short.aft", "badbits.aft", "empty.aft"}) {
    EXPECT_EQ(RunGuest([&] { LoadAFT(name); }), 255) << name;
    EXPECT_EQ(Console_TakeTranscript(), std::string("AFT Font File ") + name + " is truncated or malformed.\n");
  }
  Console_KeepTranscript(false);
}
