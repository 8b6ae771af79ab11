// vga.h -- the virtual display adapter: standard VGA modes and a VBE 2.0 card
// (banked window at A0000h and a linear frame buffer), text memory at B8000h,
// the DAC, the input status port, and the display that shows the current mode.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t Vga_LfbPhysical = 0xE0000000u;
constexpr uint32_t Vga_VramSize = 8u << 20;

struct VgaModeDesc {
  uint16_t number = 3;  // BIOS mode or VBE mode (without the request bits)
  int width = 80, height = 25;  // pixels, or characters for text modes
  int bpp = 4;
  bool text = true;
  bool planar = false;  // 16-colour planar or CGA modes: not shown
  bool vbe = false;
  bool linear = false;  // entered with the linear-frame-buffer bit
  uint32_t pitch = 160;
};

// Video BIOS teletype output (the DOS console writes through it).
void Vga_Teletype(uint8_t ch);
// BIOS services the host side may call directly.
void Vga_SetBiosMode(uint8_t mode);
VgaModeDesc Vga_CurrentMode();
void Vga_GetCursor(int* row, int* col, bool* visible);
// The VBE modes the card offers (numbers, for tests).
std::vector<uint16_t> Vga_VbeModeList();
uint16_t Vga_BankPosition();
uint32_t Vga_BankSwitches();

// ---- display side
struct DisplayPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row
  bool text = false;
};
// Takes the finished frame out of video memory for the display (the host
// calls it while the program waits for the retrace, so frames are whole).
void Display_Capture();
// What the display shows: the last captured frame of a graphics mode, or the
// text memory of a text mode. Returns a serial that changes when it does.
uint64_t Display_Render(DisplayPicture& out);
uint64_t Display_Serial();
// How a finished frame is paced: the real host waits for its next refresh,
// the headless machine moves virtual time on by one frame.
void Display_SetPacer(void (*pacer)());
void Display_SetRefreshMilliHz(uint32_t mhz);
uint32_t Display_RefreshMilliHz();
// Text colours of the 16 attributes, 0x00RRGGBB.
extern const uint32_t Vga_TextColours[16];
