// ImgGenr.h -- generated images: value noise, the lens flare of every light
// and particle, flare materials; and the grid texture mapper that warps a
// 256 x 256 image through a coarse grid of control points.
#pragma once
#include <cstdint>

#include "engine/Scene/Scene.h"
#include "engine/ImgProc/ImgProc.h"

extern float* NoiseTbl;  // Noise1D(k * 0.01) for k = 0 ... 6283
extern uint8_t NoiseTblRdy;

float frand1d(int32_t n);
float Noise1D(float x);
void Make_Noise();
void Generate_Flare_Image(Image* image, float r, float g, float b);
Material* Generate_RGBFlare(uint8_t r, uint8_t g, uint8_t b);

// One control point: texture column and row in 1/256 texel (low 16 bits),
// and for the shading mapper a weight per colour byte (8000h leaves it).
struct AGridPoint {
  int32_t U, V, R, G, B;
};

void Grid_Texture_Mapper(const AGridPoint* grid, const Image* image, uint8_t* dest);      // 256 x 256
void Grid_Texture_Mapper_320(const AGridPoint* grid, const Image* image, uint8_t* dest);  // 320 x 240
void Grid_Texture_Mapper_MMX(const AGridPoint* grid, const Image* image, uint8_t* dest);  // 320 x 240, shaded
void Grid_Texture_MapASM(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest);
void Grid_Texture_MapASM_320(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest);
void Grid_Texture_MapASMMX(const AGridPoint* grid, const uint8_t* texture, uint8_t* dest);
