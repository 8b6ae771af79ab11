// vga_card.h -- the display adapter's state, shared by its pieces: the card
// and its modes (vga.cpp), the bank window (vga_bank.cpp), the video BIOS
// (video_bios.cpp), the ports (vga_ports.cpp) and the display (display.cpp).
// Everything here is guarded by the card's lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/vga.h"

constexpr uint32_t Vga_Window = 0xA0000, Vga_Text = 0xB8000, Vga_Mono = 0xB0000;
constexpr uint32_t Vga_WindowSize = 0x10000;

struct VgaCard {
  std::recursive_mutex lock;
  uint8_t* vram = nullptr;  // Vga_VramSize bytes, page-aligned like a card's aperture
  bool vramMapped = false;
  VgaModeDesc mode;
  uint16_t bank = 0;
  std::atomic<uint32_t> bankSwitches{0};
  uint8_t dac[768] = {};
  uint8_t dacWrite = 0, dacRead = 0;
  int dacPhase = 0, dacReadPhase = 0;
  int curRow = 0, curCol = 0;
  bool cursorHidden = false;
  // Attribute bit 7: blinking (the BIOS default) or the bright half of the
  // background colours (INT 10h 1003h with BL 0).
  bool blink = true;
};
extern VgaCard Vga;

// ---- the card (vga.cpp)
struct VbeMode {
  uint16_t number;
  int width, height, bpp;
};
const VbeMode* Vga_FindVbe(uint16_t number);
const VbeMode* Vga_VbeModes(size_t* count);
inline int Vga_BytesPerPixel(int bpp) { return (bpp + 1) / 8; }
void Vga_SetBiosModeLocked(uint8_t al);  // AL of int 10h AH=00h; ignored for modes the card lacks
bool Vga_SetVbeModeLocked(uint16_t bx);  // BX of 4F02h; false for modes the card lacks

// ---- the bank window (vga_bank.cpp)
void VgaBank_Flush();          // what the program left in the window goes back to VRAM
void VgaBank_Load();           // the window shows the current bank
void VgaBank_Move(uint16_t to);

// ---- the ports (vga_ports.cpp) and the video BIOS (video_bios.cpp)
void VgaPorts_Register();
void VideoBios_Register();

// ---- the display (display.cpp): a new mode shows nothing until its first frame
void Display_ModeChanged(const VgaModeDesc& m);
