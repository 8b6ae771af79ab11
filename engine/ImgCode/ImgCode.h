// ImgCode.h -- image files to 256 x 256 textures: PCX, GIF, TGA and JPEG,
// recognised by content; nearest-neighbour scaling; depth conversion; the
// low-bit filter; bringing a scene's textures to the screen depth; and the
// octree palette quantizer for 8-bit screens.
#pragma once
#include <cstdint>

#include "engine/Scene/Scene.h"

struct ImageDetectResult {
  int32_t Width;
  int32_t Height;
  uint8_t BPP;  // 0: not this format
};

struct RGBTriple {
  uint8_t R, G, B;
};

// Images larger than this in either direction, or with more pixels than
// Image_MaxPixels, are not accepted by any detector.
constexpr int32_t Image_MaxSide = 8192;
constexpr int64_t Image_MaxPixels = 16 << 20;

uint8_t Load_Texture(Texture* T);
uint8_t Identify_Texture(Texture* T);
ImageDetectResult PCXDetect(const char* name);
ImageDetectResult GIFDetect(const char* name);
ImageDetectResult TGADetect(const char* name);
ImageDetectResult JPGDetect(const char* name);
uint8_t PCXLoad(const char* name, uint8_t* pixels, ImageDetectResult d, Palette* pal);
int32_t GIFLoad(const char* name, uint8_t* pixels, Palette* pal);
uint8_t TGALoad(const char* name, uint8_t* pixels, Palette* pal);
// Block: 16-bit width, 16-bit height, then RGB triples row by row.
uint8_t* LoadJPEG(const char* name, long offset);
void Texture_Scale(const uint8_t* src, uint8_t* dst, int32_t sw, int32_t sh, int32_t dw, int32_t dh, uint8_t cpp);
void BPPConvert_Texture(Texture* T, uint8_t target);
void FilterLSB_Texture(Texture* T);
void Unify_Textures(Scene* Sc);

void IMGExtract_15Bit(uint32_t v, RGBTriple* c);
void IMGExtract_16Bit(uint32_t v, RGBTriple* c);
void IMGExtract_24Bit(uint32_t v, RGBTriple* c);
void IMGExtract_32Bit(uint32_t v, RGBTriple* c);
void IMGStore_15Bit(uint8_t* dst, const RGBTriple* c);
void IMGStore_16Bit(uint8_t* dst, const RGBTriple* c);
void IMGStore_24Bit(uint8_t* dst, const RGBTriple* c);
void IMGStore_32Bit(uint8_t* dst, const RGBTriple* c);

// ---- octree quantization
struct Quantum_Node {
  uint32_t Count;
  Palette* Entry;  // a leaf's colour in the final palette
  Quantum_Node* Sub[8];
};
typedef Palette QColor;

extern Quantum_Node* Root;
extern uint32_t LNum;
extern Quantum_Node** QList;
extern uint32_t LJmp;
extern QColor* UPal;
extern QColor* UCol;
extern uint32_t** PalEnum;
extern uint32_t PalsNum;

void Quantitize(Texture* T);
void Universal_Palette(Scene* Sc);
void Init_Tree();
void Texture2QTree(const uint8_t* data, uint32_t bpp);
void Palettes2QTree(Scene* Sc);
void Evaluate_Palettes(Scene* Sc);
void Reduce_QTree(uint32_t max);
void The_Final_Palette();
void Seek_Leaves(Quantum_Node* node, uint8_t r, uint8_t g, uint8_t b, uint8_t step);
void Reconstruct_QImage(Texture* T);
void Remap_Textures(Scene* Sc);
void Delete_QTree(Quantum_Node* node);
void Delete_Enums();
uint32_t Count_Leaves(Quantum_Node* node);
uint32_t Count_Nonleaves(Quantum_Node* node);
void QTree2QList(Quantum_Node* node);
void Quant_Sorting(Quantum_Node** list, uint32_t n);
