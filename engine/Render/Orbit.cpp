// Orbit.cpp -- engine start-up and shutdown. Start-up runs in a fixed order,
// one "] " progress line per step: banner, processor probe, random seed,
// identities, message tables, FPU, font, timer and keyboard handlers, refresh
// check, video set-up with the mode menu, back to text, sound library.
#include "engine/Render/Orbit.h"
#include "engine/MISC/CPU.h"

#include <cstdlib>
#include <ctime>

#include "engine/CAMERAS/CAMERAS.h"
#include "engine/ISR/ISR.h"
#include "engine/MDSPLAY/MDSPLAY.h"
#include "engine/Math/Math.h"
#include "platform/dos.h"
#include "platform/pc.h"

// Holds the control word found at start-up; Orbit_End writes it back, so before Orbit_Init has run
// it would restore 0.
uint16_t OldFPUCW = 0;
uint16_t FPUCW = 0;
// MsgStr gets ten null slots from calloc, while MsgClock's ten entries are left unset by malloc.
char** MsgStr = nullptr;
int32_t* MsgClock = nullptr;
Font* Font1 = nullptr;
FILE* LogFile = nullptr;
int32_t Frames = 0;

namespace {
// Installed on vector 6 only while Detect_MMX runs, so a faulting probe turns the MMXState of 1
// into 0.
void InvalidOpcode() {
  // No MMX unit: the probe instruction faulted. Carry on past it.
  MMXState = 0;
  outp(0x20, 0x20);
}
}  // namespace

void Orbit_Title() { std::printf("] Lumen GL (V%s) - INITIALIZE\n", "0.76"); }

// MMXState must be 1 before the probe runs, because only a fault clears it; the old vector is put
// back afterwards.
void Detect_MMX() {
  InterruptHandler old = Int_GetVector(6);
  Int_SetVector(6, InvalidOpcode);
  MMXState = 1;
  Cpu_ExecuteEMMS();
  Int_SetVector(6, old);
}

void Init_Randomseed() {
  struct tm t;
  dos_localtime(&t);
  // The seed is seconds times minutes: 10:07:30 gives 7 * 30 = 210, and any time with second or
  // minute 0 gives 0.
  dos_srand(unsigned(t.tm_sec * t.tm_min));
}

uint32_t Find_RetraceRate() {
  // The display reports its refresh; the plausibility window of a measured
  // rate still applies.
  uint32_t rate = Display_RefreshRate();
  // A rate outside 35000..250000 counts as unknown and returns 0, which sends Orbit_Init into its
  // warning prompt.
  if (rate > 250000 || rate < 35000) return 0;
  return rate;
}

uint8_t Orbit_Init(uint16_t xres, uint16_t yres, uint8_t bpp) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  Orbit_Title();
  Detect_MMX();
  Cpu_Probe();
  std::printf(MMXState ? "] Using MMX(TM) for Rasterization.\n" : "] MMX(TM) not available.\n");
  std::printf("] Hacking Random-seed.\n");
  Init_Randomseed();
  std::printf("] Mathematical Identities.\n");
  Init_Identities();
  std::printf("] Diffusing Materials.\n");
  MsgStr = static_cast<char**>(std::calloc(10, sizeof(char*)));
  MsgClock = static_cast<int32_t*>(std::malloc(10 * sizeof(int32_t)));
  std::printf("] FPU >> Low Precision.\n");
  // The old word is saved before the new one is set, so Orbit_End can restore it.
  OldFPUCW = Fpu_GetControlWord();
  FPUCW = Orbit_FPUCW(OldFPUCW);
  Fpu_SetControlWord(FPUCW);
  std::printf("] Basic font.\n");
  Font1 = Active_Font = LoadAFT("Fonts\\Standard.AFT");
  std::printf("] Timer ISR.\n");
  Install_8();
  std::printf("] Keyboard ISR.\n");
  Install_9();
  Timer_Freq = 100;
  Set_Rate(11931);

  if (Find_RetraceRate() == 0) {
    dos_delay(200);
    static const char* const kEndings[3] = {"M$ WINSLOW 95.\n", "M$ WINDOZE 95.\n", "Micro$UX WINZOL 95.\n"};
    int r = dos_rand();
    // For r in 0..32767, r * 3 / 32768 is 0, 1 or 2; r = 20000 gives 60000 / 32768 = 1.
    std::printf("Warning: Orbit may not run well under %s", kEndings[r * 3 / 32768]);
    std::printf("Press <ESC> to Terminate Orbit operation,or any other key to continue.\n");
    std::fflush(stdout);
    while (!Keypressed()) dos_idle();
    // Escape undoes the timer and keyboard handlers and the rate before exiting, since all three
    // were already installed.
    if (Keyboard[Key_Escape].load()) {
      Restore_8();
      Restore_9();
      Set_Rate(0xFFFF);
      dos_exit(-1);
    }
  }

  std::printf("] Initializing Video system.\n");
  Initialize_VESA();
  Set_Screen(xres, yres, bpp, 0, 0.0f);
  uint8_t chosen = Modesetup();
  VESA_Surface2Global(Screen);
  Set_Rate(0xFFFF);

  if (chosen && bpp == 8 && VESA_Pal) {
    // Entry i gets red i/4, green i/2 and blue i, so i = 40 gives 10, 20, 40; entry 64 is then set
    // to 63, 63, 63.
    for (int i = 0; i < 64; ++i) {
      VESA_Pal[i * 3 + 0] = uint8_t(i / 4);
      VESA_Pal[i * 3 + 1] = uint8_t(i / 2);
      VESA_Pal[i * 3 + 2] = uint8_t(i);
    }
    VESA_Pal[64 * 3 + 0] = VESA_Pal[64 * 3 + 1] = VESA_Pal[64 * 3 + 2] = 63;
    Set_Palette(VESA_Pal);
  }

  Init_FreeCamera();
  SetVGAMode(3);
  std::printf("] Timer >> MIDAS Callback.\n");
  // Both handlers come out before the sound library is installed; only the keyboard handler and
  // the timer rate are set again afterwards.
  Restore_8();
  Restore_9();
  std::printf("] MIDAS Sound system - Installing.\n");
  Install_MIDAS();
  Install_9();
  Timer_Freq = 100;
  Set_Rate(11931);
  return chosen;
}

void SetGraphicsMode() {
  // Any other driver value leaves the mode as it is, though a reserved palette is still loaded.
  if (VMode.Driver == 0x100) {
    SetVGAMode(uint16_t(VMode.Mode));
  } else if (VMode.Driver == 0x1000 || VMode.Driver == 0x1200) {
    SetVESAMode(uint16_t(VMode.Mode));
  }
  if (Palette_Reserved) Set_Palette(VESA_Pal);
}

void Orbit_End() {
  Deinitialize_VESA();
  Set_Rate(0xFFFF);
  Fpu_SetControlWord(OldFPUCW);
  Restore_9();
  Restore_8();
  // LogFile is cleared afterwards, so a second call skips the close.
  if (LogFile && dos_isopen(LogFile)) dos_fclose(LogFile);
  LogFile = nullptr;
}
