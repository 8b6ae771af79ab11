// ImgCode.cpp -- texture loading. Image files are outside input: every size
// is checked against the bytes the file holds, decoders stop at the data they
// have, and a file a loader cannot take is "not this format", so the next
// format is tried.
#include "engine/ImgCode/ImgCode.h"


#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/VESA/VESA.h"
#include "platform/dos.h"

namespace {
// The whole file, or empty when it cannot be read.
std::vector<uint8_t> ReadAll(const char* name) {
  std::vector<uint8_t> d;
  FILE* f = dos_fopen(name, "rb");
  if (!f) return d;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    d.insert(d.end(), buf, buf + n);
    // Reads in 64 KiB pieces and stops once the data passes the largest accepted image at four
    // bytes a pixel plus 1 MiB, so an oversized file gives a cut-off buffer that the size checks
    // of the parsers then judge.
    if (d.size() > size_t(Image_MaxPixels) * 4 + (1u << 20)) break;  // larger than any image we accept
  }
  dos_fclose(f);
  return d;
}

// Little-endian 16-bit field, the byte order of every header field these formats use.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The sides are 64-bit, so w * h cannot overflow before it is compared with Image_MaxPixels; zero
// or negative sides, as a PCX window with xmax below xmin gives, fail here.
bool SizeOk(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= Image_MaxSide && h <= Image_MaxSide && w * h <= Image_MaxPixels;
}

// Bytes per texel from the depth: 8 gives 1, 15 and 16 give 2, 24 gives 3, 32 gives 4.
int CppOf(uint32_t bpp) { return int(bpp + 1) / 8; }

// ---- GIF helpers
struct GifHeader {
  bool ok = false;
  int32_t width = 0, height = 0;
  size_t tableEntries = 0, tableAt = 0, afterSize = 0;  // afterSize: the image descriptor's packed byte
};

GifHeader ParseGif(const std::vector<uint8_t>& d) {
  GifHeader g;
  if (d.size() < 13 || std::memcmp(d.data(), "GIF", 3) != 0) return g;
  uint8_t flags = d[10];
  // The low three bits of the screen descriptor's flags give the table size: 7 gives 2 << 7 = 256
  // entries, 0 gives 2.
  g.tableEntries = size_t(2) << (flags & 7);
  g.tableAt = 13;
  // The image descriptor is read directly after that table: width at +5, height at +7, packed byte
  // at +9, so nine bytes past desc must exist.
  size_t desc = g.tableAt + g.tableEntries * 3;  // the table is skipped whether flagged or not
  if (d.size() < desc + 9) return g;
  g.width = Get16(&d[desc + 5]);
  g.height = Get16(&d[desc + 7]);
  g.afterSize = desc + 9;
  g.ok = true;
  return g;
}

// ---- TGA helpers
struct TgaHeader {
  bool ok = false;
  int type = 0, depth = 0, mapEntryBits = 0;
  int32_t width = 0, height = 0;
  uint16_t mapFirst = 0, mapLength = 0;
  size_t mapAt = 0, pixelsAt = 0;
};

TgaHeader ParseTga(const std::vector<uint8_t>& d) {
  TgaHeader t;
  if (d.size() < 18) return t;
  t.type = d[2];
  t.depth = d[16];
  t.mapEntryBits = d[7];
  t.mapFirst = Get16(&d[3]);
  t.mapLength = Get16(&d[5]);
  t.width = Get16(&d[12]);
  t.height = Get16(&d[14]);
  if (d[17] != 0) return t;  // rows from the bottom, no alpha bits only
  t.mapAt = 18 + size_t(d[0]);
  // A colour map is counted only when the map-type byte is 1, each entry rounded up to whole
  // bytes: 256 entries of 24 bits take 768 bytes.
  size_t mapBytes = d[1] == 1 ? size_t(t.mapLength) * size_t((t.mapEntryBits + 7) / 8) : 0;
  if (t.type == 1) {
    if (d[1] != 1) return t;
    if (t.mapEntryBits != 16 && t.mapEntryBits != 24 && t.mapEntryBits != 32) return t;
    // First index plus length may not pass 256, so TGALoad's writes to pal[mapFirst + i] stay
    // within 256 entries.
    if (t.mapFirst > 255 || t.mapFirst + t.mapLength > 256) return t;
    if (t.depth != 8) return t;  // one palette index per byte
  } else if (t.type == 2) {
    if (t.depth != 15 && t.depth != 16 && t.depth != 24 && t.depth != 32) return t;
  } else {
    return t;
  }
  if (!SizeOk(t.width, t.height)) return t;
  // The map lies before the pixels, so the single check below that pixelsAt + pixelBytes fits also
  // proves that every map entry TGALoad reads is inside the data.
  t.pixelsAt = t.mapAt + mapBytes;
  size_t pixelBytes = size_t(t.width) * size_t(t.height) * size_t(t.depth == 15 ? 2 : t.depth / 8);
  if (d.size() < t.pixelsAt + pixelBytes) return t;  // the pixels must all be there
  t.ok = true;
  return t;
}

// ---- JPEG error handling: the library's message, then the program ends.
struct JpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) {
  // pub is the first member, so the library's error pointer is the JpegError itself; longjmp
  // returns to the setjmp in LoadJPEG instead of letting the library end the program.
  JpegError* e = reinterpret_cast<JpegError*>(cinfo->err);
  std::longjmp(e->jump, 1);
}

void StoreFor(uint32_t bpp, uint8_t* dst, const RGBTriple* c) {
  // Depths other than 15, 16 and 24 take the 32-bit form; ExtractFor keeps the same rule.
  switch (bpp) {
    case 15: IMGStore_15Bit(dst, c); break;
    case 16: IMGStore_16Bit(dst, c); break;
    case 24: IMGStore_24Bit(dst, c); break;
    default: IMGStore_32Bit(dst, c); break;
  }
}

void ExtractFor(uint32_t bpp, uint32_t v, RGBTriple* c) {
  switch (bpp) {
    case 15: IMGExtract_15Bit(v, c); break;
    case 16: IMGExtract_16Bit(v, c); break;
    case 24: IMGExtract_24Bit(v, c); break;
    default: IMGExtract_32Bit(v, c); break;
  }
}
}  // namespace

// ---------------------------------------------------------------- pixels
void IMGExtract_15Bit(uint32_t v, RGBTriple* c) {
  // 5-5-5 word: each 5-bit field is shifted up by 3, so 31 becomes 248.
  c->R = uint8_t(((v >> 10) & 0x1F) << 3);
  c->G = uint8_t(((v >> 5) & 0x1F) << 3);
  c->B = uint8_t((v & 0x1F) << 3);
}
void IMGExtract_16Bit(uint32_t v, RGBTriple* c) {
  c->R = uint8_t(((v >> 11) & 0x1F) << 3);
  // The 6-bit green of 5-6-5 is shifted up by only 2, so 63 becomes 252.
  c->G = uint8_t(((v >> 5) & 0x3F) << 2);
  c->B = uint8_t((v & 0x1F) << 3);
}
void IMGExtract_24Bit(uint32_t v, RGBTriple* c) {
  c->R = uint8_t(v >> 16);
  c->G = uint8_t(v >> 8);
  c->B = uint8_t(v);
}
void IMGExtract_32Bit(uint32_t v, RGBTriple* c) { IMGExtract_24Bit(v, c); }

void IMGStore_15Bit(uint8_t* dst, const RGBTriple* c) {
  // Keeps the top five bits of each channel: R = 200 gives 25 in bits 10..14; the word is written
  // low byte first.
  uint16_t w = uint16_t((c->R >> 3) << 10 | (c->G >> 3) << 5 | (c->B >> 3));
  dst[0] = uint8_t(w);
  dst[1] = uint8_t(w >> 8);
}
void IMGStore_16Bit(uint8_t* dst, const RGBTriple* c) {
  uint16_t w = uint16_t((c->R >> 3) << 11 | (c->G >> 2) << 5 | (c->B >> 3));
  dst[0] = uint8_t(w);
  dst[1] = uint8_t(w >> 8);
}
void IMGStore_24Bit(uint8_t* dst, const RGBTriple* c) {
  // Blue, green, red in memory, so a little-endian 32-bit read gives red in bits 16..23, as
  // IMGExtract_24Bit expects.
  dst[0] = c->B;
  dst[1] = c->G;
  dst[2] = c->R;
}
void IMGStore_32Bit(uint8_t* dst, const RGBTriple* c) {
  dst[0] = c->B;
  dst[1] = c->G;
  dst[2] = c->R;
  dst[3] = 0;
}

// ---------------------------------------------------------------- detection
ImageDetectResult PCXDetect(const char* name) {
  ImageDetectResult r{0, 0, 0};
  std::vector<uint8_t> d = ReadAll(name);
  if (d.size() < 128) return r;
  // Byte 0 must be 0x0A, the version byte 5 and the encoding byte 1 (run-length); an 8-bit image
  // must also have one plane (byte 65).
  if (d[0] != 0x0A || d[1] != 5 || d[2] != 1) return r;
  if (d[3] == 8 && d[65] != 1) return r;
  // The window is inclusive: xmin 0 and xmax 319 give a width of 320.
  int32_t w = int32_t(Get16(&d[8])) - Get16(&d[4]) + 1;
  int32_t h = int32_t(Get16(&d[10])) - Get16(&d[6]) + 1;
  // A zero depth byte is refused because BPP 0 means "not this format" to every caller.
  if (!SizeOk(w, h) || d[3] == 0) return r;
  r.Width = w;
  r.Height = h;
  r.BPP = d[3];
  return r;
}

ImageDetectResult GIFDetect(const char* name) {
  ImageDetectResult r{0, 0, 0};
  GifHeader g = ParseGif(ReadAll(name));
  if (!g.ok || !SizeOk(g.width, g.height)) return r;
  r.Width = g.width;
  r.Height = g.height;
  r.BPP = 8;
  return r;
}

ImageDetectResult TGADetect(const char* name) {
  ImageDetectResult r{0, 0, 0};
  TgaHeader t = ParseTga(ReadAll(name));
  if (!t.ok) return r;
  r.Width = t.width;
  r.Height = t.height;
  // A 16-bit TGA is reported as 15, so later conversion reads its texels as 5-5-5.
  r.BPP = uint8_t(t.depth == 16 ? 15 : t.depth);
  return r;
}

ImageDetectResult JPGDetect(const char* name) {
  ImageDetectResult r{0, 0, 0};
  FILE* f = dos_fopen(name, "rb");
  if (!f) return r;
  uint8_t b[10];
  // Only the JFIF identifier at bytes 6..9 is checked; width and height stay zero, and
  // Load_Texture takes the real size from the decoded block.
  if (std::fread(b, 1, 10, f) == 10 && std::memcmp(b + 6, "JFIF", 4) == 0) r.BPP = 24;
  dos_fclose(f);
  return r;
}

// ---------------------------------------------------------------- loaders
uint8_t PCXLoad(const char* name, uint8_t* pixels, ImageDetectResult det, Palette* pal) {
  std::vector<uint8_t> d = ReadAll(name);
  // Only 8-bit single-plane files load; other PCX depths fail here and Load_Texture moves on to
  // the next format.
  if (d.size() < 128 + 768 || d[3] != 8 || d[65] != 1) return 0;
  // The palette is the file's last 768 bytes, each channel shifted to 0..63 (255 becomes 63).
  const uint8_t* p = &d[d.size() - 768];
  for (int i = 0; i < 256; ++i) pal[i] = Palette{uint8_t(p[i * 3] >> 2), uint8_t(p[i * 3 + 1] >> 2), uint8_t(p[i * 3 + 2] >> 2), 0};
  size_t at = 128;
  for (int32_t y = 0; y < det.Height; ++y) {
    uint8_t* row = pixels + size_t(y) * size_t(det.Width);
    int32_t x = 0;
    while (x < det.Width) {
      if (at >= d.size()) return 0;  // the file ended early
      uint8_t c = d[at++];
      // A byte with both top bits set is a run whose low six bits are the count (0xC3 means three
      // copies) of the byte that follows; any other byte is one literal pixel.
      if ((c & 0xC0) == 0xC0) {
        int run = c & 0x3F;
        if (at >= d.size()) return 0;
        uint8_t v = d[at++];
        for (; run > 0 && x < det.Width; --run) row[x++] = v;  // a run is cut at the row's end
      } else {
        row[x++] = c;
      }
    }
  }
  return 1;
}

namespace {
// The image's LZW codes, packed least significant bit first into
// length-prefixed sub-blocks that end with an empty one.
struct GifCodes {
  const std::vector<uint8_t>& d;
  // at is the position of the next length or data byte; blockLeft counts the data bytes left in
  // the current sub-block.
  size_t at;
  size_t blockLeft = 0;
  // Once set, dataEnd stays set, so every later read fails at once.
  bool dataEnd = false;
  // Bits read but not yet used, lowest first; accBits are valid, at most 19 for a 12-bit code.
  uint32_t acc = 0;
  int accBits = 0;

  bool NextByte(uint8_t* out) {
    if (dataEnd) return false;
    if (blockLeft == 0) {
      // A zero length byte ends the sub-blocks; running off the buffer is handled the same way.
      if (at >= d.size() || d[at] == 0) {
        dataEnd = true;
        return false;
      }
      blockLeft = d[at++];
    }
    if (at >= d.size()) {
      dataEnd = true;
      return false;
    }
    *out = d[at++];
    --blockLeft;
    return true;
  }
  // The next code of `width` bits; false when the data ends first.
  bool Next(int width, int* code) {
    while (accBits < width) {
      uint8_t b;
      if (!NextByte(&b)) return false;
      acc |= uint32_t(b) << accBits;
      accBits += 8;
    }
    *code = int(acc & ((1u << width) - 1));
    acc >>= width;
    accBits -= width;
    return true;
  }
};

// Decodes the codes into at most `total` pixels, up to the end code or the
// end of the data (what was decoded by then is kept).
void GifDecode(GifCodes* in, int codeSize, uint8_t* pixels, size_t total) {
  // Static tables persist between calls; the entries below clear are reset here and the entries
  // above are rewritten as next advances before any code can reach them.
  static uint16_t prefix[4097];
  static uint8_t suffix[4097], stack[4097];
  // codeSize 8 gives clear 256, end 257, first new entry 258, and codes start 9 bits wide.
  const int clear = 1 << codeSize, end = clear + 1;
  int width = codeSize + 1, next = clear + 2, old = -1;
  uint8_t first = 0;
  size_t out = 0;
  for (int i = 0; i < clear; ++i) {
    prefix[i] = 0;
    suffix[i] = uint8_t(i);
  }
  int code;
  while (in->Next(width, &code)) {
    if (code == clear) {
      width = codeSize + 1;
      next = clear + 2;
      old = -1;
      continue;
    }
    if (code == end) break;
    // The first code after a clear has no previous string to extend, so it is emitted as it stands
    // and adds no entry.
    if (old < 0) {
      if (code >= next) code = 0;  // right after a clear code only a root can follow
      if (out < total) pixels[out++] = uint8_t(code);
      first = uint8_t(code);
      old = code;
      continue;
    }
    int sp = 0, c = code;
    if (code >= next) {  // the slot being defined: the previous string plus its first byte
      stack[sp++] = first;
      c = old;
    }
    // Walks the prefix chain back, pushing suffixes; sp < 4096 bounds the walk so the 4097-byte
    // stack cannot overflow even on a looping chain.
    while (c >= clear && sp < 4096) {
      stack[sp++] = suffix[c];
      c = prefix[c];
    }
    stack[sp++] = suffix[c];
    first = suffix[c];
    // Pops to emit the string in order; bytes past total are dropped but still decoded, so the
    // table stays in step with the stream.
    while (sp > 0) {
      if (out < total) pixels[out++] = stack[--sp];
      else --sp;
    }
    if (next < 4096) {
      prefix[next] = uint16_t(old);
      suffix[next] = first;
      ++next;
      // The width grows when the next slot needs one more bit: at codeSize 8, adding entry 511
      // makes next 512 and the width 10; it stops at 12, and from next 4096 on no entries are
      // added.
      if (next == (1 << width) && width < 12) ++width;
    }
    // A code that was the slot just defined now equals next - 1; a code past the table is replaced
    // by the newest entry.
    old = code >= next ? next - 1 : code;
  }
}
}  // namespace

int32_t GIFLoad(const char* name, uint8_t* pixels, Palette* pal) {
  std::vector<uint8_t> d = ReadAll(name);
  GifHeader g = ParseGif(d);
  if (!g.ok || !SizeOk(g.width, g.height)) return 0;
  std::memset(pal, 0, 768);
  for (size_t i = 0; i < g.tableEntries && i < 256; ++i) {
    size_t at = g.tableAt + i * 3;
    if (at + 3 > d.size()) break;
    pal[i] = Palette{uint8_t(d[at] >> 2), uint8_t(d[at + 1] >> 2), uint8_t(d[at + 2] >> 2), 0};
  }
  size_t at = g.afterSize + 1;  // past the packed byte
  if (at >= d.size()) return 0;
  // The byte after the packed byte is the LZW minimum code size; 2..9 keeps the clear code at most
  // 512 and the first width at most 10.
  int codeSize = d[at++];
  if (codeSize < 2 || codeSize > 9) return 0;
  GifCodes codes{d, at};
  // A short stream leaves the remaining pixels as they were (zeroed by Load_Texture's calloc), and
  // the load still counts as done.
  GifDecode(&codes, codeSize, pixels, size_t(g.width) * size_t(g.height));
  return 1;
}

uint8_t TGALoad(const char* name, uint8_t* pixels, Palette* pal) {
  std::vector<uint8_t> d = ReadAll(name);
  TgaHeader t = ParseTga(d);
  if (!t.ok) return 0;
  if (t.type == 1) {
    // A 16-bit entry has bytes == 2 and is read as 5-5-5; entries are assembled little-endian.
    int bytes = t.mapEntryBits / 8;
    for (int i = 0; i < t.mapLength; ++i) {
      const uint8_t* e = &d[t.mapAt + size_t(i) * size_t(bytes)];
      uint32_t v = 0;
      for (int k = 0; k < bytes; ++k) v |= uint32_t(e[k]) << (8 * k);
      RGBTriple c;
      if (bytes == 2) {
        IMGExtract_15Bit(v, &c);
      } else if (bytes == 3) {
        IMGExtract_24Bit(v, &c);
      } else {
        IMGExtract_32Bit(v, &c);
      }
      // Shifted to 0..63 per channel, like the PCX and GIF palettes.
      pal[t.mapFirst + i] = Palette{uint8_t(c.R >> 2), uint8_t(c.G >> 2), uint8_t(c.B >> 2), 0};
    }
  }
  // The same size ParseTga already checked against the data.
  size_t bytes = size_t(t.width) * size_t(t.height) * size_t(t.depth == 15 || t.depth == 16 ? 2 : t.depth / 8);
  std::memcpy(pixels, &d[t.pixelsAt], bytes);  // rows stay in file order: bottom row first
  return 1;
}

uint8_t* LoadJPEG(const char* name, long offset) {
  FILE* f = dos_fopen(name, "rb");
  if (!f) {
    // A file that cannot be opened ends the program with code 255 instead of returning.
    std::fprintf(stderr, "%s: can't open %s\n", "orbit", name);
    dos_exit(255);
  }
  std::fseek(f, offset, SEEK_SET);
  jpeg_decompress_struct cinfo;
  JpegError jerr;
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = JpegErrorExit;
  uint8_t* block = nullptr;
  // Every library error lands here through JpegErrorExit: the message is formatted, decoder and
  // file released, and the program exits with 255; block stays null until the allocation, and
  // freeing null does nothing.
  if (setjmp(jerr.jump)) {
    char msg[JMSG_LENGTH_MAX];
    jerr.pub.format_message(reinterpret_cast<j_common_ptr>(&cinfo), msg);
    jpeg_destroy_decompress(&cinfo);
    dos_fclose(f);
    std::free(block);
    std::fprintf(stderr, "%s: %s\n", name, msg);
    dos_exit(255);
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  uint32_t w = cinfo.output_width, h = cinfo.output_height;
  if (!SizeOk(w, h) || cinfo.output_components != 3) {
    jpeg_destroy_decompress(&cinfo);
    dos_fclose(f);
    std::fprintf(stderr, "%s: image too large or not RGB\n", name);
    dos_exit(255);
  }
  // Block layout: width low, width high, height low, height high, then h rows of w RGB triples.
  block = static_cast<uint8_t*>(std::malloc(size_t(w) * h * 3 + 4));
  block[0] = uint8_t(w);
  block[1] = uint8_t(w >> 8);
  block[2] = uint8_t(h);
  block[3] = uint8_t(h >> 8);
  // One scanline per call, decoded straight into its place in the block.
  while (cinfo.output_scanline < h) {
    JSAMPROW row = block + 4 + size_t(cinfo.output_scanline) * w * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  dos_fclose(f);
  return block;
}

// ---------------------------------------------------------------- textures
namespace {
// One texel size per instance: the copy of a texel is then a fixed-size move,
// not a call per texel (Cpp 0: the size given at run time).
template <size_t Cpp>
void ScaleTexels(const uint8_t* src, uint8_t* dst, int32_t sw, int32_t dw, int32_t dh, uint32_t xstep,
                 uint32_t ystep, size_t cpp = Cpp) {
  // yacc and xacc are 16.16 source positions; the integer part picks the row and column, nearest
  // texel, no filtering.
  uint32_t yacc = 0;
  for (int32_t i = 0; i < dh; ++i, yacc += ystep) {
    const uint8_t* srow = src + size_t(yacc >> 16) * size_t(sw) * cpp;
    uint32_t xacc = 0;
    for (int32_t j = 0; j < dw; ++j, xacc += xstep) {
      // Cpp 0 uses the size given at run time; a nonzero Cpp makes the copy length a constant.
      std::memcpy(dst, srow + size_t(xacc >> 16) * cpp, Cpp ? Cpp : cpp);
      dst += cpp;
    }
  }
}
}  // namespace

void Texture_Scale(const uint8_t* src, uint8_t* dst, int32_t sw, int32_t sh, int32_t dw, int32_t dh, uint8_t cpp) {
  // sw 320 and dw 256 give xstep = 320 * 65536 / 256 = 81920, i.e. 1.25, so column 4 reads source
  // column 5.
  uint32_t xstep = uint32_t((int64_t(sw) * 65536) / dw);
  uint32_t ystep = uint32_t((int64_t(sh) * 65536) / dh);
  switch (cpp) {
    case 1: ScaleTexels<1>(src, dst, sw, dw, dh, xstep, ystep); break;
    case 2: ScaleTexels<2>(src, dst, sw, dw, dh, xstep, ystep); break;
    case 3: ScaleTexels<3>(src, dst, sw, dw, dh, xstep, ystep); break;
    case 4: ScaleTexels<4>(src, dst, sw, dw, dh, xstep, ystep); break;
    default: ScaleTexels<0>(src, dst, sw, dw, dh, xstep, ystep, cpp); break;
  }
}

uint8_t Load_Texture(Texture* T) {
  std::fflush(stdout);
  FILE* f = dos_fopen(T->FileName, "rb");
  // Only tests that the file opens; each detector opens it again.
  if (!f) return 0;
  dos_fclose(f);

  uint8_t* source = nullptr;
  ImageDetectResult det{0, 0, 0};
  struct Format {
    ImageDetectResult (*detect)(const char*);
    int (*load)(const char*, uint8_t*, ImageDetectResult, Palette*);
  };
  // Tried in this order; JPEG comes after them because LoadJPEG ends the program on any failure.
  static const Format formats[3] = {
      {PCXDetect, [](const char* n, uint8_t* b, ImageDetectResult d, Palette* p) { return int(PCXLoad(n, b, d, p)); }},
      {GIFDetect, [](const char* n, uint8_t* b, ImageDetectResult, Palette* p) { return int(GIFLoad(n, b, p)); }},
      {TGADetect, [](const char* n, uint8_t* b, ImageDetectResult, Palette* p) { return int(TGALoad(n, b, p)); }},
  };
  bool isGif = false;
  for (int k = 0; k < 3 && !source; ++k) {
    det = formats[k].detect(T->FileName);
    if (det.BPP == 0) continue;
    size_t bytes = size_t(det.Width) * size_t(det.Height) * size_t(CppOf(det.BPP));
    if (bytes == 0) continue;
    uint8_t* buf = static_cast<uint8_t*>(std::calloc(bytes, 1));
    // An 8-bit format gets a 256-entry palette for the loader to fill, freed again if the load
    // fails.
    if (det.BPP == 8) T->Pal = static_cast<Palette*>(std::calloc(256, sizeof(Palette)));
    if (formats[k].load(T->FileName, buf, det, T->Pal)) {
      source = buf;
      // isGif only decides whether the allocation message below is printed.
      isGif = k == 1;
    } else {
      std::free(buf);
      std::free(T->Pal);
      T->Pal = nullptr;
    }
  }
  uint8_t* jpegBlock = nullptr;
  if (!source) {
    std::fflush(stdout);
    det = JPGDetect(T->FileName);
    dos_fcloseall();  // every stream but the standard ones (the log file too)
    if (det.BPP == 0) return 0;
    // LoadJPEG returns only on success; the size comes from the block's four header bytes.
    jpegBlock = LoadJPEG(T->FileName, 0);
    det.Width = Get16(jpegBlock);
    det.Height = Get16(jpegBlock + 2);
    source = jpegBlock + 4;
    // Swaps bytes 0 and 2 of each triple, turning the decoder's RGB into the B, G, R order
    // IMGStore_24Bit and IMGExtract_24Bit use.
    for (size_t i = 0; i < size_t(det.Width) * size_t(det.Height); ++i) std::swap(source[i * 3], source[i * 3 + 2]);
  }
  T->BPP = det.BPP;
  int cpp = CppOf(T->BPP);
  // Every texture is resampled to 256 x 256, so Data holds 65536 texels of cpp bytes.
  T->Data = static_cast<uint8_t*>(std::malloc(65536 * size_t(cpp)));
  if (isGif) std::printf("Allocated memory for texture at %xh\n", unsigned(reinterpret_cast<uintptr_t>(T->Data)));
  Texture_Scale(source, T->Data, det.Width, det.Height, 256, 256, uint8_t(cpp));
  // For JPEG, source points four bytes into jpegBlock, so the block itself is freed; otherwise the
  // loader's buffer.
  std::free(jpegBlock ? jpegBlock : source);
  return 1;
}

uint8_t Identify_Texture(Texture* T) {
  T->BPP = 0;
  FILE* f = dos_fopen(T->FileName, "rb");
  if (!f) return 0;
  dos_fclose(f);
  // PCX, GIF, then JPEG; the first nonzero BPP is kept.
  for (ImageDetectResult (*detect)(const char*) : {PCXDetect, GIFDetect, JPGDetect}) {
    ImageDetectResult d = detect(T->FileName);
    if (d.BPP) {
      T->BPP = d.BPP;
      return 1;
    }
  }
  return 0;
}

namespace {
// Every texel of a 256 x 256 palette texture through a table of its colours
// already in the target depth (Cpp bytes each).
template <size_t Cpp>
void LookUpTexels(const uint8_t* index, const uint8_t (*lut)[4], uint8_t* out) {
  for (size_t i = 0; i < 65536; ++i) std::memcpy(out + i * Cpp, lut[index[i]], Cpp);
}
}  // namespace

void BPPConvert_Texture(Texture* T, uint8_t target) {
  if (T->BPP == 0 || T->BPP == target) return;
  // A target outside these depths leaves the texture unchanged.
  if (target != 8 && target != 15 && target != 16 && target != 24 && target != 32) return;
  if (target == 8) {
    Quantitize(T);
    return;
  }
  int dcpp = CppOf(target), scpp = CppOf(T->BPP);
  uint8_t* out = static_cast<uint8_t*>(std::malloc(65536 * size_t(dcpp)));
  RGBTriple c;
  if (T->BPP <= 8) {
    // The 256 colours converted once, then one table entry per texel.
    uint8_t lut[256][4] = {};
    for (int idx = 0; idx < 256; ++idx) {
      // A palette image without its palette reads as grey.
      Palette p = T->Pal ? T->Pal[idx] : Palette{uint8_t(idx >> 2), uint8_t(idx >> 2), uint8_t(idx >> 2), 0};
      // Palette channels are 0..63, so times 4 gives 0..252.
      c = RGBTriple{uint8_t(p.R * 4), uint8_t(p.G * 4), uint8_t(p.B * 4)};
      StoreFor(target, lut[idx], &c);
    }
    switch (dcpp) {
      case 2: LookUpTexels<2>(T->Data, lut, out); break;
      case 3: LookUpTexels<3>(T->Data, lut, out); break;
      default: LookUpTexels<4>(T->Data, lut, out); break;
    }
    std::free(T->Pal);
    T->Pal = nullptr;
  } else {
    for (size_t i = 0; i < 65536; ++i) {
      uint32_t v = 0;
      std::memcpy(&v, T->Data + i * size_t(scpp), size_t(scpp));  // the texel's own bytes, no more
      // A 24-bit texel stored B, G, R reads on little-endian as R << 16 | G << 8 | B, the form
      // IMGExtract_24Bit takes apart.
      ExtractFor(T->BPP, v, &c);
      StoreFor(target, out + i * size_t(dcpp), &c);
    }
  }
  std::free(T->Data);
  T->Data = out;
  T->BPP = target;
}

void FilterLSB_Texture(Texture* T) {
  // Clears each channel's lowest bit so a blend that masks only the destination, ((d & 0xFEFEFEFE)
  // + t) >> 1, carries nothing between channels; for 5-6-5, 0xDE clears bits 0 and 5 (blue, green)
  // and 0xF7 clears bit 11 (red).
  if (T->BPP == 16) {
    for (size_t i = 0; i < 65536; ++i) {
      T->Data[i * 2] &= 0xDE;
      T->Data[i * 2 + 1] &= 0xF7;
    }
  } else if (T->BPP == 32) {
    // Every byte loses bit 0, the fourth byte included.
    for (size_t i = 0; i < 65536 * 4; ++i) T->Data[i] &= 0xFE;
  }
}

void Unify_Textures(Scene* Sc) {
  bool seen = false;
  for (Material* m = MatLib; m; m = m->Next) {
    if (m->Scene != Sc || !m->Txtr) continue;
    bool earlier = false;
    // A texture shared by several materials is converted and filtered once, at the first material
    // in the list that uses it.
    for (Material* e = MatLib; e != m; e = e->Next) earlier = earlier || e->Txtr == m->Txtr;
    if (earlier) continue;
    seen = true;
    if (m->Txtr->BPP != uint32_t(BPP)) BPPConvert_Texture(m->Txtr, uint8_t(BPP));
    FilterLSB_Texture(m->Txtr);
  }
  // The shared palette is built only in 8-bit mode and only when the scene has a texture.
  if (BPP != 8 || !seen) return;
  Universal_Palette(Sc);
  // 256 palette entries of four bytes.
  Sc->Pal = static_cast<Palette*>(std::malloc(1024));
  for (Material* m = MatLib; m; m = m->Next) {
    if (m->Scene == Sc && m->Txtr) {
      if (m->Txtr->Pal) std::memcpy(Sc->Pal, m->Txtr->Pal, 1024);
      break;
    }
  }
  for (Material* m = MatLib; m; m = m->Next) {
    // Textures already on Sc->Pal are skipped, so a texture shared by two materials has its
    // palette freed only once.
    if (m->Scene != Sc || !m->Txtr || m->Txtr->Pal == Sc->Pal) continue;
    std::free(m->Txtr->Pal);
    m->Txtr->Pal = Sc->Pal;
  }
}
