// ImgProc.h -- the 32-bit Image record and the operations on it: conversion
// from and to textures, halving, scaling, and a brightness scale.
#pragma once
#include <cstdint>

#include "engine/Scene/Scene.h"

struct Image {
  int32_t XRes;
  int32_t YRes;
  uint8_t* Data;  // XRes x YRes pixels of blue, green, red, fourth byte
  uint32_t Reserved;
};

void Convert_Texture2Image(Texture* T, Image* I);
void Convert_Image2Texture(Image* I, Texture* T);
void MipmapX(Image* I);
void MipmapY(Image* I);
void MipmapXY(Image* I);
void Scale_Image(Image* I, int32_t w, int32_t h);
void Gamma_Correction(Image* I, float factor);
