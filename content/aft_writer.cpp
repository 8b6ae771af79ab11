// aft_writer.cpp -- writes ".AFT" bitmap fonts from glyph art.
#include <cstring>

#include "content/font_art.h"

// Each glyph's art rows, at most nine, land in rows 1 to H - 1 of the W x H cell chosen by the
// character's low seven bits, and row 0 stays blank. A later glyph for the same character adds its
// pixels and replaces the width.
std::vector<uint8_t> Build_AFT(const GlyphArt* art, size_t count, uint8_t W, uint8_t H) {
  std::vector<uint8_t> pixels(size_t(W) * H * 128, 0);
  uint8_t widths[128] = {};
  for (size_t k = 0; k < count; ++k) {
    uint8_t c = uint8_t(art[k].ch) & 0x7F;
    size_t w = 0;
    for (int r = 0; r < 9 && r + 1 < H; ++r) {
      const char* row = art[k].rows[r];
      size_t len = std::strlen(row);
      if (len > w) w = len;
      for (size_t x = 0; x < len && x < W; ++x) {
        if (row[x] == '#') pixels[size_t(c) * W * H + size_t(r + 1) * W + x] = 1;
      }
    }
    widths[c] = uint8_t(w > W ? W : w);
  }
  std::vector<uint8_t> out{W, H, 1};
  // After the W, H, 1 header, pixels are packed eight to a byte with the first pixel in the lowest
  // bit; the 128 widths follow, each the longest art row clipped to W.
  for (size_t i = 0; i < pixels.size(); i += 8) {
    uint8_t byte = 0;
    for (size_t p = 0; p < 8 && i + p < pixels.size(); ++p) byte = uint8_t(byte | (pixels[i + p] << p));
    out.push_back(byte);
  }
  out.insert(out.end(), widths, widths + 128);
  return out;
}
