// Flips.cpp -- the flip routines: each copies the page to the screen once per
// frame and converts it on the way. They are the only code that touches video
// memory; target rows are written back to back (a mode's pitch is its width
// times its pixel size). Straight copies move whole words; the conversions'
// loops are here in plain C++ and, wider, in Flips_sse2.cpp and
// Flips_avx512.cpp, chosen by the processor level once per flip.
#include <cstring>

#include "engine/DPMI/DPMI.h"
#include "engine/MISC/CPU.h"
#include "engine/VESA/Kernels.h"
#include "engine/VESA/VESA.h"
#include "platform/pc.h"

namespace {
template <int RShift, uint32_t RMask, int GShift, uint32_t GMask>
void Conv32To16(const uint8_t* src, uint8_t* dst, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t p;
    std::memcpy(&p, src + i * 4, 4);
    uint16_t w = uint16_t(((p >> RShift) & RMask) | ((p >> GShift) & GMask) | ((p >> 3) & 0x1F));
    std::memcpy(dst + i * 2, &w, 2);
  }
}

// The loops of the flips below, one record per level.
struct FlipKernels {
  void (*Conv32To15)(const uint8_t* src, uint8_t* dst, size_t pixels);
  void (*Conv32To16)(const uint8_t* src, uint8_t* dst, size_t pixels);
  void (*Conv32To24)(const uint8_t* src, uint8_t* dst, size_t groups);
  void (*Fake32To8)(const uint8_t* src, uint8_t* dst, size_t n);
  void (*Text32)(const uint8_t* src, uint8_t* dst, size_t cells);
  void (*DPixel16)(const uint8_t* s, uint8_t* d, int32_t xres);
  void (*DPixel32)(const uint8_t* s, uint8_t* d, size_t row, int32_t xres);
  void (*TextBand)(const VESA_Surface* S, int32_t y0, int32_t y1, int32_t cols, uint8_t* out);
};

constexpr FlipKernels kPortable = {Conv32To15_Portable, Conv32To16_Portable, Conv32To24_Portable,
                                   Fake32To8_Portable,  Text32_Portable,     DPixel16_Portable,
                                   DPixel32_Portable,   TextBand_Portable};
#if ORBIT_X86_KERNELS
// The 24-bit conversion and the text cells have no SSE2 loop; AVX-512 does
// them sixteen pixels a step, the 24-bit one only with VBMI's byte permutes.
constexpr FlipKernels kSSE2 = {Conv32To15_SSE2,   Conv32To16_SSE2, Conv32To24_Portable,
                               Fake32To8_SSE2,    Text32_Portable, DPixel16_SSE2,
                               DPixel32_SSE2,     TextBand_SSE2};
constexpr FlipKernels kAVX512 = {Conv32To15_AVX512, Conv32To16_AVX512, Conv32To24_Portable,
                                 Fake32To8_AVX512,  Text32_AVX512,     DPixel16_SSE2,
                                 DPixel32_AVX512,   TextBand_SSE2};
constexpr FlipKernels kAVX512VBMI = {Conv32To15_AVX512, Conv32To16_AVX512, Conv32To24_AVX512VBMI,
                                     Fake32To8_AVX512,  Text32_AVX512,     DPixel16_SSE2,
                                     DPixel32_AVX512,   TextBand_SSE2};
#endif

// Asked once per flip.
const FlipKernels& Kernels() {
  switch (Cpu_Use()) {
#if ORBIT_X86_KERNELS
    case Cpu_AVX512:
      return Cpu_Probe().AVX512VBMI ? kAVX512VBMI : kAVX512;
    case Cpu_AVX2:
    case Cpu_SSE2:
      return kSSE2;
#endif
    default:
      return kPortable;
  }
}
}  // namespace

void Conv32To15_Portable(const uint8_t* src, uint8_t* dst, size_t pixels) {
  Conv32To16<9, 0x7C00, 6, 0x03E0>(src, dst, pixels);
}
void Conv32To16_Portable(const uint8_t* src, uint8_t* dst, size_t pixels) {
  Conv32To16<8, 0xF800, 5, 0x07E0>(src, dst, pixels);
}

void Conv32To24_Portable(const uint8_t* src, uint8_t* dst, size_t groups) {
  const uint8_t* s = src;
  uint8_t* d = dst;
  for (size_t g = 0; g < groups; ++g, s += 16, d += 12) {
    // Four pixels BGRx -> twelve bytes BGR: three 32-bit stores.
    uint32_t p0, p1, p2, p3;
    std::memcpy(&p0, s, 4);
    std::memcpy(&p1, s + 4, 4);
    std::memcpy(&p2, s + 8, 4);
    std::memcpy(&p3, s + 12, 4);
    uint32_t w0 = (p0 & 0xFFFFFF) | (p1 << 24);
    uint32_t w1 = ((p1 >> 8) & 0xFFFF) | (p2 << 16);
    uint32_t w2 = ((p2 >> 16) & 0xFF) | (p3 << 8);
    std::memcpy(d, &w0, 4);
    std::memcpy(d + 4, &w1, 4);
    std::memcpy(d + 8, &w2, 4);
  }
}

void Fake32To8_Portable(const uint8_t* src, uint8_t* dst, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = src + i * 4;
    // RRRGGGBB: (red >> 5) << 5 | (green >> 5) << 2 | blue >> 6
    dst[i] = uint8_t(((p[2] >> 5) << 5) + ((p[1] >> 5) << 2) + (p[0] >> 6));
  }
}

void Text32_Portable(const uint8_t* src, uint8_t* dst, size_t cells) {
  for (size_t i = 0; i < cells; ++i) {
    uint32_t b = src[i * 4], g = src[i * 4 + 1], r = src[i * 4 + 2];
    dst[i * 2] = 219;
    dst[i * 2 + 1] = uint8_t((r + g + b >= 255 ? 8 : 0) + (r >= 128 ? 4 : 0) + (g >= 128 ? 2 : 0) + (b >= 128 ? 1 : 0));
  }
}

void DPixel16_Portable(const uint8_t* s, uint8_t* d, int32_t xres) {
  for (int32_t x = 0; x < xres; ++x) {
    std::memcpy(d + x * 4, s + x * 2, 2);
    std::memcpy(d + x * 4 + 2, s + x * 2, 2);
  }
}

void DPixel32_Portable(const uint8_t* s, uint8_t* d, size_t row, int32_t xres) {
  for (int32_t x = 0; x < xres; ++x) {
    for (int k = 0; k < 2; ++k) {
      std::memcpy(d + x * 8 + k * 4, s + x * 4, 4);
      std::memcpy(d + row + x * 8 + k * 4, s + x * 4, 4);
    }
  }
}

void Flip_Linear(VESA_Surface* S) {
  std::memcpy(S->Target, S->Data, size_t(S->PageSize / 4) * 4);
  Display_FrameDone();
}

void Flip_YMLinear(VESA_Surface* S) {
  int32_t rows = S->YRes < VMode.YRes ? S->YRes : VMode.YRes;
  std::memcpy(VGAPtr, S->Data, size_t(rows) * size_t(S->BPSL));
  Display_FrameDone();
}

void Flip_Banks(VESA_Surface* S) {
  uint8_t bank = 0;  // kept in 8 bits
  const uint8_t* src = S->Data;
  int32_t left = S->PageSize;
  DPMI_Regs r{};
  auto select = [&] {
    r.AX = 0x4F05;
    r.BX = 0;
    r.DX = bank;
    DPMI_int86(0x10, &r, &r);
  };
  while (left >= 65536) {
    select();
    std::memcpy(VGAPtr, src, 65536);
    src += 65536;
    left -= 65536;
    bank = uint8_t(bank + Granola);
  }
  select();
  std::memcpy(VGAPtr, src, size_t(left));
  Display_FrameDone();
}

void Flip_DPixel_8(VESA_Surface* S) {
  uint8_t* dst = VGAPtr;
  size_t w2 = size_t(S->XRes) * 2;
  for (int32_t y = 0; y < S->YRes; ++y) {
    const uint8_t* s = S->Data + size_t(y) * size_t(S->BPSL);
    uint8_t* d = dst + size_t(S->YOffs[y]) * 4;
    for (int32_t x = 0; x < S->XRes; ++x) d[2 * x] = d[2 * x + 1] = s[x];
    std::memcpy(d + w2, d, w2);
  }
  Display_FrameDone();
}

void Flip_DPixel_16(VESA_Surface* S) {
  const auto row16 = Kernels().DPixel16;
  uint8_t* dst = VGAPtr;
  size_t row = size_t(S->XRes) * 4;  // bytes of one doubled target row
  for (int32_t y = 0; y < S->YRes; ++y) {
    uint8_t* d = dst + (size_t(S->YOffs[y]) * 4) * 2;
    row16(S->Data + size_t(y) * size_t(S->BPSL), d, S->XRes);
    std::memcpy(d + row, d, row);
  }
  Display_FrameDone();
}

void Flip_DPixel_32(VESA_Surface* S) {
  const auto row32 = Kernels().DPixel32;
  uint8_t* dst = VGAPtr;
  size_t row = size_t(S->XRes) * 8;
  for (int32_t y = 0; y < S->YRes; ++y) {
    row32(S->Data + size_t(y) * size_t(S->BPSL), dst + (size_t(S->YOffs[y]) * 4) * 4, row, S->XRes);
  }
  Display_FrameDone();
}

// The conversions to 15 and 16 bits take the page two pixels at a time: an
// odd last pixel stays out.
void Flip_Conv32_15(VESA_Surface* S) {
  Kernels().Conv32To15(S->Data, S->Target, size_t(S->PageSize) / 8 * 2);
  Display_FrameDone();
}

void Flip_Conv32_16(VESA_Surface* S) {
  Kernels().Conv32To16(S->Data, S->Target, size_t(S->PageSize) / 8 * 2);
  Display_FrameDone();
}

void Flip_Conv32_24(VESA_Surface* S) {
  Kernels().Conv32To24(S->Data, S->Target, size_t(S->PageSize) / 16);
  Display_FrameDone();
}

void Flip_Fake32_8(VESA_Surface* S) {
  Kernels().Fake32To8(S->Data, VGAPtr, size_t(S->XRes) * size_t(S->YRes));
  Display_FrameDone();
}

void Flip_Fake16_8(VESA_Surface* S) {
  const uint8_t* s = S->Data;
  uint8_t* d = VGAPtr;
  size_t n = size_t(S->XRes) * size_t(S->YRes);
  for (size_t i = 0; i < n; ++i) {
    uint16_t w = uint16_t(s[i * 2] | s[i * 2 + 1] << 8);
    uint32_t r5 = w >> 11, g6 = (w >> 5) & 63, b5 = w & 31;
    d[i] = uint8_t(((r5 >> 2) << 5) + ((g6 >> 3) << 2) + (b5 >> 3));
  }
  Display_FrameDone();
}

void Flip_Emu8_32(VESA_Surface* S) {
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) {
    const uint8_t* p = S->Palette + i * 3;
    lut[i] = uint32_t(p[2] * 4) | uint32_t(p[1] * 4) << 8 | uint32_t(p[0] * 4) << 16;
  }
  const uint8_t* s = S->Data;
  uint8_t* d = VGAPtr;
  size_t n = size_t(S->XRes) * size_t(S->YRes);
  for (size_t i = 0; i < n; ++i) {
    uint32_t old;
    std::memcpy(&old, d + i * 4, 4);
    uint32_t v = (old & 0xFF000000u) | lut[s[i]];  // the fourth byte stays
    std::memcpy(d + i * 4, &v, 4);
  }
  Display_FrameDone();
}

void Flip_Text32(VESA_Surface* S) {
  Kernels().Text32(S->Data, VGAPtr, size_t(S->PageSize) / 4);
  Display_FrameDone();
}

namespace {
// The 16 text colours as the adapter shows them (0x00RRGGBB).
constexpr uint32_t kTextColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                       0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
}  // namespace

// One look-up per half cell instead of sixteen distances, from a table small
// enough to stay in the first-level cache while the page streams past (the
// text colours' levels are 85 apart; steps of 16 do not blur them).
const uint8_t* NearestTextColour() {
  static uint8_t table[4096];
  static const bool built = [] {
    for (int i = 0; i < 4096; ++i) {
      int r = ((i >> 8) & 15) * 16 + 8, g = ((i >> 4) & 15) * 16 + 8, b = (i & 15) * 16 + 8;
      int best = 0, bestD = 1 << 30;
      for (int c = 0; c < 16; ++c) {
        int dr = r - int(kTextColours[c] >> 16), dg = g - int((kTextColours[c] >> 8) & 0xFF),
            db = b - int(kTextColours[c] & 0xFF);
        int d = dr * dr + dg * dg + db * db;
        if (d < bestD) bestD = d, best = c;
      }
      table[i] = uint8_t(best);
    }
    return true;
  }();
  (void)built;
  return table;
}

// Each cell's channels summed column by column, then the mean through the
// reciprocal: >> 16 for the mean, >> 4 for 4 bits.
void TextBand_Portable(const VESA_Surface* S, int32_t y0, int32_t y1, int32_t cols, uint8_t* out) {
  const int32_t w = S->XRes;
  const uint8_t* nearest = NearestTextColour();
  const uint8_t* first = S->Data + size_t(y0) * size_t(S->BPSL);
  const size_t pitch = size_t(S->BPSL);
  for (int32_t c = 0; c < cols; ++c) {
    int32_t x0 = int32_t(int64_t(c) * w / cols), x1 = int32_t(int64_t(c + 1) * w / cols);
    uint32_t b = 0, g = 0, r = 0;
    for (int32_t y = y0; y < y1; ++y) {
      const uint8_t* s = first + size_t(y - y0) * pitch;
      for (int32_t x = x0; x < x1; ++x) {
        b += s[x * 4];
        g += s[x * 4 + 1];
        r += s[x * 4 + 2];
      }
    }
    const uint32_t inv = TextReciprocal(uint32_t((x1 - x0) * (y1 - y0)));
    out[c] = nearest[((r * inv) >> 20) << 8 | ((g * inv) >> 20) << 4 | ((b * inv) >> 20)];
  }
}

namespace {
constexpr int kMaxHalfCellsAcross = 256;
}  // namespace

// A text mode smaller than the page: every character cell shows two vertically
// stacked samples of the page, the mean colour of the top half as the
// foreground of the upper-half block (DFh) and that of the bottom half as the
// background. Text colours 8-15 as backgrounds need blinking switched off
// (INT 10h 1003h), which a mode set turns back on: it is asked every frame.
void Flip_TextHalf32(VESA_Surface* S) {
  const int32_t cols = VMode.XRes, rows = VMode.YRes;
  const int32_t bandRows = rows > 0 ? (S->YRes + 2 * rows - 1) / (2 * rows) : 0;
  const int32_t cellCols = cols > 0 ? (S->XRes + cols - 1) / cols : 0;
  if (cols <= 0 || rows <= 0 || cols > kMaxHalfCellsAcross || S->XRes < cols ||
      S->YRes < 2 * rows || bandRows * cellCols * 255 >= 65536) {
    Display_FrameDone();
    return;
  }
  DPMI_Regs r{};
  r.AX = 0x1003;
  r.BX = 0;
  DPMI_int86(0x10, &r, &r);
  uint8_t top[kMaxHalfCellsAcross], bottom[kMaxHalfCellsAcross];
  const auto TextBand = Kernels().TextBand;
  const int32_t halves = 2 * rows;
  for (int32_t row = 0; row < rows; ++row) {
    int32_t h = 2 * row;
    TextBand(S, int32_t(int64_t(h) * S->YRes / halves), int32_t(int64_t(h + 1) * S->YRes / halves), cols, top);
    TextBand(S, int32_t(int64_t(h + 1) * S->YRes / halves), int32_t(int64_t(h + 2) * S->YRes / halves), cols,
             bottom);
    uint8_t* d = VGAPtr + size_t(row) * size_t(cols) * 2;
    for (int32_t c = 0; c < cols; ++c) {
      d[c * 2] = 0xDF;
      d[c * 2 + 1] = uint8_t(top[c] | bottom[c] << 4);
    }
  }
  Display_FrameDone();
}

// Combinations the engine has no conversion for: the frame is drawn, nothing
// reaches the screen.
void Flip_Text15(VESA_Surface*) { Display_FrameDone(); }
void Flip_Text16(VESA_Surface*) { Display_FrameDone(); }
void Flip_Text24(VESA_Surface*) { Display_FrameDone(); }
void Flip_Emu8_15(VESA_Surface*) { Display_FrameDone(); }
void Flip_Emu8_16(VESA_Surface*) { Display_FrameDone(); }
void Flip_Emu8_24(VESA_Surface*) { Display_FrameDone(); }
void Flip_Conv16_15(VESA_Surface*) { Display_FrameDone(); }
void Flip_Conv16_24(VESA_Surface*) { Display_FrameDone(); }
void Flip_Conv16_32(VESA_Surface*) { Display_FrameDone(); }
void Flip_Impossible(VESA_Surface*) { Display_FrameDone(); }
void Flip_BitBlt(VESA_Surface*) { Display_FrameDone(); }
