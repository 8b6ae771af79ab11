// image_writers.cpp -- PCX, TGA, GIF and JPEG writers.
#include "content/image_writers.h"

#include <gif_lib.h>

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace {
// If fopen fails, f stays null and every Put does nothing. The failure only shows as Close
// returning false. Close nulls f, so the destructor never closes the file a second time.
struct File {
  FILE* f;
  explicit File(const std::string& path) : f(std::fopen(path.c_str(), "wb")) {}
  ~File() {
    if (f) std::fclose(f);
  }
  void Put(const void* p, size_t n) {
    if (f) std::fwrite(p, 1, n, f);
  }
  void Put8(uint8_t v) { Put(&v, 1); }
  // Low byte first, the order used by TGA and PCX header fields.
  void Put16(uint16_t v) {
    Put8(uint8_t(v));
    Put8(uint8_t(v >> 8));
  }
  bool Close() {
    // fclose's result also reports write errors that surface only when buffered data is flushed.
    bool ok = f && std::fclose(f) == 0;
    f = nullptr;
    return ok;
  }
};

// Writes the 18-byte TGA header. Type 1 is colour-mapped and type 2 is true-colour. The zero
// descriptor puts the origin at the bottom left, so both TGA writers emit rows from last to first.
void TgaHeader(File& out, int type, int w, int h, int depth, bool map) {
  out.Put8(0);                  // no image ID
  out.Put8(map ? 1 : 0);        // colour map type
  out.Put8(uint8_t(type));
  out.Put16(0);                 // first map entry
  out.Put16(map ? 256 : 0);     // map length
  out.Put8(map ? 24 : 0);       // map entry size
  out.Put16(0);                 // x origin
  out.Put16(0);                 // y origin
  out.Put16(uint16_t(w));
  out.Put16(uint16_t(h));
  out.Put8(uint8_t(depth));
  out.Put8(0);  // rows from the bottom, no alpha bits
}
}  // namespace

// Odd widths are refused because the bytes-per-line field (66) holds the width itself, and PCX
// wants an even line length. The header fields are the RLE-encoded, 8-bit, single-plane form, with
// width-1 and height-1 as the maximum coordinates.
bool Write_PCX8(const std::string& path, const IndexedImage& img) {
  if (img.width % 2) return false;
  File out(path);
  uint8_t hdr[128] = {};
  hdr[0] = 0x0A;
  hdr[1] = 5;
  hdr[2] = 1;
  hdr[3] = 8;
  hdr[8] = uint8_t(img.width - 1);
  hdr[9] = uint8_t((img.width - 1) >> 8);
  hdr[10] = uint8_t(img.height - 1);
  hdr[11] = uint8_t((img.height - 1) >> 8);
  hdr[12] = 72;
  hdr[14] = 72;
  hdr[65] = 1;
  hdr[66] = uint8_t(img.width);
  hdr[67] = uint8_t(img.width >> 8);
  hdr[68] = 1;
  out.Put(hdr, 128);
  for (int y = 0; y < img.height; ++y) {
    const uint8_t* row = &img.idx[size_t(y) * size_t(img.width)];
    for (int x = 0; x < img.width;) {
      // Runs never cross rows, and they stop at 63 because the count lives in the low six bits of
      // a 0xC0 byte.
      int run = 1;
      while (x + run < img.width && run < 63 && row[x + run] == row[x]) ++run;
      // A lone byte with both top bits set would be read as a count, so it goes out as a run of
      // one. A lone 0xC5 gives C1 C5, five 0x07s give C5 07, and a lone 0x07 gives just 07.
      if (run > 1 || (row[x] & 0xC0) == 0xC0) out.Put8(uint8_t(0xC0 | run));
      out.Put8(row[x]);
      x += run;
    }
  }
  // The 256-colour palette follows the 0x0C marker at the end of the file, as R, G, B taken from
  // 0xRRGGBB.
  out.Put8(0x0C);
  for (int i = 0; i < 256; ++i) {
    uint32_t c = img.palette[size_t(i)];
    out.Put8(uint8_t(c >> 16));
    out.Put8(uint8_t(c >> 8));
    out.Put8(uint8_t(c));
  }
  return out.Close();
}

// TGA stores map entries as B, G, R, the reverse of the PCX palette.
bool Write_TGA_Mapped(const std::string& path, const IndexedImage& img) {
  File out(path);
  TgaHeader(out, 1, img.width, img.height, 8, true);
  for (int i = 0; i < 256; ++i) {
    uint32_t c = img.palette[size_t(i)];
    out.Put8(uint8_t(c));
    out.Put8(uint8_t(c >> 8));
    out.Put8(uint8_t(c >> 16));
  }
  for (int y = img.height - 1; y >= 0; --y) out.Put(&img.idx[size_t(y) * size_t(img.width)], size_t(img.width));
  return out.Close();
}

bool Write_TGA_True(const std::string& path, const RgbImage& img, int bits) {
  if (bits != 16 && bits != 24 && bits != 32) return false;
  File out(path);
  TgaHeader(out, 2, img.width, img.height, bits, false);
  for (int y = img.height - 1; y >= 0; --y) {
    for (int x = 0; x < img.width; ++x) {
      uint32_t c = img.At(x, y);
      uint8_t r = uint8_t(c >> 16), g = uint8_t(c >> 8), b = uint8_t(c);
      if (bits == 16) {
        // 5-5-5 with the top bit clear: r 255, g 128, b 0 gives 31 << 10 | 16 << 5 = 0x7E00.
        out.Put16(uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)));
      } else {
        out.Put8(b);
        out.Put8(g);
        out.Put8(r);
        // The fourth byte is 0, matching the header's zero alpha bits.
        if (bits == 32) out.Put8(0);
      }
    }
  }
  return out.Close();
}

// The palette becomes the global colour map, and the one image is not interlaced and has no local
// map. Writing stops at the first failed row, but the file is still closed, and both must succeed
// for true.
bool Write_GIF87(const std::string& path, const IndexedImage& img) {
  int err = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
  if (!gif) return false;
  EGifSetGifVersion(gif, false);  // 87a
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) {
    uint32_t c = img.palette[size_t(i)];
    colours[i] = GifColorType{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
  }
  ColorMapObject* map = GifMakeMapObject(256, colours);
  bool ok = map && EGifPutScreenDesc(gif, img.width, img.height, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, img.width, img.height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < img.height; ++y) {
    ok = EGifPutLine(gif, const_cast<GifPixelType*>(&img.idx[size_t(y) * size_t(img.width)]), img.width) == GIF_OK;
  }
  GifFreeMapObject(map);
  return EGifCloseFile(gif, &err) == GIF_OK && ok;
}

// Only fopen and fclose failures reach the caller as false. Errors inside libjpeg go to its
// standard error handler, which ends the program.
bool Write_JPEG(const std::string& path, const RgbImage& img, int quality) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = JDIMENSION(img.width);
  c.image_height = JDIMENSION(img.height);
  // These must be set before jpeg_set_defaults, which chooses its settings from the input colour
  // space.
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);  // JFIF marker included
  // TRUE forces the quantisation tables into the baseline range.
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(img.width) * 3);
  // jpeg_write_scanlines advances next_scanline, so the single row buffer is refilled for each
  // line, from 0xRRGGBB.
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < img.width; ++x) {
      uint32_t p = img.At(x, int(c.next_scanline));
      row[size_t(x) * 3] = uint8_t(p >> 16);
      row[size_t(x) * 3 + 1] = uint8_t(p >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(p);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}
