// texinfo.cpp -- orbit-texinfo FILE [--png OUT]: what the engine sees in an
// image file (format, size, depth) and, with --png, the 256 x 256 texture it
// maps from it, so an artist can check a texture from the shell.
#include <libgen.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ImgCode/ImgCode.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "tools/cli.h"
#include "tools/file_out.h"
#include "tools/png_io.h"

namespace {
std::string g_name, g_png, g_shown;

int Inspect() {
  struct Probe {
    const char* format;
    ImageDetectResult (*detect)(const char*);
  } probes[] = {{"PCX", PCXDetect}, {"GIF", GIFDetect}, {"TGA", TGADetect}, {"JPEG", JPGDetect}};
  const Probe* found = nullptr;
  ImageDetectResult d{0, 0, 0};
  for (const Probe& p : probes) {
    d = p.detect(g_name.c_str());
    if (d.BPP) {
      found = &p;
      break;
    }
  }
  Texture t{};
  t.FileName = g_name.data();
  // The pixels (and a palette) are the tool's: given back on every way out.
  struct Pixels {
    Texture& t;
    ~Pixels() {
      std::free(t.Data);
      std::free(t.Pal);
    }
  } keep{t};
  // The loader decides; a detected file it cannot load is reported as such.
  uint8_t loaded = found ? Load_Texture(&t) : 0;
  if (!found || !loaded) {
    std::fprintf(stderr, "orbit-texinfo: %s is not an image the engine reads (PCX, GIF, TGA or JFIF JPEG)\n",
                 g_shown.c_str());
    return 1;
  }
  if (std::strcmp(found->format, "JPEG") == 0) {
    // The size comes out of the decoder; the detector only looks at the marker.
    uint8_t* block = LoadJPEG(g_name.c_str(), 0);
    d.Width = block[0] | block[1] << 8;
    d.Height = block[2] | block[3] << 8;
    std::free(block);
  }
  std::printf("%s: %s %dx%d, %d bits per pixel; texture 256x256 at %u bits%s\n", g_shown.c_str(), found->format,
              d.Width, d.Height, d.BPP, t.BPP, std::strcmp(found->format, "TGA") == 0 ? " (rows in file order)" : "");
  if (g_png.empty()) return 0;
  BPPConvert_Texture(&t, 32);
  std::vector<uint32_t> px(65536);
  for (size_t i = 0; i < 65536; ++i) px[i] = uint32_t(t.Data[i * 4 + 2]) << 16 | uint32_t(t.Data[i * 4 + 1]) << 8 | t.Data[i * 4];
  std::string why;
  if (!Png_WriteRGB(g_png, 256, 256, px, &why)) {
    std::fprintf(stderr, "orbit-texinfo: %s\n", why.c_str());
    return Tool_WriteFailed;
  }
  return 0;
}
}  // namespace

void Usage(FILE* to) {
  std::fprintf(to,
               "Usage: orbit-texinfo FILE [--png OUT]\n"
               "Prints the format, size and depth the engine sees in an image file (PCX, GIF, TGA,\n"
               "JPEG); with --png, writes the 256 x 256 texture it maps from it.\n"
               "  --help     this text;  --version  the program's version\n"
               "Exit status: 0; 1 not an image the engine reads; 2 wrong arguments; 74 OUT could\n"
               "not be written.\n");
}

int main(int argc, char** argv) {
  constexpr const char* kName = "orbit-texinfo";
  if (argc == 2 && Cli_IsInfoOption(argv[1])) return Cli_Answer(argv[1], kName, Usage);
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--png") == 0)) {
    return Cli_UsageError(kName, Usage, argc < 2 ? "missing FILE" : "wrong arguments");
  }
  if (argv[1][0] == '-') return Cli_UsageError(kName, Usage, std::string("unknown option ") + argv[1]);
  g_shown = argv[1];
  if (argc == 4) {
    char* abs = realpath(".", nullptr);
    g_png = argv[3][0] == '/' ? std::string(argv[3]) : std::string(abs) + "/" + argv[3];
    std::free(abs);
  }
  // The engine opens names below its data root: root it at the file's folder.
  std::string dir = argv[1], base = argv[1];
  MachineConfig cfg;
  cfg.headless = true;
  cfg.dataRoot = dirname(dir.data());
  Machine_Init(cfg);
  g_name = basename(base.data());
  return Machine_RunGuest(Inspect);
}
