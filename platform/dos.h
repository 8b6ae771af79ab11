// dos.h -- the DOS and C run-time services the program relies on where the
// host's C library differs: DOS file names, closing every open stream but the
// standard ones, the 15-bit random generator, process exit from anywhere,
// delays, the idle call of busy waits, and the calendar clock.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

// ---------------------------------------------------------------- files
// DOS paths: "Scenes\\CITY.BRN", "Textures//x.gif". Backslashes and doubled
// slashes are separators, names match without regard to case, everything is
// relative to the data root (the working directory unless set) and nothing may
// leave it: absolute paths, ".." and links pointing outside are refused.
FILE* dos_fopen(const char* dospath, const char* mode);
int dos_fclose(FILE* f);
// Closes every stream opened with dos_fopen (the standard ones stay open).
int dos_fcloseall();
bool dos_isopen(FILE* f);
// Host path of a DOS path; false when the name is refused. With mustExist the
// file has to be there; otherwise the last component may be new.
bool dos_resolve(const char* dospath, std::string& hostpath, bool mustExist);
void dos_setroot(const std::string& dir);
std::string dos_getroot();

// ---------------------------------------------------------------- run-time
constexpr int DOS_RAND_MAX = 32767;
void dos_srand(unsigned seed);
int dos_rand();  // 0 ... 32767

// Ends the program with this exit code from anywhere on the program's thread:
// the stack unwinds to the guest entry, the host closes its devices and the
// process ends with the code (-1 becomes 255, as DOS reports it).
[[noreturn]] void dos_exit(int code);
struct DosExit {
  int code;
};

void dos_delay(unsigned ms);  // waits ms milliseconds of machine time
void dos_idle();              // a busy wait's pass: give the time slice away
// The calendar time as local time (fixed on the headless machine).
void dos_localtime(struct tm* out);

// ---------------------------------------------------------------- console
// Standard output goes through the DOS console: every character reaches the
// text screen at once (and the terminal), so cursor calls and prints stay in
// order. Installed by the machine at start.
void Console_Install();
void Console_WriteChar(uint8_t ch);  // DOS function 02h
void Console_SetEcho(bool toTerminal);
