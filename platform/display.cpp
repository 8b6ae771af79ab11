// display.cpp -- the display: the frame it shows, taken out of video memory
// when the program has finished one, rendered to RGB for a window or a
// capture (text modes in the 8x16 character set), and how finished frames
// are paced.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/pc.h"
#include "platform/textfont.h"
#include "platform/vga_card.h"

namespace {
// The frame the display shows for graphics modes.
struct Front {
  // Copied from the card when a frame is finished, so later drawing does not show until the next
  // finished frame.
  VgaModeDesc mode;
  // Raw bytes in the mode's own layout, pitch bytes per row.
  std::vector<uint8_t> pixels;
  // 256 palette entries of three 6-bit values each.
  uint8_t dac[768];
} g_front;
// Bumped on each finished frame and mode change. A display redraws when the value differs from the
// one it last rendered.
std::atomic<uint64_t> g_serial{1};
void (*g_pacer)() = nullptr;
// In millihertz: 70000 is 70 Hz.
std::atomic<uint32_t> g_refresh{70000};

// Each cell is a character byte followed by an attribute byte, drawn 8x16, so 80x25 text becomes
// 640x400 pixels.
void TextPicture(DisplayPicture& out, const uint8_t* text, int cols, int rows, int curRow, int curCol,
                 bool cursor, bool blink) {
  out.text = true;
  out.width = cols * 8;
  out.height = rows * 16;
  out.pixels.assign(size_t(out.width) * out.height, 0);
  // Toggles every 267 ms. At 0.5 s, 500/267 is 1, which is odd, so the cursor is off.
  bool blinkOn = (uint64_t(Clock_Now() * 1000) / 267) % 2 == 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      uint8_t ch = text[(r * cols + c) * 2], at = text[(r * cols + c) * 2 + 1];
      // The foreground is the low nibble. With blink on, attribute bit 7 is not colour, so 0x9F
      // gives background 1 instead of 9.
      uint32_t fg = Vga_TextColours[at & 15], bg = Vga_TextColours[(at >> 4) & (blink ? 7 : 15)];
      for (int y = 0; y < 16; ++y) {
        uint8_t bits = TextFont8x16[ch][y];
        // The cursor fills the cell's two bottom scan lines.
        if (cursor && blinkOn && r == curRow && c == curCol && y >= 14) bits = 0xFF;
        uint32_t* row = &out.pixels[size_t(r * 16 + y) * out.width + c * 8];
        for (int x = 0; x < 8; ++x) row[x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
  }
}

// Scales 6-bit DAC values to 8 bits by repeating the top bits: 63 becomes 255, 32 becomes 130.
uint32_t Expand6(uint8_t v) { return uint32_t((v << 2) | (v >> 4)); }
}  // namespace

void Display_ModeChanged(const VgaModeDesc& m) {
  g_front.mode = m;
  g_front.pixels.clear();
  // The cleared pixels render as black until the next capture.
  g_serial.fetch_add(1);
}

// VBE modes copy linear video memory after the bank is flushed, capped at its size. Other packed
// modes copy the real-memory window. Text and planar modes keep no pixels.
void Display_Capture() {
  std::lock_guard<std::recursive_mutex> lk(Vga.lock);
  const VgaModeDesc& m = Vga.mode;
  g_front.mode = m;
  std::memcpy(g_front.dac, Vga.dac, sizeof Vga.dac);
  if (m.text) {
    g_front.pixels.clear();
  } else if (m.vbe) {
    VgaBank_Flush();
    size_t bytes = std::min<size_t>(size_t(m.pitch) * m.height, Vga_VramSize);
    g_front.pixels.assign(Vga.vram, Vga.vram + bytes);
  } else if (!m.planar) {
    size_t bytes = size_t(m.pitch) * m.height;
    g_front.pixels.assign(RealMem(Vga_Window), RealMem(Vga_Window) + bytes);
  } else {
    g_front.pixels.clear();
  }
}

void Display_FrameDone() {
  g_serial.fetch_add(1);
  if (g_pacer) g_pacer();
}

uint32_t Display_RefreshRate() { return g_refresh.load(); }

// Text modes add elapsed milliseconds, so the value changes every millisecond and the cursor blink
// gets redrawn.
uint64_t Display_Serial() {
  std::lock_guard<std::recursive_mutex> lk(Vga.lock);
  // Text screens change without frames: let the display redraw them always.
  return Vga.mode.text ? g_serial.load() + uint64_t(Clock_Now() * 1000) : g_serial.load();
}

uint64_t Display_Render(DisplayPicture& out) {
  std::lock_guard<std::recursive_mutex> lk(Vga.lock);
  if (Vga.mode.text) {
    // A 1-bpp text mode reads the monochrome buffer.
    const uint8_t* text = RealMem(Vga.mode.bpp == 1 ? Vga_Mono : Vga_Text);
    TextPicture(out, text, Vga.mode.width, Vga.mode.height, Vga.curRow, Vga.curCol, !Vga.cursorHidden, Vga.blink);
    return g_serial.load();
  }
  const VgaModeDesc& m = g_front.mode;
  out.text = false;
  out.width = m.width;
  out.height = m.height;
  out.pixels.assign(size_t(m.width) * m.height, 0);
  // Planar modes, and a buffer shorter than the mode needs, give a black picture of the mode's
  // size.
  if (m.text || m.planar || g_front.pixels.size() < size_t(m.pitch) * m.height) return g_serial.load();
  const uint8_t* src = g_front.pixels.data();
  for (int y = 0; y < m.height; ++y) {
    const uint8_t* row = src + size_t(y) * m.pitch;
    uint32_t* dst = &out.pixels[size_t(y) * m.width];
    for (int x = 0; x < m.width; ++x) {
      uint32_t c = 0;
      switch (m.bpp) {
        case 8: {
          const uint8_t* p = g_front.dac + row[x] * 3;
          c = Expand6(p[0]) << 16 | Expand6(p[1]) << 8 | Expand6(p[2]);
          break;
        }
        case 15: {
          uint16_t w = uint16_t(row[x * 2] | row[x * 2 + 1] << 8);
          uint32_t r = (w >> 10) & 31, g = (w >> 5) & 31, b = w & 31;
          // 5-5-5 little-endian, with the top bit ignored. Each 5-bit value is widened by
          // repeating its top bits, so 31 becomes 255.
          c = ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
          break;
        }
        case 16: {
          uint16_t w = uint16_t(row[x * 2] | row[x * 2 + 1] << 8);
          uint32_t r = (w >> 11) & 31, g = (w >> 5) & 63, b = w & 31;
          // 5-6-5: the 6-bit green widens like the DAC, so 63 becomes 255.
          c = ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
          break;
        }
        // Memory order is blue, green, red. At 32 bpp the fourth byte is ignored.
        case 24: c = uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3]; break;
        case 32: c = uint32_t(row[x * 4 + 2]) << 16 | uint32_t(row[x * 4 + 1]) << 8 | row[x * 4]; break;
        // Other depths stay black.
        default: break;
      }
      dst[x] = c;
    }
  }
  return g_serial.load();
}

// Called after each finished frame, with no argument; nullptr means frames are not paced.
void Display_SetPacer(void (*pacer)()) { g_pacer = pacer; }
void Display_SetRefreshMilliHz(uint32_t mhz) { g_refresh = mhz; }
uint32_t Display_RefreshMilliHz() { return g_refresh.load(); }
