// Texture loading against files written by ImageMagick and libjpeg, the
// conversions, the quantizer, and damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "content/image_writers.h"
#include "engine/ImgCode/ImgCode.h"
#include "engine/VESA/VESA.h"
#include "platform/console.h"
#include "tests/guest.h"
#include "tests/run_tool.h"

namespace {
// Gives back a test's texture: its name, its pixels and its palette, as they
// stand when the test ends (the loaders and converters replace them).
struct TextureBlocks {
  // Holds a reference: the destructor frees whatever blocks the texture holds at that moment, then
  // empties the struct so a second release finds only null pointers.
  Texture& t;
  ~TextureBlocks() {
    std::free(t.FileName);
    std::free(t.Data);
    std::free(t.Pal);
    t = Texture{};
  }
};

class ImgTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = FreshMachine(); }
  std::string P(const std::string& n) { return dir_ + "/" + n; }
  // The command runs inside the test's directory with all output discarded; the return is
  // std::system's status, so 0 means the command succeeded.
  int Sh(const std::string& cmd) { return std::system(("cd '" + dir_ + "' && " + cmd + " >/dev/null 2>&1").c_str()); }
  // ImageMagick's own decoding: width x height RGB bytes.
  std::vector<uint8_t> Decoded(const std::string& file) {
    // ImageMagick writes the file's pixels as raw 8-bit RGB to the same name with .rgb appended.
    EXPECT_EQ(Sh("convert " + file + " -depth 8 rgb:" + file + ".rgb"), 0);
    return ReadBytes(P(file + ".rgb"));
  }
  // Load_Texture runs on the guest path, so a fatal exit comes back as a code instead of ending
  // the test; with a non-null code a failed load is not reported, because ok || code is then true.
  Texture Loaded(const std::string& file, int* code = nullptr) {
    Texture t{};
    t.FileName = strdup(file.c_str());
    uint8_t ok = 0;
    int c = RunGuest([&] { ok = Load_Texture(&t); });
    if (code) *code = c;
    EXPECT_TRUE(ok || code) << file;
    return t;
  }
  std::string dir_;
};

// The texel (x, y) of a loaded texture as RGB bytes.
void TexelRGB(const Texture& t, int x, int y, uint8_t rgb[3]) {
  // Loaded textures are 256 texels wide. 8-bit texels go through the palette; otherwise (BPP + 1)
  // / 8 gives the bytes per texel (15 and 16 give 2, 24 gives 3, 32 gives 4), stored blue first.
  size_t i = size_t(y) * 256 + size_t(x);
  if (t.BPP == 8) {
    const Palette& p = t.Pal[t.Data[i]];
    rgb[0] = p.R, rgb[1] = p.G, rgb[2] = p.B;
  } else {
    const uint8_t* d = t.Data + i * size_t((t.BPP + 1) / 8);
    rgb[0] = d[2], rgb[1] = d[1], rgb[2] = d[0];
  }
}

std::string Fixture(const std::string& dir) {
  // 320 x 200, 200 colours: gradients and shapes with hard edges.
  std::string cmd = "cd '" + dir + "' && convert -size 320x200 gradient:'#f04010-#1030e0' -fill '#20e060' "
                    "-draw 'circle 100,100 100,40' -fill '#f0f0a0' -draw 'rectangle 200,30 290,170' "
                    "-fill black -draw 'line 0,0 319,199' -colors 200 -type Palette src.png";
  // A non-zero status usually means convert is not installed; the fixture is then missing and the
  // cases fail.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << "ImageMagick missing?";
  return dir + "/src.png";
}
}  // namespace

TEST_F(ImgTest, FilesWrittenByImageMagickMatchItsOwnDecoding) {
  Fixture(dir_);
  struct Case {
    const char* make;
    const char* file;
    int bpp;
  } cases[] = {{"convert src.png PCX:a.pcx", "a.pcx", 8},
               {"convert src.png GIF87:a.gif", "a.gif", 8},
               {"convert src.png -type Palette -compress None tga:a.tga", "a.tga", 8},
               {"convert src.png -type TrueColor -compress None tga:b.tga", "b.tga", 24}};
  for (const Case& c : cases) {
    ASSERT_EQ(Sh(c.make), 0) << c.make;
    std::vector<uint8_t> ref = Decoded(c.file);
    ASSERT_EQ(ref.size(), size_t(320 * 200 * 3));
    Texture t = Loaded(c.file);
    TextureBlocks keep{t};
    ASSERT_EQ(t.BPP, uint32_t(c.bpp)) << c.file;
    // Nearest neighbour to 256 x 256: column (j * 81920) >> 16, row (i * 51200) >> 16.
    int bad = 0;
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        // 81920 is (320 << 16) / 256 and 51200 is (200 << 16) / 256; for example x = 255 gives 255
        // * 81920 >> 16 = 318.
        size_t s = (size_t((y * 51200) >> 16) * 320 + size_t((x * 81920) >> 16)) * 3;
        uint8_t rgb[3];
        TexelRGB(t, x, y, rgb);
        for (int k = 0; k < 3; ++k) {
          // 8-bit textures keep 6-bit palette values, so the reference byte is shifted right by 2:
          // 0xF0 becomes 0x3C.
          uint8_t want = c.bpp == 8 ? uint8_t(ref[s + size_t(k)] >> 2) : ref[s + size_t(k)];
          bad += rgb[k] != want;
        }
      }
    }
    EXPECT_EQ(bad, 0) << c.file;
  }
}

TEST_F(ImgTest, JpegThroughLibjpegMatchesImageMagick) {
  RgbImage img{200, 120, std::vector<uint32_t>(200 * 120)};
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 200; ++x) img.At(x, y) = uint32_t((x * 255 / 199) << 16 | (y * 2) << 8 | ((x ^ y) & 0xFF));
  }
  ASSERT_TRUE(Write_JPEG(P("a.jpg"), img));
  std::vector<uint8_t> ref = Decoded("a.jpg");
  Texture t = Loaded("a.jpg");
  TextureBlocks keep{t};
  ASSERT_EQ(t.BPP, 24u);
  int worst = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      // The same nearest-neighbour mapping for 200 x 120: 51200 per column and 30720 per row in
      // 16.16 fixed point.
      size_t s = (size_t((y * ((120 * 65536) / 256)) >> 16) * 200 + size_t((x * ((200 * 65536) / 256)) >> 16)) * 3;
      uint8_t rgb[3];
      TexelRGB(t, x, y, rgb);
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(rgb[k]) - ref[s + size_t(k)]));
    }
  }
  // Both decodes go through the same library, so the comparison allows one step of rounding
  // difference per channel.
  EXPECT_LE(worst, 1);  // the same library decodes both
}

TEST_F(ImgTest, ScalingColumnsAndDoubling) {
  std::vector<uint8_t> src(320 * 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) src[size_t(y * 320 + x)] = uint8_t(x + y);
  }
  std::vector<uint8_t> dst(65536);
  Texture_Scale(src.data(), dst.data(), 320, 200, 256, 256, 1);
  // Column 255 reads source column 318, whose value x + y = 318 wraps to 62 in a byte; row 255
  // reads source row 199 at column 0.
  EXPECT_EQ(dst[255], uint8_t(318));                    // column 255 <- 318
  EXPECT_EQ(dst[255 * 256], uint8_t(199));              // row 255 <- 199
  std::vector<uint8_t> small(128 * 128);
  for (size_t i = 0; i < small.size(); ++i) small[i] = uint8_t(i * 7);
  Texture_Scale(small.data(), dst.data(), 128, 128, 256, 256, 1);
  // Going from 128 to 256 doubles every texel, so (x, y) comes from (x / 2, y / 2).
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) ASSERT_EQ(dst[size_t(y * 256 + x)], small[size_t((y / 2) * 128 + x / 2)]);
  }
}

TEST_F(ImgTest, DepthConversionsAndTheLowBitFilter) {
  Texture t{};
  TextureBlocks keep{t};
  t.BPP = 32;
  t.Data = static_cast<uint8_t*>(std::malloc(65536 * 4));
  // The bytes 40 80 FF 00, read little-endian, are 0x00FF8040: red FF, green 80, blue 40.
  for (size_t i = 0; i < 65536; ++i) std::memcpy(t.Data + i * 4, "\x40\x80\xFF\x00", 4);  // 00FF8040
  BPPConvert_Texture(&t, 16);
  EXPECT_EQ(t.BPP, 16u);
  // 5-6-5: red 0xFF >> 3 = 31 << 11 = 0xF800, green 0x80 >> 2 = 32 << 5 = 0x400, blue 0x40 >> 3 =
  // 8, giving 0xFC08.
  EXPECT_EQ(t.Data[0] | t.Data[1] << 8, 0xFC08);
  BPPConvert_Texture(&t, 32);
  uint32_t v;
  std::memcpy(&v, t.Data + 4 * 1000, 4);
  // Widening shifts each field back up (31 << 3 = 0xF8), so the three low bits of red that were
  // dropped do not return.
  EXPECT_EQ(v, 0x00F88040u);
  FilterLSB_Texture(&t);
  std::memcpy(&v, t.Data, 4);
  // The filter clears bit 0 of every byte; 0xF8, 0x80 and 0x40 are already even, so the value
  // stays the same.
  EXPECT_EQ(v, 0x00F88040u & 0xFEFEFEFEu);
  BPPConvert_Texture(&t, 15);
  // 5-5-5: red 31 << 10 = 0x7C00, green 0x80 >> 3 = 16 << 5 = 0x200, blue 8, giving 0x7E08.
  EXPECT_EQ(t.Data[0] | t.Data[1] << 8, 0x7E08);
  BPPConvert_Texture(&t, 24);
  // 24-bit texels are stored blue, green, red.
  EXPECT_EQ(t.Data[0], 0x40);
  EXPECT_EQ(t.Data[2], 0xF8);
  BPPConvert_Texture(&t, 13);  // not a depth: unchanged
  EXPECT_EQ(t.BPP, 24u);
  // After the 16-bit filter the lowest bit of each field is clear: red 31 -> 30.
  RGBTriple c;
  // 0xF7DE clears the lowest bit of each 5-6-5 field: 0xFC08 & 0xF7DE = 0xF408, so red 30, green
  // 32, blue 8, which widen to 0xF0, 0x80, 0x40.
  IMGExtract_16Bit(0xF7DE & 0xFC08, &c);
  EXPECT_EQ(c.R, 0xF0);
  EXPECT_EQ(c.G, 0x80);
  EXPECT_EQ(c.B, 0x40);
}

TEST_F(ImgTest, TgaRules) {
  RgbImage img{4, 2, {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0x111111, 0x222222, 0x333333, 0x444444}};
  ASSERT_TRUE(Write_TGA_True(P("c16.tga"), img, 16));
  ImageDetectResult d = TGADetect("c16.tga");
  EXPECT_EQ(d.BPP, 15);  // 16-bit TGA reads as 15
  Texture t{};
  TextureBlocks keep{t};
  t.FileName = strdup("c16.tga");
  EXPECT_EQ(Identify_Texture(&t), 0);  // TGA is not recognised here...
  EXPECT_EQ(Load_Texture(&t), 1);      // ...but loads
  EXPECT_EQ(t.BPP, 15u);
  // Row 0 of the texture is the file's first row: the picture's bottom.
  RGBTriple c;
  IMGExtract_15Bit(uint32_t(t.Data[0] | t.Data[1] << 8), &c);
  EXPECT_EQ(c.R, 0x10);
  std::vector<uint8_t> top = ReadBytes(P("c16.tga"));
  // Byte 17 of a TGA header is the image descriptor; bit 0x20 marks rows stored top first, which
  // the detector refuses by reporting depth 0.
  top[17] = 0x20;  // rows from the top: refused
  WriteBytes(P("top.tga"), top);
  EXPECT_EQ(TGADetect("top.tga").BPP, 0);
}

TEST_F(ImgTest, GifCodesAfterClearAndTheTwelveBitFreeze) {
  // A hand-made GIF: 4 x 1, code size 2 (clear 4, end 5); after the clear a
  // code 7 (beyond the table) reads as 0, then 1, 1, 2.
  auto gif = [&](std::vector<int> codes, int w) {
    // The logical screen: signature, 16-bit little-endian width and height 1, then 0x81, a global
    // colour table of 2^(1 + 1) = 4 entries, background and aspect bytes.
    std::vector<uint8_t> f = {'G', 'I', 'F', '8', '7', 'a', uint8_t(w), 0, 1, 0, 0x81, 0, 0};
    for (int i = 0; i < 4; ++i) f.insert(f.end(), {uint8_t(i * 60), uint8_t(i * 60), uint8_t(i * 60)});
    // The image descriptor, whose packed byte 0 means no local table, followed by an LZW minimum
    // code size of 2: clear is 4, end is 5 and codes start 3 bits wide.
    f.insert(f.end(), {',', 0, 0, 0, 0, uint8_t(w), 0, 1, 0, 0, 2});
    std::vector<uint8_t> data;
    uint32_t acc = 0;
    int bits = 0, width = 3, next = 6;
    bool afterClear = false;
    for (int c : codes) {
      // Codes are packed least significant bit first, the order GIF uses.
      acc |= uint32_t(c) << bits;
      bits += width;
      while (bits >= 8) {
        data.push_back(uint8_t(acc));
        acc >>= 8;
        bits -= 8;
      }
      if (c == 4) {
        width = 3;
        next = 6;
        afterClear = true;
      } else if (afterClear) {
        afterClear = false;  // the first code after a clear defines nothing
      } else if (next < 4096 && ++next == (1 << width) && width < 12) {
        ++width;
      }
    }
    // Writes out the last partial byte.
    if (bits) data.push_back(uint8_t(acc));
    // Everything goes into one sub-block, so the data must fit in 255 bytes; the long stream below
    // is re-blocked for that reason.
    f.push_back(uint8_t(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    f.insert(f.end(), {0, ';'});
    return f;
  };
  WriteBytes(P("c.gif"), gif({4, 7, 1, 1, 2, 5}, 4));
  std::vector<uint8_t> px(4, 0xEE);
  Palette pal[256];
  EXPECT_EQ(GIFLoad("c.gif", px.data(), pal), 1);
  EXPECT_EQ(px, (std::vector<uint8_t>{0, 1, 1, 2}));
  // Entry 3 is 3 * 60 = 180, kept as 180 >> 2 = 45.
  EXPECT_EQ(pal[3].R, 180 >> 2);

  // A long stream of roots and no clear code: every code adds an entry, the
  // width grows to 12 bits, the table freezes at 4096 entries and decoding
  // goes on with 12-bit codes.
  std::vector<int> codes = {4};
  std::vector<uint8_t> want;
  for (int i = 0; i < 4200; ++i) {
    codes.push_back(i % 4);
    want.push_back(uint8_t(i % 4));
  }
  codes.push_back(5);
  std::vector<uint8_t> f = gif(codes, 200);
  // Re-block the data into sub-blocks of at most 255 bytes; 200 x 22 pixels.
  size_t start = 13 + 12 + 11;
  std::vector<uint8_t> raw(f.begin() + long(start) + 1, f.end() - 2);
  std::vector<uint8_t> g(f.begin(), f.begin() + long(start));
  for (size_t i = 0; i < raw.size(); i += 255) {
    size_t n = std::min<size_t>(255, raw.size() - i);
    g.push_back(uint8_t(n));
    g.insert(g.end(), raw.begin() + long(i), raw.begin() + long(i + n));
  }
  g.insert(g.end(), {0, ';'});
  // Both the screen height (byte 8) and the image height become 22, so 200 x 22 = 4400 pixels,
  // room for the 4200 codes with the tail left at 0xEE.
  g[8] = 22;
  g[13 + 12 + 7] = 22;
  WriteBytes(P("long.gif"), g);
  std::vector<uint8_t> out(200 * 22, 0xEE);
  EXPECT_EQ(GIFLoad("long.gif", out.data(), pal), 1);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin()));
  EXPECT_EQ(out[4200], 0xEE);  // nothing past the end code
}

TEST_F(ImgTest, BadCodeSizeAndShortFilesFail) {
  IndexedImage img{64, 8, std::vector<uint8_t>(512, 3), std::vector<uint32_t>(256, 0x123456)};
  ASSERT_TRUE(Write_GIF87(P("g.gif"), img));
  std::vector<uint8_t> g = ReadBytes(P("g.gif"));
  // 13 bytes of header, 768 of colour table (256 x 3) and 10 of image descriptor put the LZW
  // code-size byte here; a code size of 10 makes GIFLoad return 0.
  size_t lzw = 13 + 768 + 10;
  ASSERT_EQ(g[lzw], 8);
  g[lzw] = 10;
  WriteBytes(P("bad.gif"), g);
  Palette pal[256];
  std::vector<uint8_t> px(512);
  EXPECT_EQ(GIFLoad("bad.gif", px.data(), pal), 0);
  ASSERT_TRUE(Write_PCX8(P("p.pcx"), img));
  std::vector<uint8_t> p = ReadBytes(P("p.pcx"));
  // The header still detects as 8-bit, but the file ends before the loader has all it needs.
  p.resize(p.size() - 600);
  WriteBytes(P("short.pcx"), p);
  ImageDetectResult d = PCXDetect("short.pcx");
  EXPECT_EQ(d.BPP, 8);
  EXPECT_EQ(PCXLoad("short.pcx", px.data(), d, pal), 0);
  Texture t{};
  TextureBlocks keep{t};
  t.FileName = strdup("short.pcx");
  EXPECT_EQ(Load_Texture(&t), 0);  // no other format takes it either
}

TEST_F(ImgTest, DamagedFilesNeverCrash) {
  IndexedImage ind{96, 64, std::vector<uint8_t>(96 * 64), std::vector<uint32_t>(256)};
  RgbImage rgb{96, 64, std::vector<uint32_t>(96 * 64)};
  for (size_t i = 0; i < ind.idx.size(); ++i) {
    ind.idx[i] = uint8_t((i * 37) ^ (i >> 5));
    rgb.px[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
  }
  for (int i = 0; i < 256; ++i) ind.palette[size_t(i)] = uint32_t(i * 0x010203);
  ASSERT_TRUE(Write_PCX8(P("f.pcx"), ind));
  ASSERT_TRUE(Write_GIF87(P("f.gif"), ind));
  ASSERT_TRUE(Write_TGA_Mapped(P("f1.tga"), ind));
  ASSERT_TRUE(Write_TGA_True(P("f2.tga"), rgb, 24));
  ASSERT_TRUE(Write_JPEG(P("f.jpg"), rgb));
  // A fixed seed makes every round, and any failure, repeatable.
  std::mt19937 rng(5);
  Console_KeepTranscript(true);
  for (const char* name : {"f.pcx", "f.gif", "f1.tga", "f2.tga", "f.jpg"}) {
    std::vector<uint8_t> good = ReadBytes(P(name));
    for (int round = 0; round < 60; ++round) {
      std::vector<uint8_t> bad = good;
      int flips = 1 + int(rng() % 6);
      for (int k = 0; k < flips; ++k) {
        // Odd rounds may change any byte; even rounds only the first 64 bytes, where the headers
        // are.
        size_t at = rng() % (round % 2 ? bad.size() : std::min<size_t>(bad.size(), 64));  // headers often
        bad[at] = uint8_t(rng());
      }
      // Every seventh round also cuts the file to a random length below its size, possibly to 0
      // bytes.
      if (round % 7 == 0) bad.resize(rng() % bad.size());
      WriteBytes(P("fuzz.img"), bad);
      Texture t{};
      TextureBlocks keep{t};
      t.FileName = strdup("fuzz.img");
      int code = RunGuest([&] { Load_Texture(&t); });
      // 0 means Load_Texture returned, whether it loaded or not; 255 is a fatal exit of -1.
      EXPECT_TRUE(code == 0 || code == 255) << name << " round " << round;
    }
  }
  Console_KeepTranscript(false);
}

// ---- quantization
namespace {
// Builds a 256 x 256 32-bit texture from colour(i), one call per texel in index order; the caller
// frees Data, here through TextureBlocks.
Texture Texture32(uint32_t (*colour)(size_t)) {
  Texture t{};
  t.BPP = 32;
  t.Data = static_cast<uint8_t*>(std::malloc(65536 * 4));
  for (size_t i = 0; i < 65536; ++i) {
    uint32_t c = colour(i);
    std::memcpy(t.Data + i * 4, &c, 4);
  }
  return t;
}
}  // namespace

TEST(Quantize, FewColoursAreKeptExactly) {
  FreshMachine();
  // 32 reds x 7 greens: 224 colours, each distinct in 6 bits.
  Texture t = Texture32([](size_t i) { return uint32_t((i % 32) * 8) << 16 | uint32_t((i % 7) * 36) << 8 | 0x40u; });
  TextureBlocks keep{t};
  Console_KeepTranscript(true);
  Quantitize(&t);
  std::string out = Console_TakeTranscript();
  Console_KeepTranscript(false);
  // rfind with position 0 only matches at the start, so this checks the transcript's prefix.
  EXPECT_EQ(out.rfind("Doing Octal tree Quantization... Please wait\n* Octal Tree->Initialize\n", 0), 0u);
  ASSERT_EQ(t.BPP, 8u);
  for (size_t i = 0; i < 65536; i += 97) {
    const Palette& p = t.Pal[t.Data[i]];
    // The palette holds 6-bit values, so each 8-bit channel is compared shifted right by 2.
    EXPECT_EQ(p.R, ((i % 32) * 8) >> 2);
    EXPECT_EQ(p.G, ((i % 7) * 36) >> 2);
    EXPECT_EQ(p.B, 0x40 >> 2);
  }
}

TEST(Quantize, OneColourAndManyColours) {
  FreshMachine();
  Texture one = Texture32([](size_t) { return 0x00FF8040u; });
  TextureBlocks keepOne{one};
  Quantitize(&one);
  // 0xFF >> 2 = 63, 0x80 >> 2 = 32, 0x40 >> 2 = 16.
  EXPECT_EQ(one.Pal[0].R, 63);
  EXPECT_EQ(one.Pal[0].G, 32);
  EXPECT_EQ(one.Pal[0].B, 16);
  for (size_t i = 0; i < 65536; ++i) ASSERT_EQ(one.Data[i], 0);
  // 65536 different colours: pruning stops once at most 256 leaves are left
  // (a pruned node with several children can take it a little below).
  Texture many = Texture32([](size_t i) { return uint32_t(i * 2654435761u) & 0xFFFFFF; });
  TextureBlocks keepMany{many};
  Quantitize(&many);
  std::vector<bool> used(256);
  for (size_t i = 0; i < 65536; ++i) used[many.Data[i]] = true;
  long n = std::count(used.begin(), used.end(), true);
  EXPECT_LE(n, 256);
  EXPECT_GE(n, 240);
}

TEST(Quantize, UniversalPaletteForAScene) {
  FreshMachine();
  Scene sc{};
  // Each call allocates a material on scene sc and pushes it onto the front of the global MatLib
  // list, with an 8-bit texture whose palette follows seed and whose texel i is i * 13.
  auto make = [&](uint8_t flags, uint32_t seed) {
    Material* m = static_cast<Material*>(std::calloc(1, sizeof(Material)));
    m->Scene = &sc;
    m->Flags = flags;
    m->Txtr = static_cast<Texture*>(std::calloc(1, sizeof(Texture)));
    m->Txtr->BPP = 8;
    m->Txtr->Data = static_cast<uint8_t*>(std::malloc(65536));
    m->Txtr->Pal = static_cast<Palette*>(std::calloc(256, sizeof(Palette)));
    for (int i = 0; i < 256; ++i) m->Txtr->Pal[i] = Palette{uint8_t((i * seed) & 63), uint8_t((i * 7) & 63), uint8_t((i + seed) & 63), 0};
    for (size_t i = 0; i < 65536; ++i) m->Txtr->Data[i] = uint8_t(i * 13);
    m->Next = MatLib;
    MatLib = m;
    return m;
  };
  // The list is emptied first because make only prepends.
  MatLib = nullptr;
  Material* a = make(0, 5);
  Material* b = make(0, 5);  // identical palette and texels
  Material* c = make(1, 11);
  Console_KeepTranscript(true);
  Universal_Palette(&sc);
  std::string out = Console_TakeTranscript();
  Console_KeepTranscript(false);
  EXPECT_NE(out.find("<<Uniting Palettes>>\n"), std::string::npos);
  // a and b start out identical, so they must come out remapped identically.
  EXPECT_EQ(std::memcmp(a->Txtr->Data, b->Txtr->Data, 65536), 0);
  EXPECT_EQ(std::memcmp(a->Txtr->Pal, c->Txtr->Pal, 1024), 0);  // one palette for all
  // A texture that is not 8-bit stops it with the critical error.
  c->Txtr->BPP = 32;
  Console_KeepTranscript(true);
  Universal_Palette(&sc);
  EXPECT_EQ(Console_TakeTranscript(), "[PQ] Critical Error: At least one texture is not Palettized (8BPP)\n");
  Console_KeepTranscript(false);
  MatLib = nullptr;
  for (Material* m : {a, b, c}) {
    // The temporary TextureBlocks is destroyed at the end of this statement, freeing the texture's
    // blocks before the Texture struct itself is freed.
    TextureBlocks{*m->Txtr};
    std::free(m->Txtr);
    std::free(m);
  }
}

TEST(Unify, SharedTexturesAreConvertedOnce) {
  FreshMachine();
  Scene sc{};
  Texture* t = static_cast<Texture*>(std::calloc(1, sizeof(Texture)));
  *t = Texture32([](size_t) { return 0x00FF8041u; });
  Material m1{}, m2{};
  m1.Scene = m2.Scene = &sc;
  m1.Txtr = m2.Txtr = t;
  m1.Next = &m2;
  MatLib = &m1;
  // BPP is set to 16 for the conversion and back to 32 after the check.
  BPP = 16;
  Unify_Textures(&sc);
  EXPECT_EQ(t->BPP, 16u);
  // Both materials point at t; the expected value is exactly one 5-6-5 conversion (0xFC08)
  // followed by one filter: 0xFC08 & 0xF7DE = 0xF408.
  EXPECT_EQ(t->Data[0] | t->Data[1] << 8, 0xFC08 & 0xF7DE);  // converted and filtered once
  MatLib = nullptr;
  BPP = 32;
  TextureBlocks{*t};
  std::free(t);
}
