// Text.cpp -- the proportional bitmap font (".AFT"), text drawn into the
// page, the text-screen cursor and character services, and the palette.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/DPMI/DPMI.h"
#include "engine/VESA/VESA.h"
#include "platform/dos.h"
#include "platform/pc.h"

// The font OutTextXY draws with; while it is null, OutTextXY draws nothing.
Font* Active_Font = nullptr;
// The column each wrapped line restarts at.
int32_t Basic_FOffs = 0;

namespace {
[[noreturn]] void FontDamaged(const char* name) {
  std::printf("AFT Font File %s is truncated or malformed.\n", name);
  dos_exit(-1);
}
}  // namespace

// Reads a 3-byte header of cell width, height and bits per pixel, then 128 packed glyph cells and
// 128 advance widths; any open or read failure ends the program through dos_exit.
Font* LoadAFT(const char* name) {
  FILE* f = dos_fopen(name, "rb");
  if (!f) {
    std::printf("AFT Font File %s open failure.\n", name);
    dos_exit(-1);
  }
  uint8_t hdr[3];
  if (std::fread(hdr, 1, 3, f) != 3) {
    dos_fclose(f);
    FontDamaged(name);
  }
  uint8_t W = hdr[0], H = hdr[1], b = hdr[2];
  // Only 1, 2, 4 or 8 bits divide a byte evenly.
  if (W == 0 || H == 0 || (b != 1 && b != 2 && b != 4 && b != 8)) {
    dos_fclose(f);
    FontDamaged(name);
  }
  Font* fnt = static_cast<Font*>(std::calloc(1, sizeof(Font)));
  fnt->Width = W;
  fnt->Height = H;
  fnt->Bits = b;
  fnt->CellSize = uint16_t(W * H);
  size_t pixels = size_t(W) * H * 128;
  fnt->Glyphs = static_cast<uint8_t*>(std::malloc(pixels));
  fnt->Widths = static_cast<uint8_t*>(std::malloc(128));
  // Pixels are packed 8 / b to a byte, the first pixel in the lowest bits.
  int per = 8 / b;
  uint8_t mask = uint8_t((1u << b) - 1);
  size_t stored = 0;
  while (stored < pixels) {
    int c = std::fgetc(f);
    if (c == EOF) {
      dos_fclose(f);
      FontDamaged(name);
    }
    // With b of 2, the byte 0xE4 unpacks to 0, 1, 2, 3; the stored check drops the unused pixels
    // of the last byte.
    for (int p = 0; p < per && stored < pixels; ++p) fnt->Glyphs[stored++] = uint8_t((c >> (p * b)) & mask);
  }
  if (std::fread(fnt->Widths, 1, 128, f) != 128) {
    dos_fclose(f);
    FontDamaged(name);
  }
  // The advance of the space glyph ends up one less than stored.
  fnt->Widths[32] = uint8_t(fnt->Widths[32] - 1);
  dos_fclose(f);
  return fnt;
}

// Draws text with the active font and returns the y of the last line, so a caller can continue
// below it; it needs the XRes, YRes, BPP and YOffs set by VESA_Surface2Global.
int32_t OutTextXY(uint8_t* page, int32_t x, int32_t y, const char* text, uint8_t colour) {
  const Font* fnt = Active_Font;
  int32_t n = (BPP + 1) / 8;
  // When the first line would not fit above the bottom edge, nothing is drawn and y comes back
  // unchanged.
  if (!fnt || y >= YRes - fnt->Height) return y;
  for (const uint8_t* t = reinterpret_cast<const uint8_t*>(text); *t; ++t) {
    // Masked to the 128 glyphs the font holds.
    uint8_t ch = *t & 0x7F;
    int32_t w = fnt->Widths[ch];
    // Wraps on a carriage return or line feed, or when the advance plus the two-pixel gap would
    // reach XRes.
    if (*t == 13 || *t == 10 || x + w + 2 >= XRes) {
      y += fnt->Height + 2;
      x = Basic_FOffs;
      if (y >= YRes - fnt->Height) return y;
    }
    // The glyph cell is Width pixels wide: a wider advance draws no more.
    int32_t drawn = w < fnt->Width ? w : fnt->Width;
    const uint8_t* g = fnt->Glyphs + size_t(ch) * fnt->CellSize;
    for (int r = 0; r < fnt->Height; ++r) {
      for (int i = 0; i < drawn; ++i) {
        // Only pixel value 1 is drawn; every other value leaves the page as it was.
        if (g[r * fnt->Width + i] != 1) continue;
        int32_t px = x + i;
        if (px < 0 || px >= XRes || y + r < 0) continue;
        // The colour fills every byte of the pixel, so at 32 bits a colour of 0x0F writes
        // 0x0F0F0F0F.
        std::memset(page + size_t(YOffs[y + r] + px) * size_t(n), colour, size_t(n));
      }
    }
    x += w + 2;
  }
  return y;
}

// BIOS video service 10h, function 02h: moves the cursor to row DH and column DL on page 0.
void GotoXY(uint8_t col, uint8_t row) {
  DPMI_Regs r{};
  r.AX = 0x0200;
  r.BX = 0;
  r.DX = uint16_t(row << 8 | col);
  DPMI_int86(0x10, &r, &r);
}

void Put_Char(uint8_t ch) {
  // Flushing first makes buffered stdout text appear before this character, which DOS function 02h
  // writes.
  std::fflush(stdout);
  DPMI_Regs r{};
  r.AX = 0x0200;
  r.DX = ch;
  DPMI_int86(0x21, &r, &r);
}

void Set_Palette(const uint8_t* pal) {
  if (!VESA_Pal) return;
  if (Palette_Reserved && pal != VESA_Pal) return;  // the 3-3-2 palette stays
  if (VMode.Flags & VMode_Text) return;
  // Sets DAC write index 0 at port 3C8h, then sends 768 bytes to 3C9h, three per entry, while the
  // index advances.
  outp(0x3C8, 0);
  for (int i = 0; i < 768; ++i) outp(0x3C9, pal[i]);
}
