// kbd.h -- host side of the keyboard controller and the BIOS keyboard.
#pragma once
#include <cstdint>
#include <string>

// A key went down or up: the controller sends its scan-code set 1 bytes (an E0h
// prefix first for the extended block) one at a time, each through port 60h
// with an IRQ1.
// A release comes no sooner than the program has had a chance to see the
// press (see Kbd_WaitBegins).
void Kbd_Key(uint8_t makeCode, bool extended, bool down);
// The bytes of one make or break, at once.
void Kbd_Send(uint8_t makeCode, bool extended, bool down);
// The program's waits (a delay, an idle pass, a finished frame) begin and
// end: releases held back for it go out as the next wait begins.
void Kbd_WaitBegins();
void Kbd_WaitEnded();
struct Kbd_GuestWait {
  Kbd_GuestWait() { Kbd_WaitBegins(); }
  ~Kbd_GuestWait() { Kbd_WaitEnded(); }
  Kbd_GuestWait(const Kbd_GuestWait&) = delete;
  Kbd_GuestWait& operator=(const Kbd_GuestWait&) = delete;
};
// Key names used by scripts ("Return", "Escape", "Tab", "Up", "Down", "Left",
// "Right", "Space", "A".."Z", "0".."9", "F1".."F10").
bool Kbd_LookupName(const std::string& name, uint8_t* makeCode, bool* extended);
// The BIOS keyboard buffer (filled by the BIOS keyboard handler while it is the
// installed handler). Returns scan << 8 | ascii, or -1 when empty.
int Bios_PollKey(bool remove);
void Bios_FlushKeys();
