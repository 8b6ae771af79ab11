// ImgProc.cpp -- image processing on whole 32-bit pixels: halving by integer
// averages, enlarging by bilinear interpolation in single precision.
#include "engine/ImgProc/ImgProc.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/ImgCode/ImgCode.h"

namespace {
// The caller owns the buffer and frees it with std::free.
uint8_t* NewPixels(int32_t w, int32_t h) { return static_cast<uint8_t*>(std::malloc(size_t(w) * size_t(h) * 4)); }

// Per byte: the sum of n pixels shifted right.
void Average(uint8_t* out, const uint8_t* const* px, int n, int shift) {
  for (int k = 0; k < 4; ++k) {
    uint32_t s = 0;
    for (int i = 0; i < n; ++i) s += px[i][k];
    out[k] = uint8_t(s >> shift);
  }
}

// The header fields are copied and the pixels duplicated, so the caller can halve the copy and
// free it without touching I.
Image Copy(const Image* I) {
  Image c = *I;
  c.Data = NewPixels(I->XRes, I->YRes);
  std::memcpy(c.Data, I->Data, size_t(I->XRes) * size_t(I->YRes) * 4);
  return c;
}

// Halves until neither side exceeds the target, both axes at once while both are too big; each
// halving rounds up. For 1000 x 300 to 256 x 256, MipmapXY gives 500 x 150, then MipmapX gives 250
// x 150.
void HalveTo(Image* c, int32_t w, int32_t h) {
  while (w < c->XRes || h < c->YRes) {
    if (w < c->XRes && h < c->YRes) {
      MipmapXY(c);
    } else if (w < c->XRes) {
      MipmapX(c);
    } else {
      MipmapY(c);
    }
  }
}

// Bilinear enlargement of src into dst (w x h); positions advance by the
// steps, accumulated in single precision from 0. A neighbour beyond the last
// column or row is the edge pixel itself.
void Bilinear(const Image* src, uint8_t* dst, int32_t w, int32_t h, float stepx, float stepy) {
  float fy = 0.0f;
  for (int32_t i = 0; i < h; ++i, fy += stepy) {
    int32_t iy = int32_t(std::floor(fy));
    float ty = fy - float(iy);
    // On the last row the lower neighbour is the row itself.
    int32_t iy1 = iy + 1 < src->YRes ? iy + 1 : iy;
    float fx = 0.0f;
    for (int32_t j = 0; j < w; ++j, fx += stepx) {
      int32_t ix = int32_t(std::floor(fx));
      float tx = fx - float(ix);
      int32_t ix1 = ix + 1 < src->XRes ? ix + 1 : ix;
      const uint8_t* p00 = src->Data + (size_t(iy) * size_t(src->XRes) + size_t(ix)) * 4;
      const uint8_t* p10 = src->Data + (size_t(iy) * size_t(src->XRes) + size_t(ix1)) * 4;
      const uint8_t* p01 = src->Data + (size_t(iy1) * size_t(src->XRes) + size_t(ix)) * 4;
      const uint8_t* p11 = src->Data + (size_t(iy1) * size_t(src->XRes) + size_t(ix1)) * 4;
      uint8_t* o = dst + (size_t(i) * size_t(w) + size_t(j)) * 4;
      for (int k = 0; k < 4; ++k) {
        float v = p00[k] * (1 - tx) * (1 - ty) + p10[k] * tx * (1 - ty) + p01[k] * (1 - tx) * ty + p11[k] * tx * ty;
        // The blend is truncated, not rounded.
        o[k] = uint8_t(v);
      }
    }
  }
}
}  // namespace

void Convert_Texture2Image(Texture* T, Image* I) {
  I->XRes = 256;
  I->YRes = 256;
  if (T->BPP == 32) {
    I->Data = NewPixels(256, 256);
    std::memcpy(I->Data, T->Data, 65536 * 4);
    return;
  }
  Texture tmp{};
  tmp.BPP = T->BPP;
  tmp.Pal = T->Pal;
  // Bytes per texel: 8 bits gives 1, 16 gives 2, 24 gives 3.
  size_t bytes = size_t((T->BPP + 1) / 8) * 65536;
  tmp.Data = static_cast<uint8_t*>(std::malloc(bytes));
  std::memcpy(tmp.Data, T->Data, bytes);
  if (T->Pal) {  // the conversion frees the palette it uses: give it a copy
    tmp.Pal = static_cast<Palette*>(std::malloc(1024));
    std::memcpy(tmp.Pal, T->Pal, 1024);
  }
  // The temporary is converted so that T keeps its own data and depth.
  BPPConvert_Texture(&tmp, 32);
  I->Data = tmp.Data;
}

void MipmapX(Image* I) {
  // The width rounds up: W = 5 gives W2 = 3, with columns 0-1 and 2-3 averaged and column 4 copied
  // unchanged.
  int32_t W = I->XRes, H = I->YRes, W2 = (W + 1) / 2;
  uint8_t* out = NewPixels(W2, H);
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* row = I->Data + size_t(y) * size_t(W) * 4;
    uint8_t* orow = out + size_t(y) * size_t(W2) * 4;
    for (int32_t j = 0; j < W / 2; ++j) {
      const uint8_t* px[2] = {row + j * 8, row + j * 8 + 4};
      Average(orow + j * 4, px, 2, 1);
    }
    if (W & 1) std::memcpy(orow + (W2 - 1) * 4, row + (W - 1) * 4, 4);
  }
  // The old pixel buffer is freed, so pointers into it go stale.
  std::free(I->Data);
  I->Data = out;
  I->XRes = W2;
}

void MipmapY(Image* I) {
  int32_t W = I->XRes, H = I->YRes, H2 = (H + 1) / 2;
  uint8_t* out = NewPixels(W, H2);
  for (int32_t i = 0; i < H / 2; ++i) {
    const uint8_t* r0 = I->Data + size_t(2 * i) * size_t(W) * 4;
    const uint8_t* r1 = r0 + size_t(W) * 4;
    for (int32_t x = 0; x < W; ++x) {
      const uint8_t* px[2] = {r0 + x * 4, r1 + x * 4};
      Average(out + (size_t(i) * size_t(W) + size_t(x)) * 4, px, 2, 1);
    }
  }
  // An odd last row is copied as it stands.
  if (H & 1) std::memcpy(out + size_t(H2 - 1) * size_t(W) * 4, I->Data + size_t(H - 1) * size_t(W) * 4, size_t(W) * 4);
  std::free(I->Data);
  I->Data = out;
  I->YRes = H2;
}

void MipmapXY(Image* I) {
  int32_t W = I->XRes, H = I->YRes, W2 = (W + 1) / 2, H2 = (H + 1) / 2;
  uint8_t* out = NewPixels(W2, H2);
  auto src = [&](int32_t x, int32_t y) { return I->Data + (size_t(y) * size_t(W) + size_t(x)) * 4; };
  auto dst = [&](int32_t x, int32_t y) { return out + (size_t(y) * size_t(W2) + size_t(x)) * 4; };
  // Full 2 x 2 blocks first; an odd last column averages its vertical pair, an odd last row its
  // horizontal pair, and an odd corner is copied, so 3 x 3 gives 2 x 2.
  for (int32_t i = 0; i < H / 2; ++i) {
    for (int32_t j = 0; j < W / 2; ++j) {
      const uint8_t* px[4] = {src(2 * j, 2 * i), src(2 * j + 1, 2 * i), src(2 * j, 2 * i + 1), src(2 * j + 1, 2 * i + 1)};
      Average(dst(j, i), px, 4, 2);
    }
    if (W & 1) {
      const uint8_t* px[2] = {src(W - 1, 2 * i), src(W - 1, 2 * i + 1)};
      Average(dst(W / 2, i), px, 2, 1);
    }
  }
  if (H & 1) {
    for (int32_t j = 0; j < W / 2; ++j) {
      const uint8_t* px[2] = {src(2 * j, H - 1), src(2 * j + 1, H - 1)};
      Average(dst(j, H / 2), px, 2, 1);
    }
    if (W & 1) std::memcpy(dst(W / 2, H / 2), src(W - 1, H - 1), 4);
  }
  std::free(I->Data);
  I->Data = out;
  I->XRes = W2;
  I->YRes = H2;
}

void Scale_Image(Image* I, int32_t w, int32_t h) {
  Image c = Copy(I);
  HalveTo(&c, w, h);
  std::free(I->Data);
  I->Data = NewPixels(w, h);
  I->XRes = w;
  I->YRes = h;
  // After HalveTo the copy is at most w x h, so the else case only arises when it is exactly w x
  // h.
  if (w > c.XRes || h > c.YRes) {
    // A step of (src - 1) / w keeps every position below the source's last column or row: a
    // 250-wide source to 256 steps 249/256, ending near 248.03.
    Bilinear(&c, I->Data, w, h, float(c.XRes - 1) / float(w), float(c.YRes - 1) / float(h));
  } else {
    std::memcpy(I->Data, c.Data, size_t(w) * size_t(h) * 4);
  }
  std::free(c.Data);
}

void Convert_Image2Texture(Image* I, Texture* T) {
  Image c = Copy(I);
  HalveTo(&c, 256, 256);
  T->Data = NewPixels(256, 256);
  if (c.XRes < 256 || c.YRes < 256) {
    Bilinear(&c, T->Data, 256, 256, float(c.XRes - 1) * (1.0f / 256), float(c.YRes - 1) * (1.0f / 256));
  } else {
    std::memcpy(T->Data, c.Data, 65536 * 4);
  }
  std::free(c.Data);
  // T->BPP on entry is the depth wanted; the 256 x 256 pixels are marked 32-bit and then converted
  // down to it.
  uint32_t depth = T->BPP;
  T->BPP = 32;
  BPPConvert_Texture(T, uint8_t(depth));
}

void Gamma_Correction(Image* I, float factor) {
  // A negative factor leaves the image unchanged; only the first three bytes of each pixel are
  // scaled.
  if (factor < 0) return;
  size_t n = size_t(I->XRes) * size_t(I->YRes);
  for (size_t i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) {
      float v = I->Data[i * 4 + size_t(k)] * factor;
      // With a factor of at most 1 no product can pass 255, so the clamp is needed only above 1.
      if (factor > 1 && v > 255) v = 255;
      I->Data[i * 4 + size_t(k)] = uint8_t(v);
    }
  }
}
