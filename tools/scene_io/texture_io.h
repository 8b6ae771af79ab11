// texture_io.h -- textures between model files and the engine: any image a
// model names (PNG, JPEG, TGA, BMP, ... through stb_image) brought to the
// engine's 256 x 256 and written as a JPEG the scene converter loads; the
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
// Baseline JFIF JPEG: of the formats the scene converter recognises for a
// material (PCX, GIF, JPEG) the only one with 24-bit colour. Quality 95.
std::vector<uint8_t> Jpeg_Encode(const Rgba& img);
std::vector<uint8_t> Png_Encode(const Rgba& img);
// The texel under (u, v) in texture widths, v from the top, repeating.
void Image_Sample(const Rgba& img, double u, double v, double rgb[3]);
