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

// Coverage mask (0 ... 1) of a line of capitals drawn from strokes: centred
// on texel column cx, the letters' tops at row `top`, `height` texels from
// the top of a stroke's centre line to the foot's. `aspect` is how much wider
// than tall a texel ends up on screen; `thickness` and `spacing` are in
// letter heights.
std::vector<float> Lettering(int w, int h, const char* text, float cx, float top, float height, float aspect,
                             float thickness, float spacing);
float LetteringWidth(const char* text, float thickness, float spacing);  // in letter heights
void Blur(std::vector<float>& mask, int w, int h, float radius);  // gaussian, wrapping at the edges

RgbImage Art_FloorTexture();                                        // "SC13": tiles both ways
RgbImage Art_Credit(const char* role, const char* handle, unsigned top, unsigned bottom);  // colours 0xRRGGBB
RgbImage Art_Logo();
RgbImage Art_Vortex();
