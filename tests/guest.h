// guest.h -- test helpers: run a piece of program code the way the machine
// runs the program, so that dos_exit becomes an exit code; make data dirs.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"

// Runs fn on the machine's guest path; returns the program's exit code
// (0 when fn returns, the code of dos_exit otherwise, -1 read as 255).
int RunGuest(const std::function<void()>& fn);

// A fresh headless machine whose file layer is rooted in a new temporary
// directory; returns that directory.
std::string FreshMachine(MachineConfig cfg = {});

// FreshMachine with the video unit up and a 320 x 240 x 32 main surface made
// current (the surface every scene part draws into).
std::string FreshScreen(MachineConfig cfg = {});

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);
// The build's generated data set and build tree.
std::string DataDir();
std::string BuildDir();
