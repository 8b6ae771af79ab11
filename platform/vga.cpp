// vga.cpp -- the virtual display adapter. Video memory: the real-mode space
// holds text memory (B8000h) and the 64 KB window (A0000h); a VBE mode keeps
// its picture in an 8 MB VRAM that the window banks into and that the linear
// frame buffer maps. The video BIOS (int 10h, VBE 4F00h-4F05h) is answered
// through the DPMI host's real-mode interrupt service.
#include "platform/vga.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <sys/mman.h>

#include "platform/clock.h"
#include "platform/dpmi_host.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/textfont.h"

const uint32_t Vga_TextColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

namespace {
constexpr uint32_t kWindow = 0xA0000, kText = 0xB8000, kMono = 0xB0000;
constexpr uint32_t kWinSize = 0x10000;

std::recursive_mutex g_lock;
// Video memory, page-aligned like a card's aperture: an anonymous mapping,
// whose pages the system hands out zeroed when first touched, so clearing
// the 8 MB at every machine start costs nothing until a mode draws there.
struct Vram {
  uint8_t* p = nullptr;
  bool mapped = false;
  uint8_t* get() const { return p; }
} g_vram;
VgaModeDesc g_mode;
uint16_t g_bank = 0;
std::atomic<uint32_t> g_bankSwitches{0};
uint8_t g_dac[768];
uint8_t g_dacWrite = 0, g_dacRead = 0;
int g_dacPhase = 0, g_dacReadPhase = 0;
int g_curRow = 0, g_curCol = 0;
bool g_cursorHidden = false;
// Attribute bit 7: blinking (the BIOS default) or the bright half of the
// background colours (INT 10h 1003h with BL 0).
bool g_blink = true;

// The frame the display shows for graphics modes.
struct Front {
  VgaModeDesc mode;
  std::vector<uint8_t> pixels;
  uint8_t dac[768];
} g_front;
std::atomic<uint64_t> g_serial{1};
void (*g_pacer)() = nullptr;
std::atomic<uint32_t> g_refresh{70000};

// ---- mode tables
struct VbeMode {
  uint16_t number;
  int width, height, bpp;
};
const VbeMode kVbeModes[] = {
    {0x150, 320, 200, 8},  {0x10D, 320, 200, 15}, {0x10E, 320, 200, 16}, {0x10F, 320, 200, 24},
    {0x151, 320, 200, 32}, {0x152, 320, 240, 8},  {0x153, 320, 240, 15}, {0x154, 320, 240, 16},
    {0x155, 320, 240, 24}, {0x156, 320, 240, 32}, {0x100, 640, 400, 8},  {0x157, 640, 400, 15},
    {0x158, 640, 400, 16}, {0x159, 640, 400, 24}, {0x15A, 640, 400, 32}, {0x101, 640, 480, 8},
    {0x110, 640, 480, 15}, {0x111, 640, 480, 16}, {0x112, 640, 480, 24}, {0x15B, 640, 480, 32},
    {0x103, 800, 600, 8},  {0x113, 800, 600, 15}, {0x114, 800, 600, 16}, {0x115, 800, 600, 24},
    {0x15C, 800, 600, 32},
};

const VbeMode* FindVbe(uint16_t number) {
  for (const VbeMode& m : kVbeModes) {
    if (m.number == (number & 0x1FF)) return &m;
  }
  return nullptr;
}

int BytesPerPixel(int bpp) { return (bpp + 1) / 8; }

void DefaultDac() {
  // 16 text colours, a grey ramp, then a hue wheel at three brightnesses.
  for (int i = 0; i < 16; ++i) {
    g_dac[i * 3 + 0] = uint8_t(((Vga_TextColours[i] >> 16) & 0xFF) >> 2);
    g_dac[i * 3 + 1] = uint8_t(((Vga_TextColours[i] >> 8) & 0xFF) >> 2);
    g_dac[i * 3 + 2] = uint8_t((Vga_TextColours[i] & 0xFF) >> 2);
  }
  for (int i = 16; i < 32; ++i) {
    uint8_t v = uint8_t((i - 16) * 63 / 15);
    g_dac[i * 3 + 0] = g_dac[i * 3 + 1] = g_dac[i * 3 + 2] = v;
  }
  for (int i = 32; i < 256; ++i) {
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
    g_dac[i * 3 + 0] = uint8_t(r);
    g_dac[i * 3 + 1] = uint8_t(g);
    g_dac[i * 3 + 2] = uint8_t(b);
  }
}

// ---- the bank window: A0000h shows 64 KB of VRAM at the bank position
void FlushWindow() {
  if (!g_mode.vbe || g_mode.linear) return;
  uint32_t off = uint32_t(g_bank) * kWinSize;
  if (off + kWinSize <= Vga_VramSize) std::memcpy(g_vram.get() + off, RealMem(kWindow), kWinSize);
}

void LoadWindow() {
  uint32_t off = uint32_t(g_bank) * kWinSize;
  if (off + kWinSize <= Vga_VramSize) std::memcpy(RealMem(kWindow), g_vram.get() + off, kWinSize);
}

// The window moves from one bank to another: what the program left in it
// goes back to video memory and the new bank's bytes come in. Selecting the
// bank already shown moves nothing: the window holds it.
void MoveWindow(uint16_t to) {
  if (to == g_bank) return;
  FlushWindow();
  g_bank = to;
  LoadWindow();
}

void ClearText(int rows, int cols) {
  uint8_t* t = RealMem(kText);
  for (int i = 0; i < rows * cols; ++i) {
    t[i * 2] = ' ';
    t[i * 2 + 1] = 0x07;
  }
}

void ScrollUp() {
  uint8_t* t = RealMem(kText);
  int cols = g_mode.width, rows = g_mode.height;
  std::memmove(t, t + cols * 2, size_t(cols) * 2 * (rows - 1));
  for (int c = 0; c < cols; ++c) {
    t[((rows - 1) * cols + c) * 2] = ' ';
    t[((rows - 1) * cols + c) * 2 + 1] = 0x07;
  }
}

void SetBiosModeLocked(uint8_t al) {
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
  g_mode = m;
  g_bank = 0;
  g_curRow = g_curCol = 0;
  g_blink = true;
  DefaultDac();
  if (!keep) {
    if (m.text) {
      ClearText(m.height, m.width);
    } else {
      std::memset(RealMem(kWindow), 0, kWinSize);
    }
  }
  g_front.mode = m;
  g_front.pixels.clear();
  g_serial.fetch_add(1);
}

bool SetVbeModeLocked(uint16_t bx) {
  const VbeMode* vm = FindVbe(bx & 0x3FFF);
  if (!vm) return false;
  VgaModeDesc m;
  m.number = vm->number;
  m.width = vm->width;
  m.height = vm->height;
  m.bpp = vm->bpp;
  m.text = false;
  m.vbe = true;
  m.linear = (bx & 0x4000) != 0;
  m.pitch = uint32_t(vm->width * BytesPerPixel(vm->bpp));
  g_mode = m;
  g_bank = 0;
  DefaultDac();
  if (!(bx & 0x8000)) {
    std::memset(g_vram.get(), 0, size_t(m.pitch) * m.height);
    std::memset(RealMem(kWindow), 0, kWinSize);
  } else {
    LoadWindow();
  }
  g_front.mode = m;
  g_front.pixels.clear();
  g_serial.fetch_add(1);
  return true;
}

void PutString(uint8_t* block, uint32_t blockLinear, uint32_t at, const char* s, uint8_t* farPtr) {
  std::strcpy(reinterpret_cast<char*>(block + at), s);
  uint32_t lin = blockLinear + at;
  uint16_t seg = uint16_t(lin >> 4), off = uint16_t(lin & 15);
  farPtr[0] = uint8_t(off), farPtr[1] = uint8_t(off >> 8), farPtr[2] = uint8_t(seg), farPtr[3] = uint8_t(seg >> 8);
}

void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

// 4F00h: controller information. Asked with "VBE2", the card answers with the
// 512-byte VBE 2.0 block and keeps its mode list and strings in its OEM area.
void VbeControllerInfo(DpmiRealModeRegs& r) {
  uint32_t lin = (uint32_t(r.es) << 4) + uint16_t(r.edi);
  uint8_t* b = RealMem(lin);
  bool v2 = std::memcmp(b, "VBE2", 4) == 0;
  std::memset(b, 0, v2 ? 512 : 256);
  std::memcpy(b, "VESA", 4);
  Put16(b + 4, Machine_Config().vbeVersion);
  Put32(b + 0x0A, 0x00000001);  // DAC switchable to 8 bits
  Put16(b + 0x12, uint16_t(Vga_VramSize >> 16));
  uint32_t listAt = v2 ? 0x100 : 0xE0;
  uint32_t listLin = lin + listAt;
  uint16_t* list = reinterpret_cast<uint16_t*>(b + listAt);
  size_t n = 0;
  for (const VbeMode& m : kVbeModes) list[n++] = m.number;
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
  r.eax = (r.eax & 0xFFFF0000u) | 0x004F;
}

// 4F01h: mode information into ES:DI (256 bytes).
void VbeModeInfo(DpmiRealModeRegs& r) {
  const VbeMode* vm = FindVbe(uint16_t(r.ecx));
  if (!vm) {
    r.eax = (r.eax & 0xFFFF0000u) | 0x014F;
    return;
  }
  uint8_t* b = RealMem((uint32_t(r.es) << 4) + uint16_t(r.edi));
  std::memset(b, 0, 256);
  int cpp = BytesPerPixel(vm->bpp);
  uint32_t pitch = uint32_t(vm->width * cpp);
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
    case 15: b[0x1F] = 5, b[0x20] = 10, b[0x21] = 5, b[0x22] = 5, b[0x23] = 5, b[0x24] = 0, b[0x25] = 1, b[0x26] = 15; break;
    case 16: b[0x1F] = 5, b[0x20] = 11, b[0x21] = 6, b[0x22] = 5, b[0x23] = 5, b[0x24] = 0; break;
    case 24: case 32:
      b[0x1F] = 8, b[0x20] = 16, b[0x21] = 8, b[0x22] = 8, b[0x23] = 8, b[0x24] = 0;
      if (vm->bpp == 32) b[0x25] = 8, b[0x26] = 24;
      break;
    default: break;
  }
  Put32(b + 0x28, Vga_LfbPhysical);
  Put16(b + 0x32, uint16_t(pitch));
  r.eax = (r.eax & 0xFFFF0000u) | 0x004F;
}

void Int10(DpmiRealModeRegs& r) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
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
        FlushWindow();
        setAX(SetVbeModeLocked(uint16_t(r.ebx)) ? 0x004F : 0x014F);
        return;
      case 0x03:
        r.ebx = (r.ebx & 0xFFFF0000u) | (g_mode.vbe ? uint16_t(g_mode.number | (g_mode.linear ? 0x4000 : 0)) : g_mode.number);
        setAX(0x004F);
        return;
      case 0x05: {
        uint8_t bh = uint8_t(r.ebx >> 8), bl = uint8_t(r.ebx);
        if (bl != 0) {
          setAX(0x014F);
          return;
        }
        if (bh == 0) {
          uint16_t pos = uint16_t(r.edx);
          if (pos * kWinSize + kWinSize > Vga_VramSize) {
            setAX(0x014F);
            return;
          }
          if (g_mode.vbe && !g_mode.linear) {
            MoveWindow(pos);
          } else {
            g_bank = pos;
          }
          g_bankSwitches.fetch_add(1);
        } else {
          r.edx = (r.edx & 0xFFFF0000u) | g_bank;
        }
        setAX(0x004F);
        return;
      }
      default: setAX(0x0100); return;  // function not supported
    }
  }
  switch (ah) {
    case 0x00: SetBiosModeLocked(al); break;
    case 0x01: g_cursorHidden = (uint8_t(r.ecx >> 8) & 0x20) != 0; break;
    case 0x02:
      g_curRow = uint8_t(r.edx >> 8);
      g_curCol = uint8_t(r.edx);
      break;
    case 0x03:
      r.edx = (r.edx & 0xFFFF0000u) | uint16_t(g_curRow << 8 | g_curCol);
      r.ecx = (r.ecx & 0xFFFF0000u) | (g_cursorHidden ? 0x2000 : 0x0607);
      break;
    case 0x0E: Vga_Teletype(al); break;
    case 0x10:
      if (al == 0x03) g_blink = (r.ebx & 1) != 0;
      break;
    case 0x0F:
      setAX(uint16_t((g_mode.text ? g_mode.width : 80) << 8 | (g_mode.vbe ? 0x62 : g_mode.number)));
      break;
    default: break;
  }
}

// ---- ports: DAC and input status
void DacWrite(uint16_t port, uint8_t v) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  if (port == 0x3C8) {
    g_dacWrite = v;
    g_dacPhase = 0;
  } else if (port == 0x3C7) {
    g_dacRead = v;
    g_dacReadPhase = 0;
  } else if (port == 0x3C9) {
    g_dac[g_dacWrite * 3 + g_dacPhase] = v & 0x3F;
    if (++g_dacPhase == 3) {
      g_dacPhase = 0;
      ++g_dacWrite;
    }
  }
}

uint8_t DacRead(uint16_t port) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  if (port == 0x3C9) {
    uint8_t v = g_dac[g_dacRead * 3 + g_dacReadPhase];
    if (++g_dacReadPhase == 3) {
      g_dacReadPhase = 0;
      ++g_dacRead;
    }
    return v;
  }
  return port == 0x3C8 ? g_dacWrite : 0;
}

// Input status 1: bit 3 vertical retrace (the last 5% of each refresh
// period), bit 0 display disabled (during retrace and blanking).
uint8_t StatusRead(uint16_t) {
  uint32_t mhz = g_refresh.load();
  double hz = mhz ? mhz / 1000.0 : 70.0;
  double phase = Clock_Now() * hz;
  phase -= double(uint64_t(phase));
  return phase >= 0.95 ? 0x09 : (phase >= 0.9 ? 0x01 : 0x00);
}
void StatusWrite(uint16_t, uint8_t) {}

void TextPicture(DisplayPicture& out, const uint8_t* text, int cols, int rows, int curRow, int curCol,
                 bool cursor, bool blink) {
  out.text = true;
  out.width = cols * 8;
  out.height = rows * 16;
  out.pixels.assign(size_t(out.width) * out.height, 0);
  bool blinkOn = (uint64_t(Clock_Now() * 1000) / 267) % 2 == 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      uint8_t ch = text[(r * cols + c) * 2], at = text[(r * cols + c) * 2 + 1];
      uint32_t fg = Vga_TextColours[at & 15], bg = Vga_TextColours[(at >> 4) & (blink ? 7 : 15)];
      for (int y = 0; y < 16; ++y) {
        uint8_t bits = TextFont8x16[ch][y];
        if (cursor && blinkOn && r == curRow && c == curCol && y >= 14) bits = 0xFF;
        uint32_t* row = &out.pixels[size_t(r * 16 + y) * out.width + c * 8];
        for (int x = 0; x < 8; ++x) row[x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
  }
}

uint32_t Expand6(uint8_t v) { return uint32_t((v << 2) | (v >> 4)); }
}  // namespace

void Vga_Init() {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  if (!g_vram.p) {
    void* m = mmap(nullptr, Vga_VramSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    g_vram.mapped = m != MAP_FAILED;
    if (!g_vram.mapped) {
      m = std::aligned_alloc(4096, Vga_VramSize);
      if (!m) std::abort();
      std::memset(m, 0, Vga_VramSize);
    }
    g_vram.p = static_cast<uint8_t*>(m);
  } else if (!g_vram.mapped || madvise(g_vram.p, Vga_VramSize, MADV_DONTNEED) != 0) {
    std::memset(g_vram.p, 0, Vga_VramSize);
  }
  g_cursorHidden = false;
  g_blink = true;
  g_bankSwitches = 0;
  g_dacWrite = g_dacRead = 0;
  g_dacPhase = g_dacReadPhase = 0;
  SetBiosModeLocked(3);
  Port_Register(0x3C7, DacRead, DacWrite);
  Port_Register(0x3C8, DacRead, DacWrite);
  Port_Register(0x3C9, DacRead, DacWrite);
  Port_Register(0x3DA, StatusRead, StatusWrite);
  Dpmi_RegisterRealModeService(0x10, Int10);
  Dpmi_RegisterPhysicalRange(Vga_LfbPhysical, Vga_VramSize, g_vram.get());
}

void Vga_Teletype(uint8_t ch) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  int cols = g_mode.text ? g_mode.width : 80, rows = g_mode.text ? g_mode.height : 25;
  switch (ch) {
    case 7: return;
    case 8:
      if (g_curCol > 0) --g_curCol;
      return;
    case 10:
      if (++g_curRow >= rows) {
        g_curRow = rows - 1;
        if (g_mode.text) ScrollUp();
      }
      return;
    case 13: g_curCol = 0; return;
    default: break;
  }
  if (g_mode.text) {
    uint8_t* cell = RealMem(kText) + (g_curRow * cols + g_curCol) * 2;
    cell[0] = ch;
  }
  if (++g_curCol >= cols) {
    g_curCol = 0;
    if (++g_curRow >= rows) {
      g_curRow = rows - 1;
      if (g_mode.text) ScrollUp();
    }
  }
}

void Vga_SetBiosMode(uint8_t mode) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  SetBiosModeLocked(mode);
}

VgaModeDesc Vga_CurrentMode() {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  return g_mode;
}

void Vga_GetCursor(int* row, int* col, bool* visible) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  *row = g_curRow;
  *col = g_curCol;
  *visible = !g_cursorHidden;
}

std::vector<uint16_t> Vga_VbeModeList() {
  std::vector<uint16_t> v;
  for (const VbeMode& m : kVbeModes) v.push_back(m.number);
  return v;
}

uint16_t Vga_BankPosition() {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  return g_bank;
}

uint32_t Vga_BankSwitches() { return g_bankSwitches.load(); }

void Display_Capture() {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  const VgaModeDesc& m = g_mode;
  g_front.mode = m;
  std::memcpy(g_front.dac, g_dac, sizeof g_dac);
  if (m.text) {
    g_front.pixels.clear();
  } else if (m.vbe) {
    FlushWindow();
    size_t bytes = std::min<size_t>(size_t(m.pitch) * m.height, Vga_VramSize);
    g_front.pixels.assign(g_vram.get(), g_vram.get() + bytes);
  } else if (!m.planar) {
    size_t bytes = size_t(m.pitch) * m.height;
    g_front.pixels.assign(RealMem(kWindow), RealMem(kWindow) + bytes);
  } else {
    g_front.pixels.clear();
  }
}

void Display_FrameDone() {
  g_serial.fetch_add(1);
  if (g_pacer) g_pacer();
}

uint32_t Display_RefreshRate() { return g_refresh.load(); }

uint64_t Display_Serial() {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  // Text screens change without frames: let the display redraw them always.
  return g_mode.text ? g_serial.load() + uint64_t(Clock_Now() * 1000) : g_serial.load();
}

uint64_t Display_Render(DisplayPicture& out) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  if (g_mode.text) {
    const uint8_t* text = RealMem(g_mode.bpp == 1 ? kMono : kText);
    TextPicture(out, text, g_mode.width, g_mode.height, g_curRow, g_curCol, !g_cursorHidden, g_blink);
    return g_serial.load();
  }
  const VgaModeDesc& m = g_front.mode;
  out.text = false;
  out.width = m.width;
  out.height = m.height;
  out.pixels.assign(size_t(m.width) * m.height, 0);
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
          c = ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
          break;
        }
        case 16: {
          uint16_t w = uint16_t(row[x * 2] | row[x * 2 + 1] << 8);
          uint32_t r = (w >> 11) & 31, g = (w >> 5) & 63, b = w & 31;
          c = ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
          break;
        }
        case 24: c = uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3]; break;
        case 32: c = uint32_t(row[x * 4 + 2]) << 16 | uint32_t(row[x * 4 + 1]) << 8 | row[x * 4]; break;
        default: break;
      }
      dst[x] = c;
    }
  }
  return g_serial.load();
}

void Display_SetPacer(void (*pacer)()) { g_pacer = pacer; }
void Display_SetRefreshMilliHz(uint32_t mhz) { g_refresh = mhz; }
uint32_t Display_RefreshMilliHz() { return g_refresh.load(); }
