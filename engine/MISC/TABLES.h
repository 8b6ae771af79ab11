// TABLES.h -- lookup tables built at compile time.
#pragma once
#include <array>
#include <cstdint>

// Reciprocal square root: 23-bit mantissas of 1/sqrt(x), x in [1, 4), indexed
// by the lowest exponent bit (inverted) and the top 11 mantissa bits; and the
// result exponent for every biased input exponent.
extern const std::array<uint32_t, 4096> _t_rsqrttab;
extern const std::array<uint32_t, 256> _t_rexptab;
