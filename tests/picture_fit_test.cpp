// The capture's picture enlargement: where the picture lands in the box, and
// the fast path into the video's planes against FFmpeg's own conversion of
// the enlarged RGB picture (what the video held before the fast path).
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "tools/picture_fit.h"

namespace {
std::vector<uint32_t> Noise(int w, int h, uint32_t seed) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (uint32_t& p : px) p = (seed = seed * 1664525u + 1013904223u) >> 8;
  return px;
}
}  // namespace

TEST(PictureFit, Geometry) {
  struct Case {
    int w, h, scale, boxW, boxH;
    int factor, dw, dh, x0, y0;
    bool exact;
  } cases[] = {
      {320, 240, 4, 1920, 1080, 4, 1280, 960, 320, 60, true},   // the show in a 1080p video
      {640, 400, 4, 1920, 1080, 2, 1280, 800, 320, 140, true},  // a text screen: the largest factor that fits
      {320, 240, 3, 1920, 1080, 3, 960, 720, 480, 180, false},  // odd: chroma straddles pixels
      {320, 240, 1, 0, 0, 1, 320, 240, 0, 0, false},
      {720, 400, 1, 640, 480, 0, 640, 355, 0, 62, false},       // shrunk
      {321, 241, 2, 700, 500, 2, 642, 482, 28, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " x" << c.scale << " in " << c.boxW << "x" << c.boxH);
    FitGeometry g = Picture_FitGeometry(c.w, c.h, c.scale, c.boxW, c.boxH);
    EXPECT_EQ(g.factor, c.factor);
    EXPECT_EQ(g.dw, c.dw);
    EXPECT_EQ(g.dh, c.dh);
    EXPECT_EQ(g.x0, c.x0);
    EXPECT_EQ(g.y0, c.y0);
    EXPECT_EQ(g.exactInYuv420, c.exact);
    EXPECT_EQ(g.x0 % 2 + g.y0 % 2, 0) << "offsets are even";
  }
}

// The planes of the fast path and of FFmpeg's conversion of the enlarged
// picture (BT.709, limited range, as the video is made) differ by at most
// one step, and the black around the picture is exact.
TEST(PictureFit, FastPlanesMatchTheFullSizeConversion) {
  struct Case {
    int w, h, scale, boxW, boxH;
  } cases[] = {{320, 240, 4, 1920, 1080}, {640, 400, 4, 1920, 1080}, {50, 30, 2, 120, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const std::vector<uint32_t> src = Noise(c.w, c.h, uint32_t(c.w * 7 + c.h));
    FitGeometry g = Picture_FitGeometry(c.w, c.h, c.scale, c.boxW, c.boxH);
    ASSERT_TRUE(g.exactInYuv420);
    std::vector<uint8_t> fast[3] = {std::vector<uint8_t>(size_t(g.outW) * g.outH),
                                    std::vector<uint8_t>(size_t(g.outW / 2) * (g.outH / 2)),
                                    std::vector<uint8_t>(size_t(g.outW / 2) * (g.outH / 2))};
    uint8_t* fp[3] = {fast[0].data(), fast[1].data(), fast[2].data()};
    const int fl[3] = {g.outW, g.outW / 2, g.outW / 2};
    Picture_FitYuv420(c.w, c.h, src, g, fp, fl);

    std::vector<uint32_t> big;
    int bw, bh;
    Picture_Fit(c.w, c.h, src, c.scale, c.boxW, c.boxH, &bw, &bh, &big);
    std::vector<uint8_t> slow[3] = {std::vector<uint8_t>(fast[0].size()), std::vector<uint8_t>(fast[1].size()),
                                    std::vector<uint8_t>(fast[2].size())};
    uint8_t* sp[3] = {slow[0].data(), slow[1].data(), slow[2].data()};
    SwsContext* sws = sws_getContext(bw, bh, AV_PIX_FMT_BGR0, bw, bh, AV_PIX_FMT_YUV420P, SWS_POINT | SWS_ACCURATE_RND,
                                     nullptr, nullptr, nullptr);
    ASSERT_NE(sws, nullptr);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(big.data())};
    const int inStride[1] = {bw * 4};
    sws_scale(sws, in, inStride, 0, bh, sp, fl);
    sws_freeContext(sws);
    for (int k = 0; k < 3; ++k) {
      int worst = 0;
      for (size_t i = 0; i < fast[k].size(); ++i) worst = std::max(worst, std::abs(int(fast[k][i]) - int(slow[k][i])));
      EXPECT_LE(worst, 1) << "plane " << k;
    }
    EXPECT_EQ(fast[0][0], 16);
    EXPECT_EQ(fast[1][0], 128);
  }
}
