// guest.h -- test helpers that need only the virtual PC: run a piece of
// program code the way the machine runs the program, so that dos_exit
// becomes an exit code; a fresh machine in its own folder; files as bytes.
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

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);
