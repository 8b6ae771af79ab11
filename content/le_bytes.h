// le_bytes.h -- little-endian values appended to a byte vector, for the
// file writers.
#pragma once
#include <cstdint>
#include <vector>

inline void Put8(std::vector<uint8_t>& v, uint8_t x) { v.push_back(x); }
inline void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, uint16_t(x));
  Put16(v, uint16_t(x >> 16));
}
