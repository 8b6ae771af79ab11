// keys_web.cpp -- KeyboardEvent.code to scan-code set 1. Letters and digits
// are found by their place in the rows of the keyboard; the rest by name.
#include "platform/web/keys_web.h"

#include <cstring>

namespace {
struct Named {
  const char* code;
  uint8_t make;
  bool ext;
};

// Searched in order by exact name; Enter and NumpadEnter share 1Ch and differ only in the extended
// flag.
constexpr Named kNamed[] = {
    {"Escape", 0x01, false},      {"Minus", 0x0C, false},        {"Equal", 0x0D, false},
    {"Backspace", 0x0E, false},   {"Tab", 0x0F, false},          {"BracketLeft", 0x1A, false},
    {"BracketRight", 0x1B, false}, {"Enter", 0x1C, false},       {"ControlLeft", 0x1D, false},
    {"Semicolon", 0x27, false},   {"Quote", 0x28, false},        {"Backquote", 0x29, false},
    {"ShiftLeft", 0x2A, false},   {"Backslash", 0x2B, false},    {"Comma", 0x33, false},
    {"Period", 0x34, false},      {"Slash", 0x35, false},        {"ShiftRight", 0x36, false},
    {"NumpadMultiply", 0x37, false}, {"AltLeft", 0x38, false},   {"Space", 0x39, false},
    {"CapsLock", 0x3A, false},    {"F11", 0x57, false},          {"F12", 0x58, false},
    {"Numpad7", 0x47, false},     {"Numpad8", 0x48, false},      {"Numpad9", 0x49, false},
    {"NumpadSubtract", 0x4A, false}, {"Numpad4", 0x4B, false},   {"Numpad5", 0x4C, false},
    {"Numpad6", 0x4D, false},     {"NumpadAdd", 0x4E, false},    {"Numpad1", 0x4F, false},
    {"Numpad2", 0x50, false},     {"Numpad3", 0x51, false},      {"Numpad0", 0x52, false},
    {"NumpadDecimal", 0x53, false}, {"NumpadEnter", 0x1C, true}, {"ControlRight", 0x1D, true},
    {"NumpadDivide", 0x35, true}, {"AltRight", 0x38, true},      {"Home", 0x47, true},
    {"ArrowUp", 0x48, true},      {"PageUp", 0x49, true},        {"ArrowLeft", 0x4B, true},
    {"ArrowRight", 0x4D, true},   {"End", 0x4F, true},           {"ArrowDown", 0x50, true},
    {"PageDown", 0x51, true},     {"Insert", 0x52, true},        {"Delete", 0x53, true},
};

// Set 1 numbers each letter row left to right: Q..P from 10h, A..L from 1Eh,
// Z..M from 2Ch.
constexpr const char* kLetterRows[3] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
constexpr uint8_t kLetterRowStart[3] = {0x10, 0x1E, 0x2C};
}  // namespace

bool WebKey_ToSet1(std::string_view code, uint8_t* makeCode, bool* extended) {
  *extended = false;
  // Letter codes are exactly four characters, "Key" plus the letter.
  if (code.size() == 4 && code.substr(0, 3) == "Key") {
    for (int r = 0; r < 3; ++r) {
      // strchr also finds a row's terminating NUL, so a NUL letter is rejected by the code[3]
      // check.
      if (const char* at = std::strchr(kLetterRows[r], code[3]); at && code[3]) {
        *makeCode = uint8_t(kLetterRowStart[r] + (at - kLetterRows[r]));
        return true;
      }
    }
    // A "Key" code outside the three rows fails without trying the named table.
    return false;
  }
  // 1..9 are 02h..0Ah, 0 follows them.
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') {
    *makeCode = code[5] == '0' ? 0x0B : uint8_t(0x02 + (code[5] - '1'));
    return true;
  }
  // F1..F10 are 3Bh..44h (F11 and F12 came later and sit elsewhere).
  if (code.size() >= 2 && code[0] == 'F' && code.size() <= 3) {
    int n = 0;
    // A non-digit after 'F' fails at once; "F11" and "F12" pass here with n above 10 and fall
    // through to the named table.
    for (char c : code.substr(1)) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 10) {
      *makeCode = uint8_t(0x3B + n - 1);
      return true;
    }
  }
  for (const Named& k : kNamed) {
    if (code == k.code) {
      *makeCode = k.make;
      *extended = k.ext;
      return true;
    }
  }
  // Anything unmatched has no set 1 key, and extended stays false.
  return false;
}
