// machine.h -- assembling the virtual PC: the devices, their start-up, and the
// settings that differ between the real machine (a window) and its headless
// twin. Hosts and tests use this header; the program never does.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

struct MachineConfig {
  bool headless = false;
  // Display refresh in millihertz reported to the program; 0 = unknown.
  uint32_t refreshMilliHz = 70000;
  int mmx = -1;                       // -1 read CPUID, 0 / 1 force
  uint64_t memoryBytes = 64u << 20;   // extended memory of the DPMI host
  std::string dataRoot;               // the DOS file layer's root ("" = cwd)
  bool echoConsole = true;            // program output also to the terminal
  struct tm calendar{};               // headless: the fixed calendar time
  bool haveCalendar = false;
  uint16_t vbeVersion = 0x0200;        // the card's VBE version; 0 = a plain VGA card
};

// The fixed calendar of the runs that must be the same every time (the
// capture, the page's test clock, the frame costs): it seeds the program's
// random generator, so their sparks and flashes are the same too.
struct tm Machine_FixedCalendar();

// Resets every device and the clock and applies the configuration.
void Machine_Init(const MachineConfig& cfg);
const MachineConfig& Machine_Config();

// Device start-up, called by Machine_Init.
void Pic_Init();
void Pit_Init();
void Kbd_Init();
void Vga_Init();
void Bios_Init();
void Crt_Init();

// Runs the program's entry on the current thread and turns dos_exit into a
// return value (-1 becomes 255).
int Machine_RunGuest(int (*guest)());
