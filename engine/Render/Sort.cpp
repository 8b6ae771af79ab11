// Sort.cpp -- the depth sort of the draw list: least significant byte first,
// four stable counting passes on SortZ read as an unsigned word. For keys
// from +0 up the bit patterns order like the numbers, so ascending puts the
// farthest entries first; a negative key (deeper than 100000) reads as huge
// and is drawn last.
#include <cstring>

#include "engine/Render/Render.h"

namespace {
// Four histograms of 257 counters; counter 0 of each stays 0, so after the
// running sums counter b is the first slot for byte value b.
uint32_t Radix_Counts[4][257];

inline uint32_t Key(const Face* f) {
  uint32_t k;
  std::memcpy(&k, &f->SortZ, 4);
  return k;
}

void Radix_Pass(Face** from, Face** to, uint32_t count, uint32_t* slot, int shift) {
  for (uint32_t i = 0; i < count; ++i) {
    Face* f = from[i];
    to[slot[(Key(f) >> shift) & 0xFF]++] = f;
  }
}
}  // namespace

void Radix_Asm(Face** list, Face** scratch, uint32_t count) {
  std::memset(Radix_Counts, 0, sizeof Radix_Counts);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t k = Key(list[i]);
    ++Radix_Counts[0][(k & 0xFF) + 1];
    ++Radix_Counts[1][((k >> 8) & 0xFF) + 1];
    ++Radix_Counts[2][((k >> 16) & 0xFF) + 1];
    ++Radix_Counts[3][(k >> 24) + 1];
  }
  for (auto& h : Radix_Counts) {
    for (int b = 1; b <= 256; ++b) h[b] += h[b - 1];
  }
  Radix_Pass(list, scratch, count, Radix_Counts[0], 0);
  Radix_Pass(scratch, list, count, Radix_Counts[1], 8);
  Radix_Pass(list, scratch, count, Radix_Counts[2], 16);
  Radix_Pass(scratch, list, count, Radix_Counts[3], 24);
}

void Radix_SortingASM(Face** list, Face** scratch, uint32_t count) { Radix_Asm(list, scratch, count); }
