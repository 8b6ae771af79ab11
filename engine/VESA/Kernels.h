// Kernels.h -- the video unit's inner loops at each processor level: the
// flips' conversions (Flips.cpp, Flips_sse2.cpp, Flips_avx512.cpp) and the
// page blends (Blend.cpp, Blend_sse2.cpp, Blend_avx2.cpp, Blend_avx512.cpp).
// Every variant of a loop writes the same bytes as its _Portable one; a wide
// variant hands the pixels past its last whole step to the next narrower one.
// Flips.cpp and Blend.cpp choose among them by Cpu_Use().
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/VESA/VESA.h"

// 32-bit pixels to 15 bits (red >> 3 to 10-14, green >> 3 to 5-9, blue >> 3
// to 0-4) and to 16 bits (red >> 3 to 11-15, green >> 2 to 5-10).
void Conv32To15_Portable(const uint8_t* src, uint8_t* dst, size_t pixels);
void Conv32To15_SSE2(const uint8_t* src, uint8_t* dst, size_t pixels);
void Conv32To15_AVX512(const uint8_t* src, uint8_t* dst, size_t pixels);
void Conv32To16_Portable(const uint8_t* src, uint8_t* dst, size_t pixels);
void Conv32To16_SSE2(const uint8_t* src, uint8_t* dst, size_t pixels);
void Conv32To16_AVX512(const uint8_t* src, uint8_t* dst, size_t pixels);
// Groups of four 32-bit pixels to twelve bytes of blue, green, red.
void Conv32To24_Portable(const uint8_t* src, uint8_t* dst, size_t groups);
void Conv32To24_AVX512VBMI(const uint8_t* src, uint8_t* dst, size_t groups);
// 32-bit pixels to RRRGGGBB palette indexes.
void Fake32To8_Portable(const uint8_t* src, uint8_t* dst, size_t n);
void Fake32To8_SSE2(const uint8_t* src, uint8_t* dst, size_t n);
void Fake32To8_AVX512(const uint8_t* src, uint8_t* dst, size_t n);
// 32-bit pixels to text cells: character 219 in the colour of the pixel.
void Text32_Portable(const uint8_t* src, uint8_t* dst, size_t cells);
void Text32_AVX512(const uint8_t* src, uint8_t* dst, size_t cells);
// One page row of xres pixels, each twice across, into target row d (16 bits).
void DPixel16_Portable(const uint8_t* s, uint8_t* d, int32_t xres);
void DPixel16_SSE2(const uint8_t* s, uint8_t* d, int32_t xres);
// The same for 32 bits into two target rows, d and d + row.
void DPixel32_Portable(const uint8_t* s, uint8_t* d, size_t row, int32_t xres);
void DPixel32_SSE2(const uint8_t* s, uint8_t* d, size_t row, int32_t xres);
void DPixel32_AVX512(const uint8_t* s, uint8_t* d, size_t row, int32_t xres);

// The text colour of every half cell of one band of page rows [y0, y1) of a
// text mode `cols` cells across (see Flip_TextHalf32).
void TextBand_Portable(const VESA_Surface* S, int32_t y0, int32_t y1, int32_t cols, uint8_t* out);
void TextBand_SSE2(const VESA_Surface* S, int32_t y0, int32_t y1, int32_t cols, uint8_t* out);
// The nearest text colour of every colour at 4 bits per channel (index
// red << 8 | green << 4 | blue).
const uint8_t* NearestTextColour();
// The means of a half cell's channel sums over n pixels go through the
// rounded-up reciprocal inv = TextReciprocal(n): exact for a cell of one
// colour as long as n * 255 stays below 2^16 (the flip makes sure).
inline uint32_t TextReciprocal(uint32_t n) { return (65536 + n - 1) / n; }

// Modulate's bytes: t = min(255, (s * ws) >> 8 + (t * wt) >> 8), the weights
// taken per byte position of a pixel (byte k takes byte k & 3 of ws and wt,
// so a variant hands over on a whole pixel).
void Modulate_Portable(const uint8_t* s, uint8_t* t, size_t n, uint32_t ws, uint32_t wt);
void Modulate_SSE2(const uint8_t* s, uint8_t* t, size_t n, uint32_t ws, uint32_t wt);
void Modulate_AVX512(const uint8_t* s, uint8_t* t, size_t n, uint32_t ws, uint32_t wt);
// Cross_Fade's bytes: out = (a * (256 - k) + b * k) >> 8; out may be a.
void CrossFade_Portable(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n, uint32_t k);
void CrossFade_SSE2(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n, uint32_t k);
void CrossFade_AVX2(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n, uint32_t k);
