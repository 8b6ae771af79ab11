// screen.h -- a fresh machine with the video unit up and a 320 x 240 x 32
// main surface made current (the surface every scene part draws into).
#pragma once
#include <string>

#include "platform/machine.h"

// FreshMachine, then the screen; returns the machine's folder.
std::string FreshScreen(MachineConfig cfg = {});
