// icon_main.cpp -- orbit-icon OUT.png SIZE: the desktop icon, made from the
// logo as the show draws it (the 256 x 256 art stretched to the 4:3 screen),
// box-filtered down to SIZE x SIZE wide and centred on black. Used by the
// build for the installed icons; not installed itself.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/art.h"
#include "tools/cli.h"
#include "tools/file_out.h"
#include "tools/png_io.h"

namespace {
void Usage(FILE* to) {
  std::fprintf(to,
               "Usage: orbit-icon OUT.png SIZE\n"
               "Writes the program's icon, SIZE x SIZE pixels (16 to 1024), made from the logo.\n"
               "Exit status: 0; 2 wrong arguments; 74 OUT could not be written.\n");
}

// The logo at its screen shape (4:3) and `size` wide, box filtered from a
// 4:3 enlargement of the art, centred in a square.
std::vector<uint32_t> Icon(const RgbImage& art, int size) {
  const int w = size, h = size * 3 / 4, top = (size - h) / 2;
  std::vector<uint32_t> px(size_t(size) * size, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The source rectangle this pixel covers, in art texels.
      const double x0 = double(x) * art.width / w, x1 = double(x + 1) * art.width / w;
      const double y0 = double(y) * art.height / h, y1 = double(y + 1) * art.height / h;
      double sum[3] = {0, 0, 0}, area = 0;
      for (int sy = int(y0); sy < art.height && sy < y1; ++sy) {
        const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        for (int sx = int(x0); sx < art.width && sx < x1; ++sx) {
          const double wx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0), a = wx * wy;
          const uint32_t c = art.At(sx, sy);
          sum[0] += a * double(c >> 16 & 255);
          sum[1] += a * double(c >> 8 & 255);
          sum[2] += a * double(c & 255);
          area += a;
        }
      }
      uint32_t out = 0;
      for (int k = 0; k < 3; ++k) out = out << 8 | uint32_t(sum[k] / area + 0.5);
      px[size_t(top + y) * size + x] = out;
    }
  }
  return px;
}
}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kName = "orbit-icon";
  if (argc == 2 && Cli_IsInfoOption(argv[1])) return Cli_Answer(argv[1], kName, Usage);
  if (argc != 3) return Cli_UsageError(kName, Usage, "wrong arguments");
  const int size = std::atoi(argv[2]);
  if (size < 16 || size > 1024) return Cli_UsageError(kName, Usage, std::string("bad size ") + argv[2]);
  std::string why;
  if (!Png_WriteRGB(argv[1], size, size, Icon(Art_Logo(), size), &why)) {
    std::fprintf(stderr, "%s: %s\n", kName, why.c_str());
    return Tool_WriteFailed;
  }
  return 0;
}
