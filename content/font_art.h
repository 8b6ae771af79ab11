// font_art.h -- glyph art for the standard font, and the ".AFT" writer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct GlyphArt {
  char ch;
  const char* rows[9];  // rows 1 ... 9 of a 10-row cell; '#' is a pixel
};

const GlyphArt* FontArt(size_t* count);

// Packs glyph art into an ".AFT" font of cell W x H at 1 bit per pixel: the
// header, 128 glyphs (pixels 8 to a byte, the first in the lowest bit), then
// the 128 advance widths (the width of each glyph's art; 0 where none).
std::vector<uint8_t> Build_AFT(const GlyphArt* art, size_t count, uint8_t W, uint8_t H);
