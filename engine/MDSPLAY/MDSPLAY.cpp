// MDSPLAY.cpp -- the music wrapper. Every library call that answers 0 ends the
// program through MIDASerror (text mode, the message, exit code 255).
#include "engine/MDSPLAY/MDSPLAY.h"

#include <cstdio>
#include <cstring>

#include "engine/ISR/ISR.h"
#include "engine/VESA/VESA.h"
#include "platform/dos.h"

MIDASmodule module = nullptr;
MIDASmodulePlayHandle playHandle = 0;
uint8_t* XMem = nullptr;
int32_t FileSize = 0;
int32_t FilePos = 0;

namespace {
int XOpen(const char* name, void** file) {
  const uint8_t* block = reinterpret_cast<const uint8_t*>(name);
  // The block's first four bytes hold its length, least significant byte first; the data begins
  // after them.
  FileSize = int32_t(uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 |
                     uint32_t(block[3]) << 24);
  XMem = const_cast<uint8_t*>(block) + 4;
  FilePos = 0;
  *file = XMem;
  return 0;
}

int XRead(void*, void* buffer, uint32_t bytes) {
  // Never past the block: a read beyond its end is a read error.
  if (FilePos < 0 || int64_t(FilePos) + bytes > FileSize) return MIDAS_errFileRead;
  std::memcpy(buffer, XMem + FilePos, bytes);
  FilePos += int32_t(bytes);
  return 0;
}

int XSeek(void*, int32_t offset, int mode) {
  int64_t to;
  switch (mode) {
    // Modes 1, 2 and 3 seek from the start, the current position and the end; the target may equal
    // FileSize but not pass it.
    case 1: to = offset; break;
    case 2: to = int64_t(FilePos) + offset; break;
    case 3: to = int64_t(FileSize) + offset; break;
    default: return MIDAS_errInvalidArguments;
  }
  if (to > FileSize || to < 0) return MIDAS_errFileSeek;
  FilePos = int32_t(to);
  return 0;
}

int XSize(void*, int32_t* size) {
  *size = FileSize;
  return 0;
}

int XPos(void*, int32_t* pos) {
  *pos = FilePos;
  return 0;
}

int XClose(void*) { return 0; }
}  // namespace

const MIDASfileFunctions XMemFileFunctions{XOpen, XRead, XSeek, XSize, XPos, XClose};

void MIDASerror() {
  SetVGAMode(3);
  std::printf("MIDAS error: %s\n", MIDASgetErrorMessage(MIDASgetLastError()));
  MIDASclose();
  dos_exit(255);
}

void Install_MIDAS() {
  if (!MIDASstartup()) MIDASerror();
  if (!MIDASconfig()) {
    // A failed configuration with no error code means the user left it, so the program ends with
    // exit code 1 instead.
    if (MIDASgetLastError() == 0) {
      std::printf("User exit!\n");
      dos_exit(1);
    }
    MIDASerror();
  }
  if (!MIDASinit()) MIDASerror();
}

void Initialize_Module(uint8_t* block) {
  // The file layer is set first because the load reads the block through it.
  MIDASsetFileFunctions(&XMemFileFunctions);
  module = MIDASloadModule(reinterpret_cast<const char*>(block));
  if (!module) MIDASerror();
  if (!MIDASsetTimerCallbacks(100000, 0, _TimerCallback, nullptr, nullptr)) MIDASerror();
}

void Play_Module() {
  Timer = 0;
  playHandle = MIDASplayModule(module, 1);
  if (!playHandle) MIDASerror();
}

void ShutDown() {
  // Teardown runs in the reverse order of set-up: playback, module, timer callbacks, library.
  if (!MIDASstopModule(playHandle)) MIDASerror();
  if (!MIDASfreeModule(module)) MIDASerror();
  if (!MIDASremoveTimerCallbacks()) MIDASerror();
  if (!MIDASclose()) MIDASerror();
}
