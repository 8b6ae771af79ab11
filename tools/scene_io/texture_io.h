// texture_io.h -- textures between model files and the engine: any image a
// model names (PNG, JPEG, TGA, BMP, ... through stb_image) brought to the
// engine's 256 x 256 and written as a TGA the scene converter loads; the
// engine's textures written as PNG for the exporters.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
  int w = 0, h = 0;
  std::vector<uint8_t> px;  // r, g, b, a per texel, rows from the top
};

// false with the reason for bytes that are no image stb_image reads, or one
// too large to be a texture (more than 8192 texels a side).
bool Image_Decode(const uint8_t* data, size_t size, Rgba* out, std::string* why);
// Each texel of the result the mean of the source area it covers.
Rgba Image_Resize(const Rgba& src, int w, int h);
// 24-bit uncompressed TGA of a 256 x 256 image. The engine keeps a TGA's
// rows in file order, so the top row goes first (other viewers show such a
// file upside down; the engine maps it the right way up).
std::vector<uint8_t> Tga_Encode(const Rgba& img);
std::vector<uint8_t> Png_Encode(const Rgba& img);
// The texel under (u, v) in texture widths, v from the top, repeating.
void Image_Sample(const Rgba& img, double u, double v, double rgb[3]);
