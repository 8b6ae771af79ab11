// picture_fit.cpp -- enlarging and centring the capture's pictures, in RGB
// and straight into the video's planes.
#include "tools/picture_fit.h"

#include <algorithm>
#include <cstring>

// Example: 320x200 at scale 3 in a 640x480 box is 960 wide, too big, so the factor becomes
// min(640/320, 480/200) = 2, giving 640x400 at (0, 40).
FitGeometry Picture_FitGeometry(int w, int h, int scale, int boxW, int boxH) {
  FitGeometry g;
  // A scale below 1 is treated as 1.
  if (scale < 1) scale = 1;
  g.factor = scale;
  g.dw = w * scale;
  g.dh = h * scale;
  g.outW = g.dw;
  g.outH = g.dh;
  if (boxW > 0 && boxH > 0) {
    g.outW = boxW;
    g.outH = boxH;
    // The factor changes only when the scaled picture overflows the box; a picture that fits keeps
    // the requested scale even if a larger one would fit.
    if (g.dw > boxW || g.dh > boxH) {
      int f = w > 0 && h > 0 ? std::min(boxW / w, boxH / h) : 0;
      g.factor = f;
      if (f >= 1) {
        g.dw = w * f;
        g.dh = h * f;
      } else if (int64_t(boxW) * h <= int64_t(boxH) * w) {  // shrink, keeping the shape
        g.dw = boxW;
        g.dh = std::max(1, int(int64_t(h) * boxW / std::max(w, 1)));
      } else {
        g.dh = boxH;
        g.dw = std::max(1, int(int64_t(w) * boxH / std::max(h, 1)));
      }
    }
  }
  // Rounding the offset down to even keeps the picture's edges on 2 x 2 chroma block boundaries.
  g.x0 = ((g.outW - g.dw) / 2) & ~1;
  g.y0 = ((g.outH - g.dh) / 2) & ~1;
  // A shrunk picture has factor 0, so it is never exact; an odd factor would place a chroma sample
  // across two source pixels.
  g.exactInYuv420 = w > 0 && h > 0 && g.factor >= 2 && g.factor % 2 == 0 && g.outW % 2 == 0 && g.outH % 2 == 0;
  return g;
}

void Picture_Fit(int w, int h, const std::vector<uint32_t>& src, int scale, int boxW, int boxH, int* outW,
                 int* outH, std::vector<uint32_t>* out) {
  const FitGeometry g = Picture_FitGeometry(w, h, scale, boxW, boxH);
  const int ow = g.outW, oh = g.outH, dw = g.dw, dh = g.dh, x0 = g.x0, y0 = g.y0;
  *outW = ow;
  *outH = oh;
  out->assign(size_t(ow) * oh, 0);
  // With no size or too few pixels, the result is the black box alone.
  if (w <= 0 || h <= 0 || src.size() < size_t(w) * h) return;
  std::vector<int> column(static_cast<size_t>(dw));
  // Each output column's source column is computed once; x * w / dw is the nearest neighbour at or
  // to the left.
  for (int x = 0; x < dw; ++x) column[size_t(x)] = int(int64_t(x) * w / dw);
  int lastRow = -1;
  for (int y = 0; y < dh; ++y) {
    int sy = int(int64_t(y) * h / dh);
    uint32_t* d = out->data() + size_t(y0 + y) * ow + x0;
    // At factor 3, two of every three output rows are copied from the row above instead of being
    // looked up again.
    if (sy == lastRow) {  // the row above came from the same source row
      std::memcpy(d, d - ow, size_t(dw) * 4);
      continue;
    }
    const uint32_t* s = src.data() + size_t(sy) * w;
    for (int x = 0; x < dw; ++x) d[x] = s[column[size_t(x)]];
    lastRow = sy;
  }
}

namespace {
// BT.709, limited range, 16 fractional bits: Y = 16 + 219/255 (0.2126 R +
// 0.7152 G + 0.0722 B); Cb and Cr the scaled differences B - Y and R - Y.
struct Ycc {
  uint8_t y, cb, cr;
};
Ycc ToYcc(uint32_t c) {
  const int64_t r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255;
  const int64_t kY[3] = {11966, 40254, 4064};     // 0.2126, 0.7152, 0.0722 x 219/255 x 65536
  const int64_t kCb[3] = {-6596, -22189, 28784};  // -0.1146, -0.3854, 0.5 x 224/255 x 65536
  const int64_t kCr[3] = {28784, -26145, -2639};  // 0.5, -0.4542, -0.0458 x 224/255 x 65536
  auto mix = [&](const int64_t* k, int64_t base) {
    // Adding 32768 rounds the 16-bit fixed point to the nearest value. Example: white gives (56284
    // x 255 + 32768) >> 16 = 219, so Y = 235, while Cb and Cr come to -1 x 255 and round to 0,
    // leaving 128.
    int64_t v = (k[0] * r + k[1] * g + k[2] * b + 32768) >> 16;
    v += base;
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
  };
  return Ycc{mix(kY, 16), mix(kCb, 128), mix(kCr, 128)};
}
}  // namespace

void Picture_FitYuv420(int w, int h, const std::vector<uint32_t>& src, const FitGeometry& g, uint8_t* const planes[3],
                       const int lineSizes[3]) {
  // Black around the picture.
  for (int y = 0; y < g.outH; ++y) std::memset(planes[0] + size_t(y) * lineSizes[0], 16, size_t(g.outW));
  for (int k = 1; k < 3; ++k) {
    for (int y = 0; y < g.outH / 2; ++y) std::memset(planes[k] + size_t(y) * lineSizes[k], 128, size_t(g.outW / 2));
  }
  // Too few pixels leaves a black frame.
  if (src.size() < size_t(w) * h) return;
  // At an even factor, each source pixel covers half chroma samples in each direction, e.g. 2 at
  // factor 4.
  const int f = g.factor, half = f / 2;
  std::vector<uint8_t> yRow(size_t(g.dw)), cbRow(size_t(g.dw / 2)), crRow(size_t(g.dw / 2));
  for (int sy = 0; sy < h; ++sy) {
    for (int sx = 0; sx < w; ++sx) {
      const Ycc c = ToYcc(src[size_t(sy) * w + sx]);
      // Each source pixel is converted once and repeated; the finished row is then copied f times
      // into the luma plane and half times into each chroma plane.
      std::memset(&yRow[size_t(sx) * f], c.y, size_t(f));
      std::memset(&cbRow[size_t(sx) * half], c.cb, size_t(half));
      std::memset(&crRow[size_t(sx) * half], c.cr, size_t(half));
    }
    for (int k = 0; k < f; ++k) {
      std::memcpy(planes[0] + size_t(g.y0 + sy * f + k) * lineSizes[0] + g.x0, yRow.data(), yRow.size());
    }
    for (int k = 0; k < half; ++k) {
      // Since y0 and x0 are even, halving them places chroma exactly under the luma.
      const size_t row = size_t(g.y0 / 2 + sy * half + k);
      std::memcpy(planes[1] + row * lineSizes[1] + g.x0 / 2, cbRow.data(), cbRow.size());
      std::memcpy(planes[2] + row * lineSizes[2] + g.x0 / 2, crRow.data(), crRow.size());
    }
  }
}
