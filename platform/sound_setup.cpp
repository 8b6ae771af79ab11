// sound_setup.cpp -- the set-up box: a window drawn straight into text memory
// over whatever the screen shows, driven by the BIOS keyboard like any DOS
// program's dialogue, and its one-line configuration file.
#include "platform/sound_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/dpmi_host.h"
#include "platform/pc.h"

namespace {
constexpr const char* kConfigFile = "SNDSETUP.CFG";

// int 16h, AH = 01h then 00h: the next key from the BIOS buffer (scan << 8 |
// ascii), or -1 when it is empty.
int PollKey() {
  // Function 01h only peeks: when the BIOS reports an empty buffer through the zero flag (0x40 in
  // flags), or the simulated interrupt fails, nothing is read. Only a waiting key is then taken
  // with function 00h, so a poll never blocks.
  DpmiRealModeRegs r{};
  r.eax = 0x0100;
  if (!Dpmi_SimulateRealModeInterrupt(0x16, &r) || (r.flags & 0x40)) return -1;
  r = DpmiRealModeRegs{};
  r.eax = 0x0000;
  Dpmi_SimulateRealModeInterrupt(0x16, &r);
  return int(r.eax & 0xFFFF);
}

// Writes straight into 80-column text memory, two bytes per cell (character, then attribute). It
// pads with spaces up to width, so an empty string blanks a run of cells. It stops at column 80
// but does not check the row.
void PutText(int row, int col, const std::string& s, uint8_t attr, int width) {
  uint8_t* t = RealMem(0xB8000);
  for (int i = 0; i < width && col + i < 80; ++i) {
    uint8_t ch = i < int(s.size()) ? uint8_t(s[size_t(i)]) : ' ';
    t[(row * 80 + col + i) * 2] = ch;
    t[(row * 80 + col + i) * 2 + 1] = attr;
  }
}

// The reason, in lines broken between words.
std::vector<std::string> Wrap(std::string text, size_t width) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    // Breaks at the last space at or before index width, then drops that space and any that
    // follow. With no such space, or one only at index 0, the word is cut hard at width. Example:
    // width 50 and 60 characters with spaces at 20 and 45 give a 45-character line, then one of
    // 14.
    size_t cut = text.size() <= width ? text.size() : text.rfind(' ', width);
    if (cut == std::string::npos || cut == 0) cut = std::min(width, text.size());
    lines.push_back(text.substr(0, cut));
    text.erase(0, cut);
    while (!text.empty() && text[0] == ' ') text.erase(0, 1);
  }
  return lines;
}

void DrawMenu(const std::vector<std::string>& items, int sel, const std::string& whyNone) {
  const int w = 56, col = 12, top = 5;
  const uint8_t frame = 0x1F, body = 0x17, hi = 0x30;
  std::vector<std::string> why;
  if (!whyNone.empty()) why = Wrap("No sound output: " + whyNone, size_t(w - 6));
  const int whyRows = why.empty() ? 0 : int(why.size()) + 1;
  // The height counts both borders, a blank row, the heading, the items, two blank rows and the
  // footer, plus the reason's lines and one blank above them. Example: two items and no reason
  // give 9 rows, with items on rows 3 and 4 and the footer on row 7.
  int rows = int(items.size()) + 7 + whyRows;
  std::string bar(size_t(w - 2), char(0xCD));
  PutText(top, col, std::string(1, char(0xC9)) + bar + char(0xBB), frame, w);
  const std::string title = " Sound Setup ";
  // Centred on the top border: (56 - 13) / 2 = 21 cells in.
  PutText(top, col + (w - int(title.size())) / 2, title, 0x1E, int(title.size()));
  for (int r = 1; r < rows - 1; ++r) {
    PutText(top + r, col, std::string(1, char(0xBA)), frame, 1);
    PutText(top + r, col + 1, "", body, w - 2);
    PutText(top + r, col + w - 1, std::string(1, char(0xBA)), frame, 1);
  }
  PutText(top + rows - 1, col, std::string(1, char(0xC8)) + bar + char(0xBC), frame, w);
  PutText(top + 2, col + 3, "Sound output:", body, w - 6);
  for (int i = 0; i < int(items.size()); ++i) {
    // The 3-cell marker prefix and the 50-cell width cut names longer than 47 characters.
    std::string label = (i == sel ? " \x10 " : "   ") + items[size_t(i)];
    PutText(top + 3 + i, col + 3, label, i == sel ? hi : body, w - 6);
  }
  // whyRows includes the blank row above the reason, hence r + 1 < whyRows.
  for (int r = 0; r + 1 < whyRows; ++r) {
    PutText(top + 4 + int(items.size()) + r, col + 3, why[size_t(r)], 0x1E, w - 6);
  }
  PutText(top + rows - 2, col + 3, "\x18\x19 choose   Enter confirm   Esc leave", 0x1B, w - 6);
}
}  // namespace

int SoundSetup_Run(const std::vector<std::string>& items, int sel, const std::string& whyNone) {
  // 4000 bytes are the whole 80 x 25 text screen, characters and attributes, restored byte for
  // byte when the box closes.
  uint8_t saved[4000];
  std::memcpy(saved, RealMem(0xB8000), sizeof saved);
  while (PollKey() >= 0) {
  }  // keys typed before the box opened do not answer it
  // -2 means no answer yet. The box is redrawn after every key.
  int result = -2;
  while (result == -2) {
    DrawMenu(items, sel, whyNone);
    int k;
    while ((k = PollKey()) < 0) dos_delay(20);
    uint8_t scan = uint8_t(k >> 8), ascii = uint8_t(k);
    // Scan code 0x48 moves the highlight up and 0x50 moves it down, each stopping at the first or
    // last item. Other keys only redraw.
    if (scan == 0x48 && sel > 0) --sel;
    if (scan == 0x50 && sel + 1 < int(items.size())) ++sel;
    if (ascii == 13) result = sel;
    if (ascii == 27) result = -1;
  }
  std::memcpy(RealMem(0xB8000), saved, sizeof saved);
  return result;
}

std::string SoundSetup_ReadChoice() {
  // A missing file reads as no remembered choice.
  FILE* f = dos_fopen(kConfigFile, "rt");
  if (!f) return std::string();
  char line[256] = {};
  // Only the first line counts, and an empty file also gives "". Trailing CR and LF are stripped,
  // so the name compares equal to the item whichever line ending the file has.
  if (!std::fgets(line, sizeof line, f)) line[0] = 0;
  dos_fclose(f);
  std::string s(line);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

void SoundSetup_WriteChoice(const std::string& name) {
  // A file that cannot be opened for writing is skipped without any report, so the choice is
  // simply not remembered.
  if (FILE* f = dos_fopen(kConfigFile, "wt")) {
    std::fprintf(f, "%s\n", name.c_str());
    dos_fclose(f);
  }
}
