// texture_io.cpp -- decoding through stb_image (Debian's libstb), a box
// filter to 256 x 256, and the two small encoders.
#include "tools/scene_io/texture_io.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int kMaxSide = 8192;

void Append(void* ctx, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(ctx);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}
}  // namespace

bool Image_Decode(const uint8_t* data, size_t size, Rgba* out, std::string* why) {
  if (size == 0 || size > size_t(1) << 30) {
    *why = "not an image";
    return false;
  }
  int w, h, comp;
  // The header first: a file claiming a huge size is refused before any
  // allocation is made for it.
  if (!stbi_info_from_memory(data, int(size), &w, &h, &comp)) {
    *why = stbi_failure_reason() ? stbi_failure_reason() : "not an image";
    return false;
  }
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
    *why = "image of " + std::to_string(w) + " x " + std::to_string(h) + " texels is too large";
    return false;
  }
  uint8_t* px = stbi_load_from_memory(data, int(size), &w, &h, &comp, 4);
  if (!px) {
    *why = stbi_failure_reason() ? stbi_failure_reason() : "damaged image";
    return false;
  }
  out->w = w;
  out->h = h;
  out->px.assign(px, px + size_t(w) * size_t(h) * 4);
  stbi_image_free(px);
  return true;
}

Rgba Image_Resize(const Rgba& src, int w, int h) {
  Rgba d;
  d.w = w;
  d.h = h;
  d.px.resize(size_t(w) * size_t(h) * 4);
  // Each target texel covers [x0, x1) x [y0, y1) of the source; texels cut
  // by the edges count by the part inside, so an enlargement interpolates
  // nothing and a reduction keeps the mean.
  for (int y = 0; y < h; ++y) {
    double y0 = double(y) * src.h / h, y1 = double(y + 1) * src.h / h;
    for (int x = 0; x < w; ++x) {
      double x0 = double(x) * src.w / w, x1 = double(x + 1) * src.w / w;
      double sum[4] = {0, 0, 0, 0}, area = 0;
      for (int sy = int(y0); sy < int(std::ceil(y1)) && sy < src.h; ++sy) {
        double wy = std::min(y1, double(sy + 1)) - std::max(y0, double(sy));
        for (int sx = int(x0); sx < int(std::ceil(x1)) && sx < src.w; ++sx) {
          double wx = std::min(x1, double(sx + 1)) - std::max(x0, double(sx));
          const uint8_t* p = &src.px[(size_t(sy) * size_t(src.w) + size_t(sx)) * 4];
          for (int c = 0; c < 4; ++c) sum[c] += p[c] * wx * wy;
          area += wx * wy;
        }
      }
      uint8_t* q = &d.px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      for (int c = 0; c < 4; ++c) q[c] = uint8_t(std::lround(area > 0 ? sum[c] / area : 0));
    }
  }
  return d;
}

std::vector<uint8_t> Jpeg_Encode(const Rgba& img) {
  std::vector<uint8_t> out;
  stbi_write_jpg_to_func(Append, &out, img.w, img.h, 4, img.px.data(), 95);
  return out;
}

std::vector<uint8_t> Png_Encode(const Rgba& img) {
  std::vector<uint8_t> out;
  stbi_write_png_to_func(Append, &out, img.w, img.h, 4, img.px.data(), img.w * 4);
  return out;
}

void Image_Sample(const Rgba& img, double u, double v, double rgb[3]) {
  auto wrap = [](double t, int n) {
    long i = long(std::floor((t - std::floor(t)) * n));
    return int(std::clamp(i, 0L, long(n - 1)));
  };
  const uint8_t* p = &img.px[(size_t(wrap(v, img.h)) * size_t(img.w) + size_t(wrap(u, img.w))) * 4];
  for (int c = 0; c < 3; ++c) rgb[c] = p[c];
}
