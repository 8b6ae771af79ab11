// TABLES.cpp -- the reciprocal square root tables, computed by the compiler.
#include "engine/MISC/TABLES.h"

#include <array>

namespace {
// sqrt by Newton's method in long double: exact enough to round a 23-bit
// mantissa correctly, and usable in a constant expression.
constexpr long double Sqrt(long double x) {
  long double r = x > 1 ? x : 1;
  for (int i = 0; i < 64; ++i) r = 0.5L * (r + x / r);
  return r;
}

constexpr std::array<uint32_t, 4096> MakeRSqrt() {
  std::array<uint32_t, 4096> t{};
  for (uint32_t i = 1; i < 4096; ++i) {
    long double x = (1.0L + (i & 0x7FF) / 2048.0L) * ((i & 0x800) ? 2.0L : 1.0L);
    // 1/sqrt(x) lies in (0.5, 1]; normalised into [1, 2) it is 2/sqrt(x).
    long double m = 2.0L / Sqrt(x);
    long double frac = (m - 1.0L) * 8388608.0L;
    uint32_t v = uint32_t(frac + 0.5L);
    if (v >= 0x800000u) v = 0x7FFFFFu;
    t[i] = v;
  }
  t[0] = 0;
  return t;
}

constexpr std::array<uint32_t, 256> MakeRExp() {
  std::array<uint32_t, 256> t{};
  for (uint32_t e = 0; e < 255; ++e) t[e] = ((380 - e) >> 1) << 23;
  t[255] = 0x7F800000u;
  return t;
}

}  // namespace

constexpr std::array<uint32_t, 4096> _t_rsqrttab = MakeRSqrt();
constexpr std::array<uint32_t, 256> _t_rexptab = MakeRExp();
static_assert(_t_rsqrttab[0x800] == 0x3504F3, "mantissa of 1/sqrt(2)");
