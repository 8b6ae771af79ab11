// image_writers.h -- image files for the data set: PCX and TGA written here,
// GIF through giflib, JPEG (JFIF) through libjpeg-turbo.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// An RGB picture: width x height pixels 0x00RRGGBB, rows from the top.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t& At(int x, int y) { return px[size_t(y) * size_t(width) + size_t(x)]; }
  uint32_t At(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

// A palette picture: indices plus 256 RGB entries (0x00RRGGBB).
struct IndexedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> idx;
  std::vector<uint32_t> palette;  // 256 entries
};

bool Write_PCX8(const std::string& path, const IndexedImage& img);  // run-length coded, even width
bool Write_TGA_Mapped(const std::string& path, const IndexedImage& img);  // type 1, bottom-up
bool Write_TGA_True(const std::string& path, const RgbImage& img, int bits);  // type 2: 16, 24 or 32 bits
bool Write_GIF87(const std::string& path, const IndexedImage& img);  // global colour table only
bool Write_JPEG(const std::string& path, const RgbImage& img, int quality = 92);
