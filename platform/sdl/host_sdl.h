// host_sdl.h -- the real host: an SDL2 window showing the display, the keys
// of the keyboard, the interval timer's thread, and the program on a guest
// thread of its own.
#pragma once
#include "platform/machine.h"

// Runs the program in a window; returns its exit code. Without a display it
// says so and returns 2.
int SdlHost_Run(int (*guest)(), MachineConfig cfg);

// The audio outputs SDL finds: none when SDL has no audio or only its
// stand-in drivers, and then why in whyNone.
#include <string>
#include <vector>
#include "platform/sound_host.h"
std::vector<AudioOutput> SdlAudio_Outputs(std::string* whyNone = nullptr);
