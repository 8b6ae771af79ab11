// make_seeds.cpp -- orbit-fuzz-seeds OUTDIR: the starting corpus of every
// fuzz target, written by the project's own writers (OUTDIR/<target>/...):
// small authored scenes, every archive method, every image format and depth,
// the standard font, and a few mode-menu files. Nothing here is checked in.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content/arj_writer.h"
#include "content/font_art.h"
#include "content/image_writers.h"
#include "engine/BRN/BRN.h"
#include "engine/BRN/BRN_Author.h"
#include "tools/scene_io/projection_fit.h"

namespace {
// The output directory from the command line; each target gets its own subdirectory.
std::string g_out;

// Writes one seed under g_out/target; a file that cannot be opened is skipped without a message.
void Put(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string dir = g_out + "/" + target;
  mkdir(dir.c_str(), 0755);
  FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Reads a file an image writer made back into memory and then deletes it, so one temporary path
// serves every format; a missing file gives an empty vector.
std::vector<uint8_t> Slurp(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(uint8_t(c));
  std::fclose(f);
  std::remove(path.c_str());
  return out;
}

// A scene with a bit of everything the reader and converter handle: names,
// several materials (textured, two-sided, transparent, Gouraud), a hierarchy,
// pivots, keys, a light with every envelope, a camera with or without target.
BrnScene* SeedScene(int variant, bool textured) {
  // Variant 1 drops names and makes the glass flat; variant 2 adds a spherical map, a linear key
  // and follow-path; only variant 0 passes 1 to Brn_SetCamera; stone.axis takes the variant
  // number.
  const bool names = variant != 1;
  BrnScene* s = Brn_NewScene(0, 100, names);
  BrnObj* ground = Brn_AddMesh(s, "Ground");
  BrnMaterialDesc stone;
  stone.name = "Stone";
  stone.r = 120, stone.g = 110, stone.b = 90;
  stone.projection = "Planar Image Map";
  stone.texture = textured ? "F.IMG" : "";
  stone.axis = variant % 3;
  stone.size[0] = stone.size[1] = stone.size[2] = 50;
  uint16_t m0 = Brn_AddMaterial(ground, stone);
  BrnMaterialDesc glass;
  glass.name = "Glass";
  glass.transparency = 0.5f;
  glass.twoSided = true;
  glass.smooth = variant != 1;
  glass.projection = variant == 2 ? "Spherical Image Map" : "Cylindrical Image Map";
  glass.texture = textured ? "F.IMG" : "";
  uint16_t m1 = Brn_AddMaterial(ground, glass);
  Brn_Grid(ground, 0, 0, 0, 100, 100, 2, 2, m0);
  Brn_Box(ground, 0, 20, 0, 10, 10, 10, m1);
  BrnKeyDesc k;
  // The first key keeps the default values; the second is at frame 100 with hpb[0] at 90.
  Brn_AddKey(ground, k);
  k.frame = 100;
  k.hpb[0] = 90;
  k.linear = variant == 2;
  Brn_AddKey(ground, k);
  BrnObj* pole = Brn_AddMesh(s, "Pole");
  Brn_Cylinder(pole, 0, 0, 0, 5, 30, 5, Brn_AddMaterial(pole, BrnMaterialDesc{}));
  Brn_SetParent(pole, 1);
  Brn_SetPivot(pole, 0, 15, 0);
  Brn_SetLoop(pole, true);
  Brn_SetFollowPath(pole, variant == 2);
  Brn_AddKey(pole, BrnKeyDesc{});
  BrnLgt* lamp = Brn_AddOmni(s, "Lamp", 255, 200, 100);
  Brn_AddLightKey(lamp, BrnKeyDesc{});
  Brn_AddIntensity(lamp, 0, 1.0f);
  Brn_AddIntensity(lamp, 50, 0.5f, 0.2f);
  Brn_AddRange(lamp, 0, 300);
  Brn_SetLightParent(lamp, 2);
  BrnCamera* cam = Brn_SetCamera(s, variant == 0 ? 1 : 0);
  BrnKeyDesc ck;
  ck.pos[1] = 40;
  ck.pos[2] = -150;
  Brn_AddCameraKey(cam, ck);
  ck.frame = 100;
  ck.pos[0] = 60;
  ck.hpb[2] = 10;
  Brn_AddCameraKey(cam, ck);
  return s;
}
}  // namespace

// Writes every target's seeds into the directory given as the only argument; it returns 2 for any
// other argument count and 0 otherwise, even when file writes fail.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orbit-fuzz-seeds OUTDIR\n");
    return 2;
  }
  g_out = argv[1];
  mkdir(g_out.c_str(), 0755);

  {
    // The fit target: faces of a planar map, and of a box seen by a cubic one.
    std::vector<FitFace> faces;
    for (int i = 0; i < 12; ++i) {
      FitFace f;
      for (int k = 0; k < 3; ++k) {
        // Corners sit on a small integer grid, with x from -5 to 5 and y from -4 to 4; every third
        // face uses z = k, and the others z = -k.
        float x = float((i * 7 + k * 3) % 11) - 5, y = float((i * 5 + k) % 9) - 4, z = float(i % 3 ? k : -k);
        // The texture coordinates follow a planar map: x of -5 gives u 0 and x of 5 gives u 1,
        // while y of 4 gives v 0 and y of -4 gives v 1.
        f.c[k] = FitCorner{{x, y, z}, x / 10 + 0.5f, 0.5f - y / 8};
      }
      faces.push_back(f);
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(faces.data());
    // The raw FitFace bytes, in the layout RunFit copies back into faces.
    Put("fit", "planar.bin", std::vector<uint8_t>(p, p + faces.size() * sizeof(FitFace)));
  }
  // Each of the three variants gives one textured scene seed and two frame seeds made from an
  // untextured copy.
  for (int v = 0; v < 3; ++v) {
    BrnScene* s = SeedScene(v, true);
    Put("brn", "scene" + std::to_string(v) + ".brn", Write_BRN(s));
    Delete_Scene(s);
    // The frame target has no textures to find: its scenes use colours only.
    s = SeedScene(v, false);
    std::vector<uint8_t> bytes = Write_BRN(s);
    Delete_Scene(s);
    for (float frame : {0.0f, 50.0f}) {
      uint8_t f[4];
      // The frame's float bytes, in host order, become the four bytes RunFrame takes off the
      // front.
      std::memcpy(f, &frame, 4);
      std::vector<uint8_t> framed(f, f + 4);
      framed.insert(framed.end(), bytes.begin(), bytes.end());
      // Names such as scene0_0.bin and scene0_50.bin.
      Put("frame", "scene" + std::to_string(v) + "_" + std::to_string(int(frame)) + ".bin", framed);
    }
  }

  std::vector<uint8_t> text, noise;
  // A 600-byte member repeating a 21-character phrase, and a 300-byte one whose bytes are the low
  // byte of i * 37 + (i >> 3).
  for (int i = 0; i < 600; ++i) text.push_back(uint8_t("orbit around the sun "[i % 21]));
  for (int i = 0; i < 300; ++i) noise.push_back(uint8_t(i * 37 + (i >> 3)));
  // One archive per method from 0 to 4; the third field of DATA.BIN is true only for method 1.
  for (int method = 0; method <= 4; ++method) {
    Put("arj", "method" + std::to_string(method) + ".arj",
        Arj_Pack("F.ARJ", {{"README.TXT", noise, false}, {"DATA.BIN", text, method == 1}}, method));
  }

  IndexedImage ix;
  ix.width = 16, ix.height = 12;
  ix.palette.resize(256);
  // Colours are kept to 24 bits: entry 2 is 0x02060A.
  for (int i = 0; i < 256; ++i) ix.palette[size_t(i)] = uint32_t(i * 0x010305) & 0xFFFFFF;
  for (int i = 0; i < ix.width * ix.height; ++i) ix.idx.push_back(uint8_t((i * 7) % 11 + (i / 16)));
  RgbImage rgb;
  rgb.width = 16, rgb.height = 12;
  for (int i = 0; i < rgb.width * rgb.height; ++i) rgb.px.push_back(uint32_t(i * 0x0A0B0C) & 0xFFFFFF);
  // Every image writer writes to this path, and Slurp moves the bytes into the seed and deletes
  // the file; a writer that fails gives no seed.
  const std::string tmp = g_out + "/.tmp";
  if (Write_PCX8(tmp, ix)) Put("texture", "pcx8.pcx", Slurp(tmp));
  if (Write_TGA_Mapped(tmp, ix)) Put("texture", "tga_mapped.tga", Slurp(tmp));
  for (int bits : {16, 24, 32}) {
    if (Write_TGA_True(tmp, rgb, bits)) Put("texture", "tga" + std::to_string(bits) + ".tga", Slurp(tmp));
  }
  if (Write_GIF87(tmp, ix)) Put("texture", "gif87.gif", Slurp(tmp));
  if (Write_JPEG(tmp, rgb, 80)) Put("texture", "jpeg.jpg", Slurp(tmp));

  size_t n = 0;
  const GlyphArt* art = FontArt(&n);
  Put("aft", "standard_8x10.aft", Build_AFT(art, n, 8, 10));
  // The small font takes at most the first 20 glyphs of the art.
  Put("aft", "small_6x6.aft", Build_AFT(art, n < 20 ? n : 20, 6, 6));

  for (const char* cfg : {"2\n1\n", "0 3", "  7\r\n-1\r\n", "x\n"}) {
    // Each name uses the first character's code, with a leading space counted as 9: the first file
    // becomes cfg50.cfg, the third cfg9.cfg and the last cfg120.cfg.
    Put("vmscfg", std::string("cfg") + std::to_string(cfg[0] == ' ' ? 9 : cfg[0]) + ".cfg",
        std::vector<uint8_t>(cfg, cfg + std::strlen(cfg)));
  }
  return 0;
}
