// video_bios.cpp -- the video BIOS, answered through the DPMI host's
// real-mode interrupt service: int 10h mode set, cursor, teletype and mode
// query, and the VBE functions 4F00h-4F05h with their information blocks
// written into the caller's buffer in low memory.
#include <cstring>

#include "platform/dpmi_host.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/vga_card.h"

namespace {
// Writes the string at offset at in the block, then stores its real-mode far pointer at farPtr as
// offset then segment, each little-endian; the segment takes lin >> 4 and the offset the low four
// bits, so a string at linear 12345h gets 1234h:0005h.
void PutString(uint8_t* block, uint32_t blockLinear, uint32_t at, const char* s, uint8_t* farPtr) {
  std::strcpy(reinterpret_cast<char*>(block + at), s);
  uint32_t lin = blockLinear + at;
  uint16_t seg = uint16_t(lin >> 4), off = uint16_t(lin & 15);
  farPtr[0] = uint8_t(off), farPtr[1] = uint8_t(off >> 8), farPtr[2] = uint8_t(seg), farPtr[3] = uint8_t(seg >> 8);
}

// Byte-by-byte little-endian stores, so the fields need no alignment inside the caller's buffer.
void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

// 4F00h: controller information. Asked with "VBE2", the card answers with the
// 512-byte VBE 2.0 block and keeps its mode list and strings in its OEM area.
void VbeControllerInfo(DpmiRealModeRegs& r) {
  // The caller's ES:DI as a linear address; only DI, the low 16 bits of EDI, counts as the
  // real-mode offset.
  uint32_t lin = (uint32_t(r.es) << 4) + uint16_t(r.edi);
  uint8_t* b = RealMem(lin);
  // A caller that puts "VBE2" in the buffer first gets the 512-byte block; the signature is then
  // overwritten with "VESA".
  bool v2 = std::memcmp(b, "VBE2", 4) == 0;
  std::memset(b, 0, v2 ? 512 : 256);
  std::memcpy(b, "VESA", 4);
  Put16(b + 4, Machine_Config().vbeVersion);
  Put32(b + 0x0A, 0x00000001);  // DAC switchable to 8 bits
  // Total memory counts 64 KB units.
  Put16(b + 0x12, uint16_t(Vga_VramSize >> 16));
  // The mode list and strings live inside the caller's own buffer, so the far pointers stay valid
  // after return; the list comes before the strings in either layout.
  uint32_t listAt = v2 ? 0x100 : 0xE0;
  uint32_t listLin = lin + listAt;
  uint16_t* list = reinterpret_cast<uint16_t*>(b + listAt);
  size_t count = 0, n = 0;
  const VbeMode* modes = Vga_VbeModes(&count);
  // Every mode the card offers goes in, and 0FFFFh ends the list.
  for (size_t i = 0; i < count; ++i) list[n++] = modes[i].number;
  list[n] = 0xFFFF;
  Put16(b + 0x0E, uint16_t(listLin & 15));
  Put16(b + 0x10, uint16_t(listLin >> 4));
  if (v2) {
    Put16(b + 0x14, 0x0100);
    PutString(b, lin, 0x180, "Orbit Virtual VBE Adapter", b + 0x06);
    PutString(b, lin, 0x1A0, "The Orbit Team", b + 0x16);
    PutString(b, lin, 0x1B0, "Virtual SVGA", b + 0x1A);
    PutString(b, lin, 0x1C0, "1.0", b + 0x1E);
  } else {
    PutString(b, lin, 0xC0, "Orbit Virtual VBE Adapter", b + 0x06);
  }
  // 004Fh in AX reports success; the upper half of EAX is kept as it was.
  r.eax = (r.eax & 0xFFFF0000u) | 0x004F;
}

// 4F01h: mode information into ES:DI (256 bytes).
void VbeModeInfo(DpmiRealModeRegs& r) {
  // CX names the mode; an unknown one answers 014Fh and leaves the buffer untouched.
  const VbeMode* vm = Vga_FindVbe(uint16_t(r.ecx));
  if (!vm) {
    r.eax = (r.eax & 0xFFFF0000u) | 0x014F;
    return;
  }
  uint8_t* b = RealMem((uint32_t(r.es) << 4) + uint16_t(r.edi));
  std::memset(b, 0, 256);
  // (bpp + 1) / 8 rounds 15 bpp up to 2 bytes, so an 800-wide 15 or 16 bpp mode gets a pitch of
  // 1600 bytes.
  int cpp = Vga_BytesPerPixel(vm->bpp);
  uint32_t pitch = uint32_t(vm->width * cpp);
  // Whole screens that fit in VRAM; the image-pages field counts the extra ones, so a single
  // screen reports 0.
  uint32_t pages = Vga_VramSize / (pitch * uint32_t(vm->height));
  Put16(b + 0x00, 0x009B);  // supported, colour, graphics, no VGA window off, LFB available
  b[0x02] = 0x07;           // window A: exists, readable, writable
  Put16(b + 0x04, 64);      // granularity (KB)
  Put16(b + 0x06, 64);      // window size (KB)
  Put16(b + 0x08, 0xA000);
  Put16(b + 0x10, uint16_t(pitch));
  Put16(b + 0x12, uint16_t(vm->width));
  Put16(b + 0x14, uint16_t(vm->height));
  b[0x16] = 8, b[0x17] = 16, b[0x18] = 1;
  b[0x19] = uint8_t(vm->bpp);
  b[0x1A] = 1;
  b[0x1B] = vm->bpp == 8 ? 4 : 6;  // packed pixel / direct colour
  b[0x1D] = uint8_t(pages > 1 ? pages - 1 : 0);
  b[0x1E] = 1;
  switch (vm->bpp) {
    // Mask sizes and field positions per colour; 15 bpp also reports its one reserved bit at bit
    // 15, and 32 bpp eight reserved bits at bit 24.
    case 15: b[0x1F] = 5, b[0x20] = 10, b[0x21] = 5, b[0x22] = 5, b[0x23] = 5, b[0x24] = 0, b[0x25] = 1, b[0x26] = 15; break;
    case 16: b[0x1F] = 5, b[0x20] = 11, b[0x21] = 6, b[0x22] = 5, b[0x23] = 5, b[0x24] = 0; break;
    case 24: case 32:
      b[0x1F] = 8, b[0x20] = 16, b[0x21] = 8, b[0x22] = 8, b[0x23] = 8, b[0x24] = 0;
      if (vm->bpp == 32) b[0x25] = 8, b[0x26] = 24;
      break;
    default: break;
  }
  Put32(b + 0x28, Vga_LfbPhysical);
  // The linear-mode pitch equals the banked one here.
  Put16(b + 0x32, uint16_t(pitch));
  r.eax = (r.eax & 0xFFFF0000u) | 0x004F;
}

void Int10(DpmiRealModeRegs& r) {
  // Held for the whole call, so mode, bank and cursor change together; being recursive, it lets
  // the Vga_*Locked calls below run under it.
  std::lock_guard<std::recursive_mutex> lk(Vga.lock);
  uint16_t ax = uint16_t(r.eax);
  uint8_t ah = uint8_t(ax >> 8), al = uint8_t(ax);
  auto setAX = [&r](uint16_t v) { r.eax = (r.eax & 0xFFFF0000u) | v; };
  if (ah == 0x4F) {
    const uint16_t version = Machine_Config().vbeVersion;
    if (version == 0) return;  // a plain VGA BIOS: AX comes back unchanged
    switch (al) {
      case 0x00: VbeControllerInfo(r); return;
      case 0x01: VbeModeInfo(r); return;
      case 0x02:
        // Writes the old mode's window back to VRAM before the new mode replaces it.
        VgaBank_Flush();
        setAX(Vga_SetVbeModeLocked(uint16_t(r.ebx)) ? 0x004F : 0x014F);
        return;
      case 0x03:
        // For a VBE mode, bit 14 marks the linear framebuffer; a BIOS mode reports its plain
        // number.
        r.ebx = (r.ebx & 0xFFFF0000u) | (Vga.mode.vbe ? uint16_t(Vga.mode.number | (Vga.mode.linear ? 0x4000 : 0)) : Vga.mode.number);
        setAX(0x004F);
        return;
      case 0x05: {
        uint8_t bh = uint8_t(r.ebx >> 8), bl = uint8_t(r.ebx);
        // Only window A (BL 0) exists.
        if (bl != 0) {
          setAX(0x014F);
          return;
        }
        if (bh == 0) {
          uint16_t pos = uint16_t(r.edx);
          // The whole 64 KB window must lie inside VRAM: bank 3 covers 30000h-3FFFFh and needs at
          // least 40000h bytes.
          if (pos * Vga_WindowSize + Vga_WindowSize > Vga_VramSize) {
            setAX(0x014F);
            return;
          }
          // Only a banked VBE mode has window contents to move; otherwise the number is just
          // recorded for later.
          if (Vga.mode.vbe && !Vga.mode.linear) {
            VgaBank_Move(pos);
          } else {
            Vga.bank = pos;
          }
          Vga.bankSwitches.fetch_add(1);
        } else {
          // Any nonzero BH reads the current bank back into DX.
          r.edx = (r.edx & 0xFFFF0000u) | Vga.bank;
        }
        setAX(0x004F);
        return;
      }
      default: setAX(0x0100); return;  // function not supported
    }
  }
  switch (ah) {
    case 0x00: Vga_SetBiosModeLocked(al); break;
    // CH bit 5 hides the cursor; the shape itself is not kept.
    case 0x01: Vga.cursorHidden = (uint8_t(r.ecx >> 8) & 0x20) != 0; break;
    case 0x02:
      Vga.curRow = uint8_t(r.edx >> 8);
      Vga.curCol = uint8_t(r.edx);
      break;
    case 0x03:
      r.edx = (r.edx & 0xFFFF0000u) | uint16_t(Vga.curRow << 8 | Vga.curCol);
      r.ecx = (r.ecx & 0xFFFF0000u) | (Vga.cursorHidden ? 0x2000 : 0x0607);
      break;
    case 0x0E: Vga_Teletype(al); break;
    case 0x10:
      // Only subfunction 03h is handled; BL bit 0 chooses blinking over bright backgrounds.
      if (al == 0x03) Vga.blink = (r.ebx & 1) != 0;
      break;
    case 0x0F:
      // AH gets the column count (80 outside text modes) and AL the mode number, with every VBE
      // mode reported as 62h.
      setAX(uint16_t((Vga.mode.text ? Vga.mode.width : 80) << 8 | (Vga.mode.vbe ? 0x62 : Vga.mode.number)));
      break;
    default: break;
  }
}

}  // namespace

void VideoBios_Register() { Dpmi_RegisterRealModeService(0x10, Int10); }
