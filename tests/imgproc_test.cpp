// Image processing: halving, scaling, texture round trips, brightness.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/ImgCode/ImgCode.h"
#include "engine/ImgProc/ImgProc.h"

namespace {
// Frees the pixel blocks the given fields point at when the test ends
// (halving and scaling replace an image's block).
struct FreeAtEnd {
  std::vector<uint8_t**> blocks;
  ~FreeAtEnd() {
    for (uint8_t** b : blocks) std::free(*b);
  }
};

Image Make(int w, int h, uint32_t (*f)(int, int)) {
  Image I{w, h, static_cast<uint8_t*>(std::malloc(size_t(w) * size_t(h) * 4)), 0};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t v = f(x, y);
      std::memcpy(I.Data + (size_t(y) * size_t(w) + size_t(x)) * 4, &v, 4);
    }
  }
  return I;
}
uint32_t Px(const Image& I, int x, int y) {
  uint32_t v;
  std::memcpy(&v, I.Data + (size_t(y) * size_t(I.XRes) + size_t(x)) * 4, 4);
  return v;
}
}  // namespace

TEST(Mipmap, OddSizes) {
  Image a = Make(3, 1, [](int x, int) { return uint32_t(x == 0 ? 0x10203040 : x == 1 ? 0x30405061 : 0x7F7F7F7F); });
  MipmapX(&a);
  ASSERT_EQ(a.XRes, 2);
  EXPECT_EQ(Px(a, 0, 0), 0x20304050u);  // per byte (a + b) >> 1
  EXPECT_EQ(Px(a, 1, 0), 0x7F7F7F7Fu);  // the odd last pixel is copied
  Image b = Make(3, 3, [](int x, int y) { return uint32_t(10 * (y * 3 + x) + 1) * 0x01010101u; });
  MipmapXY(&b);
  ASSERT_EQ(b.XRes, 2);
  ASSERT_EQ(b.YRes, 2);
  EXPECT_EQ(Px(b, 0, 0), uint32_t((1 + 11 + 31 + 41) >> 2) * 0x01010101u);  // the 2 x 2 block
  EXPECT_EQ(Px(b, 1, 0), uint32_t((21 + 51) >> 1) * 0x01010101u);           // right column's first two
  EXPECT_EQ(Px(b, 0, 1), uint32_t((61 + 71) >> 1) * 0x01010101u);           // bottom row's first two
  EXPECT_EQ(Px(b, 1, 1), 81u * 0x01010101u);                                // the corner
  Image c = Make(2, 3, [](int, int y) { return uint32_t(y * 20) * 0x01010101u; });
  FreeAtEnd keep{{&a.Data, &b.Data, &c.Data}};
  MipmapY(&c);
  ASSERT_EQ(c.YRes, 2);
  EXPECT_EQ(Px(c, 1, 0), 10u * 0x01010101u);
  EXPECT_EQ(Px(c, 0, 1), 40u * 0x01010101u);
}

TEST(ScaleImage, OwnSizeCopiesAndReductionHalvesThenInterpolates) {
  Image a = Make(5, 4, [](int x, int y) { return uint32_t(x * 40 + y) | 0xAB000000u; });
  Image orig = Make(5, 4, [](int x, int y) { return uint32_t(x * 40 + y) | 0xAB000000u; });
  Scale_Image(&a, 5, 4);
  EXPECT_EQ(std::memcmp(a.Data, orig.Data, 5 * 4 * 4), 0);
  // 256 x 256 to 320 x 240: halved to 256 x 128, then enlarged bilinearly.
  Image g = Make(256, 256, [](int x, int) { return uint32_t(x) * 0x00010101u; });
  FreeAtEnd keep{{&a.Data, &orig.Data, &g.Data}};
  Scale_Image(&g, 320, 240);
  ASSERT_EQ(g.XRes, 320);
  ASSERT_EQ(g.YRes, 240);
  EXPECT_EQ(Px(g, 0, 0) & 0xFF, 0u);
  // Only the height was halved; column j samples x = j * 255 / 320.
  uint32_t mid = Px(g, 160, 100) & 0xFF;
  EXPECT_EQ(mid, 127u);  // halfway between columns 127 and 128, truncated
  for (int j = 1; j < 320; ++j) EXPECT_GE(Px(g, j, 50) & 0xFF, Px(g, j - 1, 50) & 0xFF);  // smooth ramp
}

TEST(GammaCorrection, Bytes) {
  Image a = Make(3, 1, [](int x, int) { return x == 0 ? 0x11FA6432u : x == 1 ? 0x22FF0000u : 0x33000080u; });
  FreeAtEnd keep{{&a.Data}};
  Gamma_Correction(&a, 1.2f);
  EXPECT_EQ(Px(a, 0, 0), 0x11FF783Cu);  // 250 -> 255, 100 -> 120, 50 -> 60; fourth byte kept
  Gamma_Correction(&a, 0.5f);
  EXPECT_EQ(Px(a, 1, 0), 0x227F0000u);  // 255 -> 127
  Gamma_Correction(&a, -1.0f);
  EXPECT_EQ(Px(a, 1, 0), 0x227F0000u);
}

TEST(ImageTexture, RoundTrips) {
  Image wide = Make(512, 256, [](int x, int y) { return uint32_t((x / 2) ^ y) * 0x00010101u; });
  Texture t{};
  t.BPP = 32;
  Convert_Image2Texture(&wide, &t);  // one halving, then a copy
  ASSERT_EQ(t.BPP, 32u);
  Image back{};
  Convert_Texture2Image(&t, &back);
  ASSERT_EQ(back.XRes, 256);
  for (int y = 0; y < 256; y += 17) {
    for (int x = 0; x < 256; x += 13) EXPECT_EQ(Px(back, x, y) & 0xFF, uint32_t(x ^ y) & 0xFF);
  }
  // A 16-bit texture comes back in 16 bits.
  Texture t16{};
  t16.BPP = 16;
  Convert_Image2Texture(&back, &t16);
  EXPECT_EQ(t16.BPP, 16u);
  Image i16{};
  FreeAtEnd keep{{&wide.Data, &t.Data, &back.Data, &t16.Data, &i16.Data}};
  Convert_Texture2Image(&t16, &i16);
  EXPECT_EQ(Px(i16, 5, 7) & 0xF8, uint32_t(5 ^ 7) & 0xF8);
}
