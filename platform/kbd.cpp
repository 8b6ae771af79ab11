// kbd.cpp -- the keyboard controller (port 60h, IRQ1) and the BIOS keyboard:
// the default vector 9 handler that turns scan codes into the BIOS key buffer,
// and the int 16h service that reads it.
#include <atomic>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/dpmi_host.h"
#include "platform/kbd.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace {
std::mutex g_deliver;  // one key's bytes go out together
std::atomic<uint8_t> g_port60{0};

// BIOS state, touched only inside the vector 9 handler (interrupt lock held)
// and by the int 16h reader (under g_bufLock).
bool g_e0 = false;
bool g_shift = false;
std::mutex g_bufLock;
std::deque<uint16_t> g_buffer;  // scan << 8 | ascii, at most 15 entries

const char kPlain[0x3A] = {0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 8,   9,
                           'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', 13,  0,   'a', 's',
                           'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,  '\\', 'z', 'x', 'c', 'v',
                           'b', 'n', 'm', ',', '.', '/', 0,   '*', 0,   ' '};
const char kShift[0x3A] = {0,   27,  '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 8,   9,
                           'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 13,  0,   'A', 'S',
                           'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z', 'X', 'C', 'V',
                           'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' '};

uint8_t Read60(uint16_t) { return g_port60.load(); }
void Write60(uint16_t, uint8_t) {}

// The BIOS's own keyboard interrupt handler.
void BiosKeyboardHandler() {
  uint8_t s = inp(0x60);
  if (s == 0xE0) {
    g_e0 = true;
  } else {
    bool up = s & 0x80;
    uint8_t code = s & 0x7F;
    if (code == 0x2A || code == 0x36) {
      if (!g_e0) g_shift = !up;
    } else if (!up) {
      uint8_t ascii = 0;
      if (!g_e0 && code < sizeof(kPlain)) ascii = uint8_t(g_shift ? kShift[code] : kPlain[code]);
      if (g_e0 && code == 0x1C) ascii = 13;
      std::lock_guard<std::mutex> lk(g_bufLock);
      if (g_buffer.size() < 15) g_buffer.push_back(uint16_t(code << 8 | ascii));
    }
    g_e0 = false;
  }
  outp(0x20, 0x20);
}

// int 16h: AH=00h wait for a key, AH=01h check (ZF in flags bit 6 when none).
void Int16(DpmiRealModeRegs& r) {
  uint8_t ah = uint8_t(r.eax >> 8);
  if (ah == 0x00 || ah == 0x10) {
    int k;
    while ((k = Bios_PollKey(true)) < 0) dos_idle();
    r.eax = (r.eax & 0xFFFF0000u) | uint16_t(k);
  } else if (ah == 0x01 || ah == 0x11) {
    int k = Bios_PollKey(false);
    if (k < 0) {
      r.flags |= 0x40;
    } else {
      r.flags &= ~0x40;
      r.eax = (r.eax & 0xFFFF0000u) | uint16_t(k);
    }
  }
}

struct KeyName {
  const char* name;
  uint8_t code;
  bool ext;
};
const KeyName kNames[] = {
    {"Escape", 0x01, false}, {"Esc", 0x01, false},    {"Return", 0x1C, false}, {"Enter", 0x1C, false},
    {"Tab", 0x0F, false},    {"Space", 0x39, false},  {"Backspace", 0x0E, false},
    {"Up", 0x48, true},      {"Down", 0x50, true},    {"Left", 0x4B, true},    {"Right", 0x4D, true},
    {"KP8", 0x48, false},    {"KP2", 0x50, false},    {"LShift", 0x2A, false}, {"RShift", 0x36, false},
    {"LCtrl", 0x1D, false},  {"LAlt", 0x38, false},   {"KPEnter", 0x1C, true},
    {"F1", 0x3B, false},     {"F2", 0x3C, false},     {"F3", 0x3D, false},     {"F4", 0x3E, false},
    {"F5", 0x3F, false},     {"F6", 0x40, false},     {"F7", 0x41, false},     {"F8", 0x42, false},
    {"F9", 0x43, false},     {"F10", 0x44, false},
};
}  // namespace

// A press and its release can come closer together than the program looks
// at the keyboard (a tap from automation or a remote desktop, both events in
// one batch): the program polls held states, so the pair would vanish. A
// release is therefore held back until the program has had one stretch of
// running after the press: a wait of the program's has ended since the
// press was sent, and the release goes out when the next one begins.
namespace {
std::mutex g_tapLock;
uint64_t g_waitsEnded = 0;          // waits of the program that have ended
uint64_t g_pressedAt[2][128] = {};  // g_waitsEnded when the key's make went out
bool g_heldBack[2][128] = {};       // a release waiting for the program's next wait
}  // namespace

void Kbd_WaitBegins() {
  std::vector<std::pair<uint8_t, bool>> release;
  {
    std::lock_guard<std::mutex> lk(g_tapLock);
    for (int e = 0; e < 2; ++e) {
      for (int c = 0; c < 128; ++c) {
        if (g_heldBack[e][c] && g_waitsEnded > g_pressedAt[e][c]) {
          g_heldBack[e][c] = false;
          release.emplace_back(uint8_t(c), e != 0);
        }
      }
    }
  }
  for (const auto& k : release) Kbd_Send(k.first, k.second, false);
}

void Kbd_WaitEnded() {
  std::lock_guard<std::mutex> lk(g_tapLock);
  ++g_waitsEnded;
}

void Kbd_Init() {
  {
    std::lock_guard<std::mutex> lk(g_tapLock);
    g_waitsEnded = 0;
    std::memset(g_pressedAt, 0, sizeof g_pressedAt);
    std::memset(g_heldBack, 0, sizeof g_heldBack);
  }
  g_port60 = 0;
  g_e0 = false;
  g_shift = false;
  Bios_FlushKeys();
  Port_Register(0x60, Read60, Write60);
  Int_SetVector(9, BiosKeyboardHandler);
  Dpmi_RegisterRealModeService(0x16, Int16);
}

void Kbd_Key(uint8_t makeCode, bool extended, bool down) {
  {
    std::lock_guard<std::mutex> lk(g_tapLock);
    const int e = extended ? 1 : 0, c = makeCode & 0x7F;
    if (down) {
      // Pressed again before an earlier release went out: the key simply
      // stays down (the make still reaches the BIOS, as a typematic repeat).
      g_heldBack[e][c] = false;
      g_pressedAt[e][c] = g_waitsEnded;
    } else if (g_waitsEnded <= g_pressedAt[e][c]) {
      g_heldBack[e][c] = true;
      return;
    }
  }
  Kbd_Send(makeCode, extended, down);
}

void Kbd_Send(uint8_t makeCode, bool extended, bool down) {
  std::lock_guard<std::mutex> lk(g_deliver);
  auto send = [](uint8_t b) {
    g_port60.store(b);
    Irq_Raise(1);
  };
  if (extended) send(0xE0);
  send(uint8_t((makeCode & 0x7F) | (down ? 0 : 0x80)));
}

bool Kbd_LookupName(const std::string& name, uint8_t* makeCode, bool* extended) {
  for (const KeyName& k : kNames) {
    if (strcasecmp(k.name, name.c_str()) == 0) {
      *makeCode = k.code;
      *extended = k.ext;
      return true;
    }
  }
  if (name.size() == 1) {
    char c = char(std::tolower(uint8_t(name[0])));
    for (uint8_t i = 0; i < sizeof(kPlain); ++i) {
      if (kPlain[i] == c && c != 0) {
        *makeCode = i;
        *extended = false;
        return true;
      }
    }
  }
  return false;
}

int Bios_PollKey(bool remove) {
  std::lock_guard<std::mutex> lk(g_bufLock);
  if (g_buffer.empty()) return -1;
  int k = g_buffer.front();
  if (remove) g_buffer.pop_front();
  return k;
}

void Bios_FlushKeys() {
  std::lock_guard<std::mutex> lk(g_bufLock);
  g_buffer.clear();
}
