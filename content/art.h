// art.h -- the demo's pictures, drawn in code: the intro's floor and ceiling
// texture, its three credit images and the logo, and the fountain's vortex.
#pragma once
#include "content/image_writers.h"

// A floating-point RGB canvas with the few drawing tools the pictures need.
struct Canvas {
  int w, h;
  std::vector<float> px;  // r, g, b per pixel, 0 ... 1
  Canvas(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height) * 3, 0.0f) {}
  float* At(int x, int y) { return &px[(size_t(y) * size_t(w) + size_t(x)) * 3]; }
  RgbImage ToRgb() const;
};

// Coverage mask (0 ... 1) of text in the standard font's glyph art, each art
// pixel sx x sy canvas pixels, `gap` art pixels between letters, the text
// centred on (cx, cy); 4 x 4 samples a pixel.
std::vector<float> TextMask(int w, int h, const char* text, float cx, float cy, float sx, float sy, int gap = 1);
// Large lettering: the blocky mask smoothed into rounded strokes.
void Round(std::vector<float>& mask, int w, int h, float radius);
void Blur(std::vector<float>& mask, int w, int h, float radius);  // gaussian, wrapping at the edges

RgbImage Art_FloorTexture();                                        // "SC13": tiles both ways
RgbImage Art_Credit(const char* role, unsigned top, unsigned bottom);  // colours 0xRRGGBB
RgbImage Art_Logo();
RgbImage Art_Vortex();
