// kbd.h -- host side of the keyboard controller and the BIOS keyboard.
#pragma once
#include <cstdint>
#include <string>

// A key went down or up: the controller sends its scan-code set 1 bytes (an E0h
// prefix first for the extended block) one at a time, each through port 60h
// with an IRQ1.
void Kbd_Key(uint8_t makeCode, bool extended, bool down);
// Key names used by scripts ("Return", "Escape", "Tab", "Up", "Down", "Left",
// "Right", "Space", "A".."Z", "0".."9", "F1".."F10").
bool Kbd_LookupName(const std::string& name, uint8_t* makeCode, bool* extended);
// The BIOS keyboard buffer (filled by the BIOS keyboard handler while it is the
// installed handler). Returns scan << 8 | ascii, or -1 when empty.
int Bios_PollKey(bool remove);
void Bios_FlushKeys();
