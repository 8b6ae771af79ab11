// png_io.h -- PNG files for the tools (libpng): 8-bit RGB, no time stamp, so
// the same picture always gives the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// pixels: width * height values 0x00RRGGBB, row by row from the top. The
// file appears whole or not at all; on failure *why is "cannot write PATH:
// REASON".
bool Png_WriteRGB(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels,
                  std::string* why = nullptr);
bool Png_ReadRGB(const std::string& path, int* width, int* height, std::vector<uint32_t>* pixels);
