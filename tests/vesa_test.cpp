// The video unit: flip selection and bit layouts, the pictures the display
// shows in each mode, mode discovery and the menu with "VMS.CFG", text and
// palettes, Modulate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "engine/DPMI/DPMI.h"
#include "engine/ISR/ISR.h"
#include "engine/VESA/VESA.h"
#include "platform/console.h"
#include "platform/vga.h"
#include "tests/guest.h"
#include "tests/screen.h"
#include "tests/levels.h"

namespace {
std::string Start(MachineConfig cfg = {}) {
  std::string dir = FreshScreen(cfg);
  for (auto& k : Keyboard) k = 0;
  return dir;
}

void Use(uint16_t vbe, bool linear) {
  if (linear) {
    VBE2_Driver(uint16_t(vbe | 0x4000));
  } else {
    VESA_Driver(vbe);
  }
  VESA_Surface2Global(Screen);
}

void Fill(uint32_t (*f)(int, int)) {
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint32_t v = f(x, y);
      std::memcpy(Screen->Data + (size_t(y) * 320 + size_t(x)) * 4, &v, 4);
    }
  }
}

uint32_t TestPattern(int x, int y) { return uint32_t((x * 255 / 319) << 16 | (y * 255 / 239) << 8 | ((x ^ y) & 0xFF)); }

DisplayPicture Shown() {
  DisplayPicture p;
  Display_Capture();
  Display_Render(p);
  return p;
}

uint32_t Expand(uint32_t v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); }
}  // namespace

TEST(Flips, Selection) {
  Start();
  struct Case {
    uint16_t mode;
    bool linear;
    FlipRoutine want;
    int reserved;
  } cases[] = {{0x156, true, Flip_Linear, 0},      {0x156, false, Flip_Banks, 0},
               {0x15B, true, Flip_DPixel_32, 0},   {0x15A, true, Flip_Impossible, 0},
               {0x152, true, Flip_Fake32_8, 1},    {0x152, false, Flip_Impossible, 0},
               {0x154, true, Flip_Conv32_16, 0},   {0x153, true, Flip_Conv32_15, 0},
               {0x155, true, Flip_Conv32_24, 0},   {0x151, true, Flip_YMLinear, 0},
               {0x112, true, Flip_Impossible, 0}};
  for (const Case& c : cases) {
    Use(c.mode, c.linear);
    EXPECT_EQ(Screen->Flip, c.want) << std::hex << c.mode << " linear " << c.linear;
    EXPECT_EQ(Palette_Reserved, c.reserved) << std::hex << c.mode;
    EXPECT_EQ(Direct_FLIP, c.mode == 0x156 && c.linear ? 1 : 0);
  }
  // Text 80 x 25 and 40 x 25: no cell per pixel for a 320 x 240 surface, so
  // the page is scaled into the cells.
  VGA_Driver(3);
  EXPECT_EQ(Screen->Flip, Flip_TextHalf32);
  EXPECT_EQ(Screen->YOffs[239], 76480);
  VGA_Driver(1);
  EXPECT_EQ(Screen->Flip, Flip_TextHalf32);
}

namespace {
constexpr uint32_t kCga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
int g_cols = 80;
// Half cell (column, half row) of the text screen a page pixel falls in.
int HalfCol(int x) { return x * g_cols / 320; }
int HalfRow(int y) { return ((y + 1) * 50 - 1) / 240; }  // half row h starts at h * 240 / 50
int ColourOf(int c, int h) { return (c * 3 + h * 5) % 16; }
}  // namespace

TEST(Flips, TextHalfBlocks) {
  for (int mode : {3, 1}) {
    Start();
    VGA_Driver(uint16_t(mode));
    VESA_Surface2Global(Screen);
    g_cols = VMode.XRes;
    ASSERT_EQ(g_cols, mode == 3 ? 80 : 40);
    // Every half cell one text colour: each cell shows the upper half block
    // in the top one's colour over the bottom one's.
    Fill([](int x, int y) { return kCga[ColourOf(HalfCol(x), HalfRow(y))]; });
    Flip(Screen);
    int bad = 0;
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < g_cols; ++c) {
        const uint8_t* cell = VGAPtr + (r * g_cols + c) * 2;
        bad += cell[0] != 0xDF || cell[1] != (ColourOf(c, 2 * r) | ColourOf(c, 2 * r + 1) << 4);
      }
    }
    EXPECT_EQ(bad, 0) << "mode " << mode;
    // The display shows the bright backgrounds (blinking switched off): the
    // top and bottom of a cell with colours 15 over 12.
    Fill([](int, int y) { return y < 240 / 50 ? 0xFFFFFFu : 0xFF5555u; });
    Flip(Screen);
    DisplayPicture p = Shown();
    ASSERT_EQ(p.width, g_cols * 8);
    EXPECT_EQ(VGAPtr[1], 0xCF);
    EXPECT_EQ(p.pixels[1 * size_t(p.width)], 0xFFFFFFu);
    EXPECT_EQ(p.pixels[12 * size_t(p.width)], 0xFF5555u);  // above the cursor's rows
    // A half cell is the mean of its pixels, not one of them: white and
    // black columns make dark grey.
    Fill([](int x, int) { return x % 2 ? 0xFFFFFFu : 0u; });
    Flip(Screen);
    EXPECT_EQ(VGAPtr[(12 * g_cols + 7) * 2 + 1], 0x88);
    // A mode set switches blinking back on.
    Vga_SetBiosMode(uint8_t(mode | 0x80));  // keep the memory
    VGAPtr[0] = ' ';
    VGAPtr[1] = 0xF0;
    EXPECT_EQ(Shown().pixels[12 * size_t(g_cols * 8)], 0xAAAAAAu) << "mode " << mode;
  }
}

TEST(Flips, BitLayouts) {
  Start();
  Fill([](int, int) { return 0x00FF8040u; });
  Use(0x154, true);
  Flip(Screen);
  EXPECT_EQ(VGAPtr[0] | VGAPtr[1] << 8, 0xFC08);
  Use(0x153, true);
  Flip(Screen);
  EXPECT_EQ(VGAPtr[0] | VGAPtr[1] << 8, 0x7E08);
  Use(0x152, true);
  Flip(Screen);
  EXPECT_EQ(VGAPtr[0], 0xF1);  // 111 100 01
  const uint8_t* e = VESA_Pal + 0xF1 * 3;
  EXPECT_EQ(e[0], 7 * 8 + 4);
  EXPECT_EQ(e[1], 4 * 8 + 4);
  EXPECT_EQ(e[2], 1 * 16 + 8);
  Use(0x155, true);
  Flip(Screen);
  EXPECT_EQ(std::memcmp(VGAPtr, "\x40\x80\xFF\x40\x80\xFF", 6), 0);
  // Text cells: red 200, green 100, blue 0 -> character 219, attribute 0Ch.
  Fill([](int, int) { return 0x00C86400u; });
  std::vector<uint8_t> cells(320 * 240 * 2);
  VGAPtr = cells.data();
  Flip_Text32(Screen);
  EXPECT_EQ(cells[0], 219);
  EXPECT_EQ(cells[1], 0x0C);
  Fill([](int x, int) { return x % 2 ? 0x00555555u : 0x00808080u; });  // dim grey: 0; bright: 7 + 8
  Flip_Text32(Screen);
  EXPECT_EQ(cells[1], 0x0F);
  EXPECT_EQ(cells[3], 0x08);
}

namespace {
// A 32-bit page of odd size, so every wide loop leaves pixels to the next
// narrower one, flipped straight into a target with a guard band.
struct OddPage {
  static constexpr int32_t W = 37, H = 5;
  std::vector<uint8_t> data;
  std::vector<int32_t> yoffs;
  VESA_Surface s{};
  explicit OddPage(int32_t bpp) {
    std::mt19937 rng{uint32_t(bpp)};
    data.resize(size_t(W * H * 4));
    for (uint8_t& b : data) b = uint8_t(rng());
    for (int32_t y = 0; y < H; ++y) yoffs.push_back(y * W);
    s.Data = data.data();
    s.XRes = W, s.YRes = H, s.BPP = bpp, s.CPP = (bpp + 1) / 8, s.BPSL = W * s.CPP;
    s.PageSize = W * H * s.CPP;
    s.YOffs = yoffs.data();
  }
  // The flip's bytes, and the guard beyond them.
  std::vector<uint8_t> Flip(FlipRoutine flip) {
    std::vector<uint8_t> out(size_t(W * H * 4 * 4) + 64, 0xA5);
    s.Target = VGAPtr = out.data();
    flip(&s);
    return out;
  }
};
}  // namespace

TEST(Flips, EveryLevelWritesThePortableBytes) {
  Start();
  const struct {
    const char* name;
    FlipRoutine flip;
    int32_t bpp;
  } cases[] = {{"Conv32_15", Flip_Conv32_15, 32}, {"Conv32_16", Flip_Conv32_16, 32},
               {"Conv32_24", Flip_Conv32_24, 32}, {"Fake32_8", Flip_Fake32_8, 32},
               {"Text32", Flip_Text32, 32},       {"DPixel_32", Flip_DPixel_32, 32},
               {"DPixel_16", Flip_DPixel_16, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OddPage page(c.bpp);
    std::vector<uint8_t> portable = ExpectSameBytesAtEveryLevel([&] { return page.Flip(c.flip); });
    EXPECT_NE(portable[0], 0xA5);
  }
  // The half-block text modes, whose cells are whole groups of four pixels.
  for (int mode : {3, 1}) {
    VGA_Driver(uint16_t(mode));
    VESA_Surface2Global(Screen);
    ASSERT_EQ(Screen->Flip, Flip_TextHalf32);
    std::mt19937 rng{uint32_t(mode)};
    for (int i = 0; i < PageSize; ++i) Screen->Data[i] = uint8_t(rng());
    const size_t bytes = size_t(VMode.XRes) * size_t(VMode.YRes) * 2;
    ExpectSameBytesAtEveryLevel([&] {
      std::memset(VGAPtr, 0, bytes);
      Flip(Screen);
      return std::vector<uint8_t>(VGAPtr, VGAPtr + bytes);
    });
  }
}

TEST(Flips, BankedCopySplit) {
  Start();
  Use(0x156, false);
  ASSERT_EQ(Granola, 1);
  Fill(TestPattern);
  uint32_t before = Vga_BankSwitches();
  Flip(Screen);
  // 307200 bytes: four whole windows (banks 0 to 3) and 45056 bytes in bank 4.
  EXPECT_EQ(Vga_BankSwitches() - before, 5u);
  EXPECT_EQ(Vga_BankPosition(), 4);
  DisplayPicture p = Shown();
  ASSERT_EQ(p.width, 320);
  for (int y = 0; y < 240; y += 7) {
    for (int x = 0; x < 320; x += 11) ASSERT_EQ(p.pixels[size_t(y) * 320 + size_t(x)], TestPattern(x, y)) << x << "," << y;
  }
}

// The window shows the selected bank and keeps what the program wrote there
// through later switches, re-selecting the bank it shows included; the display
// sees the same bytes.
TEST(Flips, BankWindowKeepsWrites) {
  Start();
  Use(0x156, false);
  auto select = [](uint16_t bank) {
    DPMI_Regs r{};
    r.AX = 0x4F05;
    r.DX = bank;
    DPMI_int86(0x10, &r, &r);
    ASSERT_EQ(r.AX, 0x004F);
  };
  struct Step {
    uint16_t bank;
    uint32_t at, value;  // written at window offset at after selecting bank
  } steps[] = {{1, 100, 0x00112233}, {2, 200, 0x00445566}, {2, 300, 0x00778899}, {1, 104, 0x00AABBCC}};
  for (const Step& s : steps) {
    select(s.bank);
    std::memcpy(VGAPtr + s.at, &s.value, 4);
  }
  select(2);
  uint32_t v;
  std::memcpy(&v, VGAPtr + 200, 4);
  EXPECT_EQ(v, 0x00445566u);
  std::memcpy(&v, VGAPtr + 300, 4);
  EXPECT_EQ(v, 0x00778899u);
  DisplayPicture p = Shown();
  for (const Step& s : steps) {
    size_t pixel = (size_t(s.bank) * 65536 + s.at) / 4;
    EXPECT_EQ(p.pixels[pixel], s.value) << s.bank << " " << s.at;
  }
}

TEST(Display, TestPageInEachMode) {
  struct Case {
    uint16_t mode;
    bool linear;
    int w, h, bits;
  } cases[] = {{0x156, true, 320, 240, 32},  {0x156, false, 320, 240, 32}, {0x15B, true, 640, 480, 32},
               {0x152, true, 320, 240, 8},   {0x154, true, 320, 240, 16},  {0x153, true, 320, 240, 15},
               {0x155, true, 320, 240, 24},  {0x151, true, 320, 200, 32}};
  for (const Case& c : cases) {
    Start();
    Use(c.mode, c.linear);
    if (Palette_Reserved) Set_Palette(VESA_Pal);  // as SetGraphicsMode does
    Fill(TestPattern);
    Flip(Screen);
    DisplayPicture p = Shown();
    ASSERT_EQ(p.width, c.w) << std::hex << c.mode;
    ASSERT_EQ(p.height, c.h);
    int bad = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        int sx = c.w == 640 ? x / 2 : x, sy = c.h == 480 ? y / 2 : y;
        uint32_t s = TestPattern(sx, sy), r = s >> 16, g = (s >> 8) & 0xFF, b = s & 0xFF, want = s;
        if (c.bits == 16) want = Expand(r >> 3, 5) << 16 | Expand(g >> 2, 6) << 8 | Expand(b >> 3, 5);
        if (c.bits == 15) want = Expand(r >> 3, 5) << 16 | Expand(g >> 3, 5) << 8 | Expand(b >> 3, 5);
        if (c.bits == 8) {
          uint32_t i = (r >> 5) << 5 | (g >> 5) << 2 | (b >> 6);
          want = Expand((i >> 5) * 8 + 4, 6) << 16 | Expand(((i >> 2) & 7) * 8 + 4, 6) << 8 | Expand((i & 3) * 16 + 8, 6);
        }
        bad += p.pixels[size_t(y) * size_t(c.w) + size_t(x)] != want;
      }
    }
    EXPECT_EQ(bad, 0) << std::hex << c.mode << " linear " << c.linear;
  }
}

TEST(Modes, ListSortedDeduplicatedByDriver) {
  Start();
  VGA_Driver_Apply();
  VESA_Driver_Apply();
  VBE2_Driver_Apply();
  Mdset_Available();
  EXPECT_EQ(VMdMenuTotal, 7);
  int n640x480x32 = 0, prevKey = -1;
  for (Video_entry* e = VE_Root; e; e = e->Next) {
    int key = e->Format * 1000000 + e->XRes * 1000 + e->YRes;
    EXPECT_GT(key, prevKey);  // sorted, unique
    prevKey = key;
    if (e->Format == 7 && e->XRes == 640 && e->YRes == 480) {
      ++n640x480x32;
      EXPECT_STREQ(e->Name, "VBE 2.0");
      EXPECT_EQ(e->DriverID, 0x1200);
    }
    if (e->Format == 3 && e->XRes == 320 && e->YRes == 200) {
      EXPECT_STREQ(e->Name, "VBE 2.0");  // it replaced VGA mode 13h
    }
  }
  EXPECT_EQ(n640x480x32, 1);
}

TEST(Modes, PlainVgaCard) {
  MachineConfig cfg;
  cfg.vbeVersion = 0;
  Start(cfg);
  EXPECT_EQ(VBE_Detect(), 0);
  VGA_Driver_Apply();
  VESA_Driver_Apply();
  VBE2_Driver_Apply();
  Mdset_Available();
  ASSERT_EQ(VMdMenuTotal, 3);
  EXPECT_STREQ(VFormat_Modules[VMdMenuItems[0]], "Text Mode (ANSI GFX)");
  EXPECT_STREQ(VFormat_Modules[VMdMenuItems[1]], "4BPP/16 Colors (EGA)");
  EXPECT_STREQ(VFormat_Modules[VMdMenuItems[2]], "8BPP/256 Colors (VGA)");
  std::vector<std::pair<int, int>> text;
  for (Video_entry* e = VE_Root; e; e = e->Next) {
    if (e->Format == 1) text.emplace_back(e->XRes, e->Mode);
  }
  EXPECT_EQ(text, (std::vector<std::pair<int, int>>{{40, 0}, {80, 2}}));
}

TEST(Modes, MenuPreselectionFromVmsCfg) {
  struct Case {
    const char* cfg;  // nullptr: no file
    uint16_t vbe;
    const char* written;
  } cases[] = {{nullptr, 0x200, "0\n0\n"},         {"6\n1\n", 0x200, "6\n1\n"},   {"", 0x200, "0\n0\n"},
               {"abc\n2\n", 0x200, "0\n0\n"},      {"-1\n3\n", 0x200, "0\n0\n"},  {"99999999999\n1\n", 0x200, "0\n0\n"},
               {"7\n1\n", 0x200, "0\n0\n"},        {"6\n-4\n", 0x200, "6\n0\n"},  {"2\n7\n", 0, "2\n0\n"},
               {"6\n4\n", 0x200, "6\n4\n"},        {"6\n9\n", 0x200, "6\n0\n"}};
  for (const Case& c : cases) {
    MachineConfig cfg;
    cfg.vbeVersion = c.vbe;
    std::string dir = Start(cfg);
    if (c.cfg) WriteBytes(dir + "/VMS.CFG", std::vector<uint8_t>(c.cfg, c.cfg + std::strlen(c.cfg)));
    Keyboard[Key_Enter] = 1;  // Enter on the first pass: the preselection is applied
    uint8_t chosen = 0;
    ASSERT_EQ(RunGuest([&] { chosen = Modesetup(); }), 0);
    EXPECT_EQ(chosen, 1);
    std::vector<uint8_t> w = ReadBytes(dir + "/VMS.CFG");
    EXPECT_EQ(std::string(w.begin(), w.end()), c.written) << (c.cfg ? c.cfg : "(none)");
  }
  // The default data set's choice enters 320 x 240 x 32 through VBE 2.0.
  std::string dir = Start();
  WriteBytes(dir + "/VMS.CFG", {'6', '\n', '1', '\n'});
  Keyboard[Key_Enter] = 1;
  RunGuest([] { Modesetup(); });
  EXPECT_EQ(VMode.XRes, 320);
  EXPECT_EQ(VMode.YRes, 240);
  EXPECT_EQ(VMode.BPP, 32);
  EXPECT_EQ(VMode.Driver, 0x1200u);
  EXPECT_TRUE(Vga_CurrentMode().linear);
}

TEST(Modes, EscapeLeavesTheMenu) {
  Start();
  Keyboard[Key_Escape] = 1;
  uint8_t chosen = 9;
  RunGuest([&] { chosen = Modesetup(); });
  EXPECT_EQ(chosen, 0);
}

TEST(Text, WrapLineFeedAndBottomClipping) {
  Start();
  Use(0x156, true);
  // A font of 4 x 4 cells, every glyph a filled square, all widths 3.
  Font f{};
  f.Width = 4;
  f.Height = 4;
  f.Bits = 1;
  f.CellSize = 16;
  std::vector<uint8_t> glyphs(128 * 16, 1), widths(128, 3);
  f.Glyphs = glyphs.data();
  f.Widths = widths.data();
  Active_Font = &f;
  std::memset(VPage, 0, size_t(PageSize));
  auto px = [](int x, int y) { return VPage[(size_t(y) * 320 + size_t(x)) * 4]; };
  EXPECT_EQ(OutTextXY(VPage, 0, 0, "AB", 0x7F), 0);
  EXPECT_EQ(px(0, 0), 0x7F);
  EXPECT_EQ(px(2, 3), 0x7F);
  EXPECT_EQ(px(3, 0), 0);     // glyph drawn 3 wide
  EXPECT_EQ(px(5, 0), 0x7F);  // next at x + 3 + 2
  // A line feed moves to x = 0, 6 rows down, and draws its own glyph there.
  EXPECT_EQ(OutTextXY(VPage, 100, 10, "A\nB", 0x11), 16);
  EXPECT_EQ(px(0, 16), 0x11);
  EXPECT_EQ(px(5, 16), 0x11);
  // Wrapping before 2 pixels from the right edge.
  EXPECT_EQ(OutTextXY(VPage, 314, 40, "A", 0x22), 40);  // 314 + 3 + 2 = 319: still fits
  EXPECT_EQ(OutTextXY(VPage, 315, 40, "A", 0x22), 46);  // 320: wraps
  EXPECT_EQ(px(0, 46), 0x22);
  // Text starting at YRes - Height draws nothing and returns y.
  std::vector<uint8_t> before(VPage, VPage + PageSize);
  EXPECT_EQ(OutTextXY(VPage, 0, 236, "A", 0x33), 236);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), VPage));
  Active_Font = nullptr;
}

TEST(Palette, RefusalsAndTheDac) {
  Start();
  Use(0x100, true);  // 640 x 400 x 8: a palette of its own
  std::vector<uint8_t> pal(768);
  for (int i = 0; i < 768; ++i) pal[size_t(i)] = uint8_t(i % 64);
  Set_Palette(pal.data());
  outp(0x3C7, 5);
  EXPECT_EQ(inp(0x3C9), 15);  // entry 5: 15, 16, 17
  EXPECT_EQ(inp(0x3C9), 16);
  Use(0x152, true);  // the 3-3-2 palette is in use: others are refused
  ASSERT_EQ(Palette_Reserved, 1);
  Set_Palette(VESA_Pal);
  Set_Palette(pal.data());
  outp(0x3C7, 0xF1);
  EXPECT_EQ(inp(0x3C9), 60);
  Use(0x156, true);  // no palette at 32 bits
  EXPECT_EQ(VESA_Pal, nullptr);
}

TEST(ModulateTest, ExampleAndTheRuleAtEveryLevel) {
  Start();
  Use(0x156, true);
  VESA_Surface other = *Screen;
  std::vector<uint8_t> page(static_cast<size_t>(PageSize));
  other.Data = page.data();
  for (int i = 0; i < PageSize; i += 4) {
    std::memcpy(&page[size_t(i)], "\x40\x80\xFF\x00", 4);
    std::memcpy(Screen->Data + i, "\x40\x80\xFF\x00", 4);
  }
  Modulate(&other, Screen, 0x80808080u, 0x80808080u);
  EXPECT_EQ(std::memcmp(Screen->Data + 400, "\x40\x80\xFE\x00", 4), 0);  // 00FE8040
  std::mt19937 rng(2);
  for (uint8_t& b : page) b = uint8_t(rng());
  std::vector<uint8_t> start(static_cast<size_t>(PageSize));
  for (uint8_t& b : start) b = uint8_t(rng());
  // A source page seven pixels short: no wide loop ends on a whole step.
  other.PageSize = PageSize - 28;
  const size_t n = size_t(other.PageSize);
  std::vector<uint8_t> out = ExpectSameBytesAtEveryLevel([&] {
    std::memcpy(Screen->Data, start.data(), start.size());
    Modulate(&other, Screen, 0xA0A0A0, 0xD0D0D0);
    return std::vector<uint8_t>(Screen->Data, Screen->Data + PageSize);
  });
  for (size_t k = 0; k < start.size(); ++k) {  // the rule, byte by byte, and nothing past the shorter page
    uint32_t ws = (0xA0A0A0u >> (8 * (k & 3))) & 0xFF, wt = (0xD0D0D0u >> (8 * (k & 3))) & 0xFF;
    uint32_t v = ((page[k] * ws) >> 8) + ((start[k] * wt) >> 8);
    ASSERT_EQ(out[k], k < n ? std::min(v, 255u) : start[k]) << k;
  }
  VESA_Surface eight = other;
  eight.BPP = 8;
  Modulate(&eight, Screen, 0x80808080u, 0);  // only 32-bit surfaces
  EXPECT_TRUE(std::equal(out.begin(), out.end(), Screen->Data));
}
