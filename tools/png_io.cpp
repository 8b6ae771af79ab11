// png_io.cpp -- PNG writing and reading through libpng.
#include "tools/png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdio>

#include "tools/file_out.h"

namespace {
// libpng's default handlers print to standard error; the tools report one
// line of their own with the system's reason instead.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// The FILE writes of libpng, with the errno of a failed one kept.
struct Sink {
  OutFile* out;
};
void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  OutFile* out = static_cast<Sink*>(png_get_io_ptr(png))->out;
  errno = 0;
  if (std::fwrite(data, 1, n, out->file()) != n) {
    out->Fail(errno);
    png_error(png, "write");
  }
}
void PngFlush(png_structp) {}
}  // namespace

namespace {
// The picture into an open file; false when libpng gave up.
bool WritePng(OutFile* out, int width, int height, const std::vector<uint32_t>& pixels) {
  Sink sink{out};
  std::vector<png_byte> row(size_t(width) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, PngWrite, PngFlush);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t c = pixels[size_t(y) * width + x];
      row[x * 3 + 0] = png_byte(c >> 16);
      row[x * 3 + 1] = png_byte(c >> 8);
      row[x * 3 + 2] = png_byte(c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

bool Png_WriteRGB(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels,
                  std::string* why) {
  std::string unused;
  std::string* const reason = why ? why : &unused;
  if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * height) {
    *reason = "cannot write " + path + ": no picture";
    return false;
  }
  OutFile out(path);
  if (out.ok() && !WritePng(&out, width, height, pixels)) out.Fail(ENOMEM);  // kept only when no write failed first
  return out.Commit(reason);
}

bool Png_ReadRGB(const std::string& path, int* width, int* height, std::vector<uint32_t>* pixels) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  std::vector<png_byte> buf(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  *width = int(img.width);
  *height = int(img.height);
  pixels->resize(size_t(img.width) * img.height);
  for (size_t i = 0; i < pixels->size(); ++i) {
    (*pixels)[i] = uint32_t(buf[i * 3]) << 16 | uint32_t(buf[i * 3 + 1]) << 8 | buf[i * 3 + 2];
  }
  return true;
}
