// machine.cpp -- putting the virtual PC together: device start-up, the BIOS
// defaults of the interrupt vectors, the DOS services the program calls
// through the real-mode interrupt service, and running the program's entry.
#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/dpmi_host.h"
#include "platform/pc.h"
#include "platform/pit.h"
#include "platform/sound_host.h"
#include "platform/vga.h"

namespace {
MachineConfig g_cfg;

// The BIOS timer handler: counts the time of day at 0040:006Ch, then
// acknowledges the interrupt controller.
void BiosTimerHandler() {
  uint8_t* t = RealMemSeg(0x40, 0x6C);
  uint32_t v = uint32_t(t[0] | t[1] << 8 | t[2] << 16 | uint32_t(t[3]) << 24) + 1;
  for (int i = 0; i < 4; ++i) t[i] = uint8_t(v >> (8 * i));
  outp(0x20, 0x20);
}

// An exception nobody handles ends the program, as the extender would.
void UnhandledInvalidOpcode() {
  std::fprintf(stdout, "\nInvalid opcode: program terminated.\n");
  dos_exit(255);
}

// int 21h: the few DOS functions a protected-mode program passes down.
void Int21(DpmiRealModeRegs& r) {
  uint8_t ah = uint8_t(r.eax >> 8);
  switch (ah) {
    case 0x02: Console_WriteChar(uint8_t(r.edx)); break;
    case 0x30: r.eax = (r.eax & 0xFFFF0000u) | 0x1606; break;  // DOS 6.22
    default: r.flags |= Dpmi_CarryFlag; break;
  }
}
}  // namespace

void Bios_Init() {
  Int_SetVector(6, UnhandledInvalidOpcode);
  Int_SetVector(8, BiosTimerHandler);
  Dpmi_RegisterRealModeService(0x21, Int21);
}

namespace {
// A host library may end the process from anywhere (an X server error, say):
// the device threads are stopped first so nothing is torn down under them.
void StopDevices() {
  Pit_StopThread();
  Sound_HostShutdown();
}
}  // namespace

void Machine_Init(const MachineConfig& cfg) {
  static bool atExit = std::atexit(StopDevices) == 0;
  (void)atExit;
  g_cfg = cfg;
  Sound_ResetHost();
  Clock_Reset(cfg.headless);
  for (int i = 0; i < 256; ++i) Int_SetVector(i, nullptr);
  Dpmi_ResetHost();
  Dpmi_SetMemorySize(cfg.memoryBytes);
  Pic_Init();
  Pit_Init();
  Kbd_Init();
  Vga_Init();
  Bios_Init();
  Crt_Init();
  Cpu_SetMMXOverride(cfg.mmx);
  Display_SetRefreshMilliHz(cfg.refreshMilliHz);
  Display_SetPacer(nullptr);
  dos_setroot(cfg.dataRoot);
  Console_SetEcho(cfg.echoConsole);
}

const MachineConfig& Machine_Config() { return g_cfg; }

struct tm Machine_FixedCalendar() {
  struct tm t {};
  t.tm_year = 97;  // 16 August 1997, 20:17:42
  t.tm_mon = 7;
  t.tm_mday = 16;
  t.tm_hour = 20;
  t.tm_min = 17;
  t.tm_sec = 42;
  return t;
}

int Machine_RunGuest(int (*guest)()) {
  int code;
  try {
    code = guest();
  } catch (const DosExit& e) {
    code = e.code;
  }
  if (stdout) std::fflush(stdout);
  return code & 0xFF;
}
