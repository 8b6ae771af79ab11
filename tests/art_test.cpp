// The intro's pictures as the intro uses them: lettering that holds together,
// credits that open dark and fill the frame, a floor that leaves the letters
// the brightest thing on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/art.h"

namespace {
float Luma(uint32_t p) { return (0.3f * float((p >> 16) & 255) + 0.59f * float((p >> 8) & 255) + 0.11f * float(p & 255)) / 255; }

// Pieces of a mask above one half, 8-connected.
int Components(const std::vector<float>& m, int w, int h) {
  std::vector<int> label(m.size(), 0);
  int n = 0;
  for (int start = 0; start < w * h; ++start) {
    if (m[size_t(start)] <= 0.5f || label[size_t(start)]) continue;
    ++n;
    std::vector<int> stack{start};
    label[size_t(start)] = n;
    while (!stack.empty()) {
      int at = stack.back();
      stack.pop_back();
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          int x = at % w + dx, y = at / w + dy;
          if (x < 0 || y < 0 || x >= w || y >= h) continue;
          size_t j = size_t(y * w + x);
          if (m[j] > 0.5f && !label[j]) {
            label[j] = n;
            stack.push_back(int(j));
          }
        }
      }
    }
  }
  return n;
}

std::vector<float> OneLetter(char c) {
  const char text[2] = {c, 0};
  return Lettering(96, 96, text, 48, 8, 64, 1.0f, 0.22f, 0.14f);
}
}  // namespace

TEST(Lettering, EveryLetterIsOneShapeAndLookAlikesDiffer) {
  for (char c : std::string("ABCDEFGHIKLMNOPRSTVX")) {
    std::vector<float> m = OneLetter(c);
    EXPECT_EQ(Components(m, 96, 96), 1) << c;
    long ink = std::count_if(m.begin(), m.end(), [](float v) { return v > 0.5f; });
    EXPECT_GT(ink, 96 * 96 / 12) << c << ": strokes too thin to survive the trails";
  }
  // Letters that a thin or blocky font lets pass for each other: at least a
  // fifth of the ink of either differs.
  const char pairs[][2] = {{'O', 'D'}, {'C', 'G'}, {'E', 'F'}, {'P', 'R'}, {'B', 'R'}, {'O', 'C'}, {'V', 'X'}};
  for (const auto& p : pairs) {
    std::vector<float> a = OneLetter(p[0]), b = OneLetter(p[1]);
    long both = 0, either = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      both += a[i] > 0.5f && b[i] > 0.5f;
      either += a[i] > 0.5f || b[i] > 0.5f;
    }
    EXPECT_LT(double(both) / double(either), 0.8) << p[0] << " and " << p[1];
  }
}

TEST(IntroArt, CreditsOpenDarkAndFillTheFrame) {
  const struct {
    const char *role, *handle;
  } credits[] = {{"CODE", "RIVETFOX"}, {"GFX", "INKHERON"}, {"SFX", "BASSKELP"}};
  for (const auto& c : credits) {
    RgbImage img = Art_Credit(c.role, c.handle, 0xFFE070, 0xFF5A10);
    ASSERT_EQ(img.width, 256);
    // Each credit starts zoomed into the picture's centre: it must start dim.
    double centre = 0;
    int n = 0;
    for (int y = 116; y < 142; ++y) {
      for (int x = 104; x < 152; ++x, ++n) centre += Luma(img.px[size_t(y * 256 + x)]);
    }
    EXPECT_LT(centre / n, 0.08) << c.role;
    // Heavy lettering across the frame.
    long bright = 0;
    int left = 256, right = 0;
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        if (Luma(img.px[size_t(y * 256 + x)]) > 0.5f) ++bright, left = std::min(left, x), right = std::max(right, x);
      }
    }
    EXPECT_GT(bright, 256L * 256 / 8) << c.role;
    EXPECT_GT(right - left, 180) << c.role;  // of the 222 columns the intro shows across
  }
}

TEST(IntroArt, FloorStaysUnderTheLetters) {
  RgbImage img = Art_FloorTexture();
  double sum = 0;
  int top = 0;
  for (uint32_t p : img.px) {
    sum += Luma(p);
    top = std::max({top, int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)});
  }
  EXPECT_LT(sum / double(img.px.size()), 0.25);
  EXPECT_LT(top, 170);
}
