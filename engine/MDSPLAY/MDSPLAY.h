// MDSPLAY.h -- the music wrapper: the sound library's start-up and device
// set-up, the module handed over from memory, playback, shutdown.
#pragma once
#include <cstdint>

#include "platform/sound.h"

extern MIDASmodule module;
extern MIDASmodulePlayHandle playHandle;

// The from-memory file layer: the "file name" is the block (32-bit length,
// then the bytes).
extern uint8_t* XMem;
extern int32_t FileSize;
extern int32_t FilePos;

void Install_MIDAS();
void Initialize_Module(uint8_t* block);
void Play_Module();
void ShutDown();
[[noreturn]] void MIDASerror();

// The file layer handed to the library.
extern const MIDASfileFunctions XMemFileFunctions;
