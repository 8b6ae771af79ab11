// vga.cpp -- the virtual display adapter: standard VGA modes and a VBE 2.0
// card. Video memory: the real-mode space holds text memory (B8000h) and the
// 64 KB window (A0000h); a VBE mode keeps its picture in an 8 MB VRAM that
// the window banks into and that the linear frame buffer maps. This file has
// the card's modes, their setting and the teletype; the bank window, the
// video BIOS, the ports and the display are the files beside it.
#include "platform/vga.h"

#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "platform/dpmi_host.h"
#include "platform/pc.h"
#include "platform/vga_card.h"

// Eight bits per channel. DefaultDac shifts each right by 2 for the DAC's six bits, so 0xAA
// becomes 42, 0x55 becomes 21 and 0xFF becomes 63.
const uint32_t Vga_TextColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// The card state shared with the other display files. Functions named ...Locked expect Vga.lock to
// be held already.
VgaCard Vga;

namespace {
// Each entry gives the mode number, width, height and bits per pixel. Vga_FindVbe and
// Vga_VbeModeList read only this table, so a VBE mode exists for the card only if it is listed
// here.
const VbeMode kVbeModes[] = {
    {0x150, 320, 200, 8},  {0x10D, 320, 200, 15}, {0x10E, 320, 200, 16}, {0x10F, 320, 200, 24},
    {0x151, 320, 200, 32}, {0x152, 320, 240, 8},  {0x153, 320, 240, 15}, {0x154, 320, 240, 16},
    {0x155, 320, 240, 24}, {0x156, 320, 240, 32}, {0x100, 640, 400, 8},  {0x157, 640, 400, 15},
    {0x158, 640, 400, 16}, {0x159, 640, 400, 24}, {0x15A, 640, 400, 32}, {0x101, 640, 480, 8},
    {0x110, 640, 480, 15}, {0x111, 640, 480, 16}, {0x112, 640, 480, 24}, {0x15B, 640, 480, 32},
    {0x103, 800, 600, 8},  {0x113, 800, 600, 15}, {0x114, 800, 600, 16}, {0x115, 800, 600, 24},
    {0x15C, 800, 600, 32},
};

void DefaultDac() {
  // 16 text colours, a grey ramp, then a hue wheel at three brightnesses.
  for (int i = 0; i < 16; ++i) {
    Vga.dac[i * 3 + 0] = uint8_t(((Vga_TextColours[i] >> 16) & 0xFF) >> 2);
    Vga.dac[i * 3 + 1] = uint8_t(((Vga_TextColours[i] >> 8) & 0xFF) >> 2);
    Vga.dac[i * 3 + 2] = uint8_t((Vga_TextColours[i] & 0xFF) >> 2);
  }
  for (int i = 16; i < 32; ++i) {
    // Grey ramp: (i - 16) * 63 / 15 runs from 0 to 63 over entries 16 to 31. For example, entry 23
    // gets 7 * 63 / 15 = 29.
    uint8_t v = uint8_t((i - 16) * 63 / 15);
    Vga.dac[i * 3 + 0] = Vga.dac[i * 3 + 1] = Vga.dac[i * 3 + 2] = v;
  }
  for (int i = 32; i < 256; ++i) {
    // There are 24 hues per level, and hi drops by 7 per level. Each of the six four-step segments
    // holds one channel at hi and one at lo, and fades the third. Example: entry 61 is h 5, level
    // 1, so hi is 56, lo is 18, and with segment 1 and f 1, down is 56 - 38 / 4 = 47, giving 47,
    // 56, 18.
    int h = (i - 32) % 24, level = (i - 32) / 24;
    int hi = 63 - level * 7, lo = hi / 3;
    int seg = h / 4, f = h % 4;
    int up = lo + (hi - lo) * f / 4, down = hi - (hi - lo) * f / 4;
    int r = 0, g = 0, b = 0;
    switch (seg) {
      case 0: r = hi, g = up, b = lo; break;
      case 1: r = down, g = hi, b = lo; break;
      case 2: r = lo, g = hi, b = up; break;
      case 3: r = lo, g = down, b = hi; break;
      case 4: r = up, g = lo, b = hi; break;
      default: r = hi, g = lo, b = down; break;
    }
    Vga.dac[i * 3 + 0] = uint8_t(r);
    Vga.dac[i * 3 + 1] = uint8_t(g);
    Vga.dac[i * 3 + 2] = uint8_t(b);
  }
}

void ClearText(int rows, int cols) {
  // Blanks rows * cols cells, two bytes each with no row padding, using attribute 0x07.
  uint8_t* t = RealMem(Vga_Text);
  for (int i = 0; i < rows * cols; ++i) {
    t[i * 2] = ' ';
    t[i * 2 + 1] = 0x07;
  }
}

void ScrollUp() {
  uint8_t* t = RealMem(Vga_Text);
  int cols = Vga.mode.width, rows = Vga.mode.height;
  // Only text modes call this. memmove is needed because source and destination overlap when every
  // row moves up by cols * 2 bytes. The freed last row is then blanked.
  std::memmove(t, t + cols * 2, size_t(cols) * 2 * (rows - 1));
  for (int c = 0; c < cols; ++c) {
    t[((rows - 1) * cols + c) * 2] = ' ';
    t[((rows - 1) * cols + c) * 2 + 1] = 0x07;
  }
}

}  // namespace

const VbeMode* Vga_VbeModes(size_t* count) {
  *count = sizeof kVbeModes / sizeof kVbeModes[0];
  return kVbeModes;
}

const VbeMode* Vga_FindVbe(uint16_t number) {
  for (const VbeMode& m : kVbeModes) {
    // Only the low nine bits are compared, so request bits a caller leaves in the number do not
    // prevent a match.
    if (m.number == (number & 0x1FF)) return &m;
  }
  return nullptr;
}

void Vga_SetBiosModeLocked(uint8_t al) {
  // Bit 7 of AL asks to keep video memory, and the mode itself is the low seven bits.
  bool keep = al & 0x80;
  uint8_t mode = al & 0x7F;
  VgaModeDesc m;
  m.number = mode;
  m.vbe = false;
  switch (mode) {
    case 0: case 1: m.width = 40, m.height = 25, m.bpp = 4, m.text = true, m.pitch = 80; break;
    case 2: case 3: m.width = 80, m.height = 25, m.bpp = 4, m.text = true, m.pitch = 160; break;
    case 7: m.width = 80, m.height = 25, m.bpp = 1, m.text = true, m.pitch = 160; break;
    case 0x13: m.width = 320, m.height = 200, m.bpp = 8, m.text = false, m.pitch = 320; break;
    case 4: case 5: m.width = 320, m.height = 200, m.bpp = 2, m.text = false, m.planar = true, m.pitch = 80; break;
    case 6: m.width = 640, m.height = 200, m.bpp = 1, m.text = false, m.planar = true, m.pitch = 80; break;
    case 0x0D: m.width = 320, m.height = 200, m.bpp = 4, m.text = false, m.planar = true, m.pitch = 40; break;
    case 0x0E: m.width = 640, m.height = 200, m.bpp = 4, m.text = false, m.planar = true, m.pitch = 80; break;
    case 0x0F: m.width = 640, m.height = 350, m.bpp = 1, m.text = false, m.planar = true, m.pitch = 80; break;
    case 0x10: m.width = 640, m.height = 350, m.bpp = 4, m.text = false, m.planar = true, m.pitch = 80; break;
    case 0x11: m.width = 640, m.height = 480, m.bpp = 1, m.text = false, m.planar = true, m.pitch = 80; break;
    case 0x12: m.width = 640, m.height = 480, m.bpp = 4, m.text = false, m.planar = true, m.pitch = 80; break;
    default: return;  // not a mode of this card: the BIOS ignores the call
  }
  // Reached only for a listed mode. Bank, cursor, blink and palette go back to their defaults.
  // Unless bit 7 was set, the screen is cleared: text cells in a text mode, the 64 KB window in a
  // graphics mode.
  Vga.mode = m;
  Vga.bank = 0;
  Vga.curRow = Vga.curCol = 0;
  Vga.blink = true;
  DefaultDac();
  if (!keep) {
    if (m.text) {
      ClearText(m.height, m.width);
    } else {
      std::memset(RealMem(Vga_Window), 0, Vga_WindowSize);
    }
  }
  Display_ModeChanged(m);
}

bool Vga_SetVbeModeLocked(uint16_t bx) {
  // Bit 14 selects the linear frame buffer and bit 15 keeps memory. An unlisted mode returns false
  // with the card untouched. Unlike a BIOS mode set, the cursor is not reset.
  const VbeMode* vm = Vga_FindVbe(bx & 0x3FFF);
  if (!vm) return false;
  VgaModeDesc m;
  m.number = vm->number;
  m.width = vm->width;
  m.height = vm->height;
  m.bpp = vm->bpp;
  m.text = false;
  m.vbe = true;
  m.linear = (bx & 0x4000) != 0;
  // Only pitch * height bytes of VRAM are cleared below, not the whole 8 MB.
  m.pitch = uint32_t(vm->width * Vga_BytesPerPixel(vm->bpp));
  Vga.mode = m;
  Vga.bank = 0;
  DefaultDac();
  if (!(bx & 0x8000)) {
    std::memset(Vga.vram, 0, size_t(m.pitch) * m.height);
    std::memset(RealMem(Vga_Window), 0, Vga_WindowSize);
  } else {
    // Keeping memory reloads the window from bank 0, set just above, so the window shows the kept
    // picture rather than stale bytes.
    VgaBank_Load();
  }
  Display_ModeChanged(m);
  return true;
}

// Video memory is an anonymous mapping, whose pages the system hands out
// zeroed when first touched, so clearing the 8 MB at every machine start
// costs nothing until a mode draws there.
void Vga_Init() {
  std::lock_guard<std::recursive_mutex> lk(Vga.lock);
  // The first call creates VRAM. Later calls, for a new machine, zero the existing memory instead
  // of mapping it again.
  if (!Vga.vram) {
    void* m = mmap(nullptr, Vga_VramSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // aligned_alloc memory is not zeroed on its own, hence the memset. If neither allocation
    // works, the program aborts.
    Vga.vramMapped = m != MAP_FAILED;
    if (!Vga.vramMapped) {
      m = std::aligned_alloc(4096, Vga_VramSize);
      if (!m) std::abort();
      std::memset(m, 0, Vga_VramSize);
    }
    Vga.vram = static_cast<uint8_t*>(m);
  } else if (!Vga.vramMapped || madvise(Vga.vram, Vga_VramSize, MADV_DONTNEED) != 0) {
    std::memset(Vga.vram, 0, Vga_VramSize);
  }
  Vga.cursorHidden = false;
  Vga.blink = true;
  Vga.bankSwitches = 0;
  Vga.dacWrite = Vga.dacRead = 0;
  Vga.dacPhase = Vga.dacReadPhase = 0;
  // Mode 3 without bit 7 clears the text screen and tells the display. The port and BIOS handlers
  // are registered after that, and the frame buffer's physical range last, once Vga.vram is set.
  Vga_SetBiosModeLocked(3);
  VgaPorts_Register();
  VideoBios_Register();
  Dpmi_RegisterPhysicalRange(Vga_LfbPhysical, Vga_VramSize, Vga.vram);
}

void Vga_Teletype(uint8_t ch) {
  std::lock_guard<std::recursive_mutex> lk(Vga.lock);
  // Outside text modes the cursor still moves on an 80 x 25 grid, but nothing is drawn.
  int cols = Vga.mode.text ? Vga.mode.width : 80, rows = Vga.mode.text ? Vga.mode.height : 25;
  switch (ch) {
    // The bell is ignored. Backspace moves left without erasing and stops at column 0. Line feed
    // keeps the column and scrolls at the bottom row in text modes. Carriage return only resets
    // the column.
    case 7: return;
    case 8:
      if (Vga.curCol > 0) --Vga.curCol;
      return;
    case 10:
      if (++Vga.curRow >= rows) {
        Vga.curRow = rows - 1;
        if (Vga.mode.text) ScrollUp();
      }
      return;
    case 13: Vga.curCol = 0; return;
    default: break;
  }
  if (Vga.mode.text) {
    // Only the character byte is written, so the cell keeps its attribute.
    uint8_t* cell = RealMem(Vga_Text) + (Vga.curRow * cols + Vga.curCol) * 2;
    cell[0] = ch;
  }
  // Past the last column the cursor wraps to the next row, scrolling when it leaves the last one.
  if (++Vga.curCol >= cols) {
    Vga.curCol = 0;
    if (++Vga.curRow >= rows) {
      Vga.curRow = rows - 1;
      if (Vga.mode.text) ScrollUp();
    }
  }
}

void Vga_SetBiosMode(uint8_t mode) {
  std::lock_guard<std::recursive_mutex> lk(Vga.lock);
  Vga_SetBiosModeLocked(mode);
}

VgaModeDesc Vga_CurrentMode() {
  std::lock_guard<std::recursive_mutex> lk(Vga.lock);
  return Vga.mode;
}

void Vga_GetCursor(int* row, int* col, bool* visible) {
  std::lock_guard<std::recursive_mutex> lk(Vga.lock);
  *row = Vga.curRow;
  *col = Vga.curCol;
  *visible = !Vga.cursorHidden;
}

// Needs no lock: it reads only the constant table.
std::vector<uint16_t> Vga_VbeModeList() {
  std::vector<uint16_t> v;
  for (const VbeMode& m : kVbeModes) v.push_back(m.number);
  return v;
}

uint16_t Vga_BankPosition() {
  std::lock_guard<std::recursive_mutex> lk(Vga.lock);
  return Vga.bank;
}

// Read without the lock because bankSwitches is atomic.
uint32_t Vga_BankSwitches() { return Vga.bankSwitches.load(); }

