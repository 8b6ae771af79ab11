// vga_bank.cpp -- the bank window of a VBE mode without the linear frame
// buffer: A0000h shows 64 KB of VRAM at the bank position. The program writes
// into the window; its bytes reach VRAM when the window moves or the display
// takes a frame.
#include <cstring>

#include "platform/pc.h"
#include "platform/vga_card.h"

void VgaBank_Flush() {
  if (!Vga.mode.vbe || Vga.mode.linear) return;
  uint32_t off = uint32_t(Vga.bank) * Vga_WindowSize;
  if (off + Vga_WindowSize <= Vga_VramSize) std::memcpy(Vga.vram + off, RealMem(Vga_Window), Vga_WindowSize);
}

void VgaBank_Load() {
  uint32_t off = uint32_t(Vga.bank) * Vga_WindowSize;
  if (off + Vga_WindowSize <= Vga_VramSize) std::memcpy(RealMem(Vga_Window), Vga.vram + off, Vga_WindowSize);
}

// The window moves from one bank to another: what the program left in it
// goes back to video memory and the new bank's bytes come in. Selecting the
// bank already shown moves nothing: the window holds it.
void VgaBank_Move(uint16_t to) {
  if (to == Vga.bank) return;
  VgaBank_Flush();
  Vga.bank = to;
  VgaBank_Load();
}

