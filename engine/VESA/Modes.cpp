// Modes.cpp -- video mode discovery (standard VGA, VESA banked, VBE 2.0
// linear), the sorted mode list, the text-mode menu with "VMS.CFG", and the
// drivers that make a mode current.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/DPMI/DPMI.h"
#include "engine/ISR/ISR.h"
#include "engine/VESA/VESA.h"
#include "platform/dos.h"
#include "platform/pc.h"

// The current mode. Initialize_VESA sets it to 80x25 text, and each driver below fills it in
// before MakeModeCurrent runs.
VideoMode VMode;
// Head of a doubly linked list kept sorted by Format, then XRes, then YRes, all ascending, by
// Generate_Entry. It holds at most one entry for each such triple.
Video_entry* VE_Root = nullptr;
// The distinct formats of VE_Root in list order, and so ascending. These are indexes into
// VFormat_Modules, filled by Mdset_Available.
int32_t VMdMenuItems[8];
int32_t VMdMenuTotal = 0;
// Indexed by format class: ClassOfDepth gives 3 to 7, VGA_MODULE_TABLE gives 1 to 3, and 0 is
// never listed.
const char VFormat_Modules[8][40] = {"Abnormal Format",
                                     "Text Mode (ANSI GFX)",
                                     "4BPP/16 Colors (EGA)",
                                     "8BPP/256 Colors (VGA)",
                                     "15BPP/32K Colors (HiColor)",
                                     "16BPP/64K Colors (HiColor)",
                                     "24BPP/16M Colors (TrueColor)",
                                     "32BPP/16M Colors (TrueColor)"};

// Standard VGA modes by BIOS mode number (8 ... 12 do not exist).
const int32_t VGA_XRES_TABLE[20] = {40, 40, 80, 80, 320, 320, 640, 80, 0, 0, 0, 0, 0, 320, 640, 640, 640, 640, 640, 320};
// Like the other VGA tables, this one is indexed by the BIOS mode number 0 to 19 that VGA_Driver
// receives.
const int32_t VGA_YRES_TABLE[20] = {25, 25, 25, 25, 200, 200, 200, 25, 0, 0, 0, 0, 0, 200, 200, 350, 350, 480, 480, 200};
// Bits per pixel, multiplied by XRes in VGA_Driver to get the stored row size.
const int32_t VGA_BPP_TABLE[20] = {4, 4, 4, 4, 0, 2, 1, 1, 0, 0, 0, 0, 0, 4, 4, 1, 4, 1, 4, 8};
const uint32_t VGA_MEMORY_TABLE[20] = {0xB8000, 0xB8000, 0xB8000, 0xB8000, 0xB8000, 0xB8000, 0xB8000,
                                       0xB0000, 0,       0,       0,       0,       0,       0xA0000,
                                       0xA0000, 0xA0000, 0xA0000, 0xA0000, 0xA0000, 0xA0000};
// Nonzero only for the text modes 0 to 3 and 7; copied straight into VMode.Flags.
const uint32_t VGA_FLAGS_TABLE[20] = {4, 4, 4, 4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Format class of each mode; modes with 0 here are never offered by VGA_Driver_Apply.
const int32_t VGA_MODULE_TABLE[20] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0, 2, 0, 2, 3};

// Parent block of the unit's DPMI allocations; the buffer and the mode list are created under it.
void* VESAModule = nullptr;
// The 1024-byte block whose segment goes to the BIOS in ES with DI 0; every VBE query overwrites
// it.
uint8_t* VESABuffer = nullptr;
uint16_t* VESA_ModesAvail = nullptr;
int32_t VESA_NumModes = 0;
uint16_t VESA_Ver = 0;
// 768 bytes, three per colour for 256 colours. It exists only while the mode has 8 bits per pixel,
// or 4 under VGA_Driver.
uint8_t* VESA_Pal = nullptr;
uint32_t CurrentGraphicsMode = 3;
// Granularity units per 64 KB bank window. For example, a 4 KB granularity gives 16, and 64 KB
// gives 1.
int32_t Granola = 1;

namespace {
// The low 16 bits of the buffer's DPMI handle are used as its real-mode segment.
uint16_t BufferSegment() { return uint16_t(DPMI_Get_Handle(VESABuffer) & 0xFFFF); }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// p[3] is widened before the shift of 24, so the top bit never lands in a signed int.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

// On want, an existing palette is kept and a new one starts zeroed. Otherwise it is freed and
// nulled, so a later want allocates again.
void NeedPalette(bool want) {
  if (want) {
    if (!VESA_Pal) VESA_Pal = static_cast<uint8_t*>(std::calloc(768, 1));
  } else {
    std::free(VESA_Pal);
    VESA_Pal = nullptr;
  }
}

// What every driver does once VMode is filled in.
void MakeModeCurrent() {
  // Drivers call this before the BIOS mode switch, with VMode and Screen->Target already set.
  VESA_MainFlip();
  Test_Direct_Flipping();
  Set_FlipTargets();
  Build_YOffs_Table(Screen);
  Outdate_All();
  Renew_All();
}

// A VBE bit depth to its VFormat_Modules class. For example, 15 gives 4; any other depth gives 0,
// and such modes are skipped.
int ClassOfDepth(int bpp) {
  switch (bpp) {
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    case 24: return 6;
    case 32: return 7;
    default: return 0;
  }
}

// A decimal number on its own line; anything else counts as absent.
bool ReadNumber(FILE* f, int32_t* out) {
  char line[64];
  if (!std::fgets(line, sizeof line, f)) return false;
  char* end;
  errno = 0;
  long v = std::strtol(line, &end, 10);
  // This rejects lines with no digits, out-of-range values, negative numbers, and values above
  // INT32 max.
  if (end == line || errno == ERANGE || v < 0 || v > 0x7FFFFFFF) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
  // Trailing text such as "12abc" makes the whole line count as absent.
  if (*end) return false;
  *out = int32_t(v);
  return true;
}
}  // namespace

void SetVGAMode(uint16_t mode) {
  DPMI_Regs r{};
  // Masking the mode to 8 bits leaves AH 0, which is the BIOS set-mode function.
  r.AX = uint16_t(mode & 0xFF);
  DPMI_int86(0x10, &r, &r);
}

void SetVESAMode(uint16_t mode) {
  DPMI_Regs r{};
  r.AX = 0x4F02;
  // Bit 14 of the mode (0x4000, added by VBE2_Driver_Apply) asks for the linear frame buffer.
  r.BX = mode;
  DPMI_int86(0x10, &r, &r);
}

void Initialize_VESA() {
  // The DPMI core is created only if no caller made it first; Deinitialize_VESA tears it down only
  // when nothing else hangs off it.
  if (!DPMI_Main) {
    DPMI_Init_Core();
    DPMI_Init_MB(4096);
  }
  VESAModule = DPMI_New(DPMI_Main, 0, "VESA unit Module");
  VESABuffer = static_cast<uint8_t*>(DPMI_New(VESAModule, 1024, "VESA Information buffer -low"));
  SetVGAMode(3);
  VMode = VideoMode{};
  VMode.XRes = 80;
  VMode.YRes = 25;
  VMode.BPP = 16;
  // Two bytes per cell (character and attribute), times 80 columns.
  VMode.BPSL = 160;
  VMode.VidMem = RealMem(0xB8000);
  VMode.Driver = 0x100;
  VMode.Mode = 3;
  VMode.Flags = VMode_Text;
  VGAPtr = VMode.VidMem;
  Screen = static_cast<VESA_Surface*>(std::calloc(1, sizeof(VESA_Surface)));
  Screen->Flags = Surf_Main | Surf_PageFreed;
  Last_Surface = Screen;
  // The list is only forgotten here, not freed.
  VE_Root = nullptr;
}

uint16_t VBE_Detect() {
  if (!VESABuffer) return 0;
  // The "VBE2" signature asks for the VBE 2.0 form of the info block; success replaces it with
  // "VESA".
  std::memcpy(VESABuffer, "VBE2", 4);
  DPMI_Regs r{};
  DPMI_SRegs sr{};
  r.AX = 0x4F00;
  r.DI = 0;
  sr.ES = BufferSegment();
  DPMI_int86x(0x10, &r, &r, &sr);
  if (r.AX != 0x004F || std::memcmp(VESABuffer, "VESA", 4) != 0) return 0;
  // Each of the two driver scans calls this, so any earlier copy is freed first.
  if (VESA_ModesAvail) DPMI_Delete(VESA_ModesAvail);
  VESA_ModesAvail = nullptr;
  // The mode list pointer sits at offset 0x0E as offset then segment.
  const uint8_t* list = RealMemSeg(Get16(VESABuffer + 0x10), Get16(VESABuffer + 0x0E));
  // A list that never ends is cut at a size no card has.
  int32_t n = 0;
  while (n < 1024 && Get16(list + n * 2) != 0xFFFF) ++n;
  VESA_NumModes = n;
  VESA_ModesAvail =
      static_cast<uint16_t*>(DPMI_New(VESAModule, uint32_t(n + 1) * 2, "VESA Available mode List."));
  if (!VESA_ModesAvail) return 0;
  // The list is copied out because every later mode-info call overwrites VESABuffer, which the
  // pointer may reach into.
  for (int32_t i = 0; i < n; ++i) VESA_ModesAvail[i] = Get16(list + i * 2);
  VESA_ModesAvail[n] = 0xFFFF;
  // The VBE version is in BCD, so 2.0 reads 0x0200, which VBE2_Driver_Apply compares against.
  VESA_Ver = Get16(VESABuffer + 4);
  return VESA_Ver;
}

uint8_t VESA_GetModeInfo(uint16_t mode) {
  DPMI_Regs r{};
  DPMI_SRegs sr{};
  r.AX = 0x4F01;
  r.CX = mode;
  r.DI = 0;
  sr.ES = BufferSegment();
  DPMI_int86x(0x10, &r, &r, &sr);
  // True only if the call succeeded and attribute bit 0 (mode supported) is set. The fields read
  // afterwards stay in VESABuffer until the next query.
  return r.AX == 0x004F && (Get16(VESABuffer) & 1);
}

// A triple already in the list keeps whichever driver has the higher DriverID, and on a tie the
// first one stays. VGA is 0x100, VESA banked 0x1000, and VBE2 0x1200, so a 640x480 8-bit mode seen
// by both VBE scans ends up with VBE2_Driver.
void Generate_Entry(void (*Apply)(uint16_t), uint16_t DriverID, const char* Name, uint16_t Mode, int32_t xres,
                    int32_t yres, int32_t Format) {
  auto less = [&](const Video_entry* e) {
    if (e->Format != Format) return e->Format < Format;
    if (e->XRes != xres) return e->XRes < xres;
    return e->YRes < yres;
  };
  Video_entry* at = VE_Root;
  Video_entry* last = nullptr;
  // Stops at the first entry not sorting before the new triple. The new entry goes in front of it,
  // or after `last` if the walk ran off the end.
  while (at && less(at)) {
    last = at;
    at = at->Next;
  }
  if (at && at->Format == Format && at->XRes == xres && at->YRes == yres) {
    if (DriverID > at->DriverID) {
      at->DriverID = DriverID;
      at->Apply = Apply;
      at->Name = Name;
      at->Mode = Mode;
    }
    return;
  }
  Video_entry* e = static_cast<Video_entry*>(std::calloc(1, sizeof(Video_entry)));
  *e = Video_entry{DriverID, Apply, Name, xres, yres, Format, Mode, nullptr, nullptr};
  if (at) {
    e->Next = at;
    e->Prev = at->Prev;
    if (at->Prev) {
      at->Prev->Next = e;
    } else {
      VE_Root = e;
    }
    at->Prev = e;
  } else {
    e->Prev = last;
    if (last) {
      last->Next = e;
    } else {
      VE_Root = e;
    }
  }
}

void VGA_Driver_Apply() {
  for (uint16_t mode = 0; mode < 20; ++mode) {
    if (VGA_MODULE_TABLE[mode]) {
      Generate_Entry(VGA_Driver, 0x100, VGA_ID_STRING, mode, VGA_XRES_TABLE[mode], VGA_YRES_TABLE[mode],
                     VGA_MODULE_TABLE[mode]);
    }
  }
}

void VESA_Driver_Apply() {
  if (VBE_Detect() == 0) return;
  // This scan, like the VBE2 one, relies on the 0xFFFF terminator that VBE_Detect appends after a
  // nonzero return.
  for (int32_t i = 0; VESA_ModesAvail[i] != 0xFFFF; ++i) {
    uint16_t mode = VESA_ModesAvail[i];
    if (!VESA_GetModeInfo(mode)) continue;
    int cls = ClassOfDepth(VESABuffer[0x19]);
    if (!cls) continue;
    // Offsets 0x12 and 0x14 of the mode info are width and height, and 0x19 is bits per pixel.
    Generate_Entry(VESA_Driver, 0x1000, VESA_ID_STRING, mode, Get16(VESABuffer + 0x12), Get16(VESABuffer + 0x14), cls);
  }
}

void VBE2_Driver_Apply() {
  if (VBE_Detect() < 0x0200) return;
  for (int32_t i = 0; VESA_ModesAvail[i] != 0xFFFF; ++i) {
    uint16_t mode = VESA_ModesAvail[i];
    // Attribute bit 0x80 marks a mode that offers a linear frame buffer.
    if (!VESA_GetModeInfo(mode) || !(Get16(VESABuffer) & 0x80)) continue;
    int cls = ClassOfDepth(VESABuffer[0x19]);
    if (!cls) continue;
    Generate_Entry(VBE2_Driver, 0x1200, VBE2_ID_STRING, uint16_t(mode | 0x4000), Get16(VESABuffer + 0x12),
                   Get16(VESABuffer + 0x14), cls);
  }
}

void VGA_Driver(uint16_t mode) {
  VMode.XRes = VGA_XRES_TABLE[mode];
  VMode.YRes = VGA_YRES_TABLE[mode];
  VMode.BPP = VGA_BPP_TABLE[mode];
  // No VGA graphics mode gets a straight copy: the row size stored here never
  // equals a surface's.
  VMode.BPSL = VMode.XRes * VMode.BPP;
  NeedPalette(VMode.BPP == 8 || VMode.BPP == 4);
  VMode.VidMem = VGAPtr = RealMem(VGA_MEMORY_TABLE[mode]);
  Screen->Target = VMode.VidMem;
  VMode.Mode = mode;
  VMode.PhysBase = 0;
  VMode.Flags = VGA_FLAGS_TABLE[mode];
  VMode.Driver = 0x100;
  CurrentGraphicsMode = mode;
  MakeModeCurrent();
  // The mode switch comes after MakeModeCurrent, and the palette is loaded after the switch, which
  // would otherwise reset it.
  SetVGAMode(mode);
  if (VMode.BPP == 4 || VMode.BPP == 8) Set_Palette(VESA_Pal);
}

namespace {
void VesaCommon(uint16_t mode) {
  // The result is ignored; the fields are read from whatever the call left in VESABuffer.
  VESA_GetModeInfo(mode);
  VMode.XRes = Get16(VESABuffer + 0x12);
  VMode.YRes = Get16(VESABuffer + 0x14);
  VMode.BPP = VESABuffer[0x19];
  // Offset 0x10 is the card's bytes per scan line, which can exceed XRes times the bytes per
  // pixel.
  VMode.BPSL = Get16(VESABuffer + 0x10);
  VMode.Mode = mode;
  CurrentGraphicsMode = mode;
  NeedPalette(VMode.BPP == 8);
}
}  // namespace

void VESA_Driver(uint16_t mode) {
  VesaCommon(mode);
  VMode.PhysBase = 0;
  uint16_t gran = Get16(VESABuffer + 0x04);
  // A zero granularity is treated as one bank, and a granularity above 64 KB would give 0, which
  // the next line clamps.
  Granola = gran ? 64 / gran : 1;
  if (Granola < 1) Granola = 1;
  VMode.VidMem = VGAPtr = RealMem(0xA0000);
  Screen->Target = VMode.VidMem;
  VMode.Flags = VMode_Banked;
  VMode.Driver = 0x1000;
  MakeModeCurrent();
  SetVESAMode(mode);
}

void VBE2_Driver(uint16_t mode) {
  VesaCommon(mode);
  VMode.PhysBase = Get32(VESABuffer + 0x28);
  // Maps 4 MB of the frame buffer; Deinitialize_VESA unmaps it when VMode_LFB is set.
  VMode.VidMem = VGAPtr = static_cast<uint8_t*>(DPMI_Map_P2L(VMode.PhysBase, 0x3FFFFF));
  Screen->Target = VMode.VidMem;
  VMode.Flags = VMode_LFB;
  VMode.Driver = 0x1200;
  MakeModeCurrent();
  SetVESAMode(mode);
}

void Mdset_Available() {
  VMdMenuTotal = 0;
  for (Video_entry* e = VE_Root; e; e = e->Next) {
    bool seen = false;
    for (int32_t i = 0; i < VMdMenuTotal; ++i) seen = seen || VMdMenuItems[i] == e->Format;
    // Because the list is sorted by format, the items come out ascending and each format appears
    // once.
    if (!seen && VMdMenuTotal < 8) VMdMenuItems[VMdMenuTotal++] = e->Format;
  }
}

// Returns how many leading valid numbers were read (0, 1 or 2), so a bad second line still keeps
// the format.
int Read_VMS_Config(int32_t* fmt, int32_t* res) {
  FILE* f = dos_fopen("VMS.CFG", "rt");
  if (!f) return 0;
  int n = 0;
  if (ReadNumber(f, fmt)) {
    n = 1;
    if (ReadNumber(f, res)) n = 2;
  }
  dos_fclose(f);
  return n;
}

namespace {
// The mode menu: the pixel formats on top, the chosen format's resolutions
// below (eight rows, scrolled), Tab moves the cursor keys between them.
struct ModeMenu {
  // Fmt indexes VMdMenuItems, Res indexes resList, and Top is the first resolution shown.
  int32_t Fmt = 0, Res = 0, Top = 0;
  int32_t stored = -1;  // the resolution VMS.CFG chose, used once
  bool formatFocus = true, drawFormats = true, drawRes = true;
  Video_entry* resList[256];
  int32_t count = 0;
};

// The format list with its mark, and the chosen format's resolutions
// gathered anew (the stored choice the first time, else the first one).
void DrawFormats(ModeMenu* m) {
  GotoXY(0, 0);
  std::printf("Video Mode Setup\n");
  std::printf("================\n");
  std::printf(" Available Pixel Formats\n");
  std::printf(" -----------------------\n");
  for (int32_t j = 0; j < VMdMenuTotal && j < 8; ++j) {
    GotoXY(0, uint8_t(4 + j));
    std::printf(j == m->Fmt ? "* " : "  ");
    std::printf("%s\n", VFormat_Modules[VMdMenuItems[j]]);
  }
  std::fflush(stdout);
  m->count = 0;
  for (Video_entry* e = VE_Root; e && m->count < 256; e = e->Next) {
    if (e->Format == VMdMenuItems[m->Fmt]) m->resList[m->count++] = e;
  }
  if (m->stored >= 0 && m->stored < m->count) {
    m->Res = m->stored;
    // For example, a stored 10 gives Top 2. The mark is then one row below the view, and
    // DrawResolutions scrolls once to Top 3, showing 3 to 10.
    m->Top = m->stored - 8 > 0 ? m->stored - 8 : 0;
    m->stored = -1;
  } else {
    m->Res = m->Top = 0;
  }
  // A shorter list than the last one: blank the rows it no longer covers.
  if (m->count < 8) {
    // Resolution rows run from 15 to 22. For example, a count of 3 blanks rows 18 to 22.
    for (int32_t row = 15 + m->count; row <= 22; ++row) {
      GotoXY(0, uint8_t(row));
      std::printf("%40s", "");
    }
  }
  m->drawRes = true;
  m->drawFormats = false;
}

// The visible eight resolutions, scrolled one row to keep the mark in view.
void DrawResolutions(ModeMenu* m) {
  // Scrolls only one row per call; MoveMark moves the mark at most one row per direction per loop.
  if (m->Res >= m->Top + 8) ++m->Top;
  if (m->Res < m->Top) --m->Top;
  GotoXY(0, 13);
  std::printf("Available Resolutions\n");
  std::printf("---------------------\n");
  int32_t end = m->Top + 8 < m->count ? m->Top + 8 : m->count;
  for (int32_t j = m->Top; j < end; ++j) {
    const Video_entry* e = m->resList[j];
    GotoXY(0, uint8_t(15 + j - m->Top));
    std::printf(j == m->Res ? "* " : "  ");
    std::printf("%dx%d (%s)             \n", e->XRes, e->YRes, e->Name);
  }
  std::fflush(stdout);
  m->drawRes = false;
}

// Up and Down move the mark of the list that has the focus.
void MoveMark(ModeMenu* m) {
  if (m->formatFocus) {
    // A held key acts again on every pass of the 50 ms loop, with no edge detection.
    if (Keyboard[Key_Up].load() && m->Fmt > 0) {
      --m->Fmt;
      m->drawFormats = true;
    }
    if (Keyboard[Key_Down].load() && m->Fmt < VMdMenuTotal - 1) {
      ++m->Fmt;
      m->drawFormats = true;
    }
  } else {
    if (Keyboard[Key_Up].load() && m->Res > 0) {
      --m->Res;
      m->drawRes = true;
    }
    if (Keyboard[Key_Down].load() && m->Res < m->count - 1) {
      ++m->Res;
      m->drawRes = true;
    }
  }
}

void Write_VMS_Config(int32_t fmt, int32_t res) {
  if (FILE* f = dos_fopen("VMS.CFG", "wt")) {
    std::fprintf(f, "%d\n", fmt);
    std::fprintf(f, "%d\n", res);
    dos_fclose(f);
  }
}
}  // namespace

uint8_t Modesetup() {
  VGA_Driver_Apply();
  VESA_Driver_Apply();
  VBE2_Driver_Apply();
  Mdset_Available();
  SetVGAMode(3);
  DPMI_Regs r{};
  r.AX = 0x0100;
  r.CX = 0x2000;  // hide the cursor
  DPMI_int86(0x10, &r, &r);

  ModeMenu m;
  int32_t cfgFmt = 0, cfgRes = 0;
  int got = Read_VMS_Config(&cfgFmt, &cfgRes);
  // A format index past the menu is ignored; the stored resolution is only checked against the
  // list count in DrawFormats.
  if (got >= 1 && cfgFmt < VMdMenuTotal) {
    m.Fmt = cfgFmt;
    if (got == 2) m.stored = cfgRes;
  }

  uint8_t applied = 0;
  while (!Keyboard[Key_Escape].load() && !applied) {
    if (m.formatFocus && m.drawFormats) DrawFormats(&m);
    MoveMark(&m);
    if (m.drawRes) DrawResolutions(&m);
    if (Keyboard[Key_Enter].load() && m.count > 0) {
      Write_VMS_Config(m.Fmt, m.Res);
      // Runs the chosen entry's driver (VGA_Driver, VESA_Driver or VBE2_Driver) with its mode
      // number, after the choice is saved.
      m.resList[m.Res]->Apply(m.resList[m.Res]->Mode);
      applied = 1;
    }
    // Toggles on every pass while Tab is held.
    if (Keyboard[Key_Tab].load()) m.formatFocus = !m.formatFocus;
    dos_delay(50);
  }
  // 1 when a mode was applied, 0 when Escape ended the menu.
  return applied;
}

void Deinitialize_VESA() {
  Delete_All();
  // The buffer is deleted before its parent module.
  if (VESABuffer) DPMI_Delete(VESABuffer);
  if (VESAModule) DPMI_Delete(VESAModule);
  VESABuffer = nullptr;
  VESAModule = nullptr;
  // The mode list was a child of VESAModule, so it is only nulled here.
  VESA_ModesAvail = nullptr;
  if (Screen) Screen->YOffs = nullptr;  // freed with the unit's module
  if (VMode.Flags & VMode_LFB) DPMI_Del_P2L(VMode.VidMem);
  SetVGAMode(3);
  // The core is torn down only when no other child remains under it.
  if (DPMI_Core && !DPMI_Core->Child) DPMI_Deinit_Core();
}
