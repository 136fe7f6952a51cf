// PNG writing and reading through libpng.
#include "platform/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace platform {

namespace {

// Writes the picture through png, whose output is already set up. False on a libpng error.
bool writeRows(png_structp png, png_infop info, int width, int height, const uint32_t* pixels) {
  // Built before setjmp, so a jump back on error stays within its lifetime and the normal return
  // frees it.
  std::vector<png_byte> row(size_t(width) * 3);
  // A libpng error in the calls below jumps back here. The png and info structs stay with the
  // caller, which destroys them on success and failure alike.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* src = pixels + size_t(y) * width;
    for (int x = 0; x < width; ++x) {
      // Pixels hold red in bits 16..23, green in 8..15 and blue in 0..7, so 0x123456 becomes the
      // bytes 12 34 56 (hex). The top byte is dropped.
      row[size_t(x) * 3] = png_byte(src[x] >> 16);
      row[size_t(x) * 3 + 1] = png_byte(src[x] >> 8);
      row[size_t(x) * 3 + 2] = png_byte(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  return true;
}

// libpng's write callback for encodePng; the io pointer is the output vector handed to
// png_set_write_fn.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Needed because libpng, given a null flush callback, falls back to one that treats the io pointer
// as a FILE*.
void flushNothing(png_structp) {}

enum class Opening { Replace, New };

// Writes the picture into the file at path. A new file that could not be written whole is removed.
bool writePngFile(const char* path, Opening opening, int width, int height, const uint32_t* pixels) {
  if (!path || width <= 0 || height <= 0 || !pixels) {
    errno = EINVAL;
    return false;
  }
  // "x": the file is made by this call or not opened at all (O_EXCL).
  FILE* f = std::fopen(path, opening == Opening::New ? "wbx" : "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    if (png) png_destroy_write_struct(&png, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  bool ok = writeRows(png, info, width, height, pixels);
  png_destroy_write_struct(&png, &info);
  // fclose stands first so that it runs even after a failed write. Its result counts because
  // buffered bytes may only reach the disk here.
  ok = std::fclose(f) == 0 && ok;
  if (!ok && opening == Opening::New) {
    // errno is saved first because remove may overwrite it.
    const int error = errno == EEXIST ? EIO : errno;  // EEXIST says only that the name was taken
    std::remove(path);
    errno = error;
  }
  return ok;
}

}  // namespace

bool writePng(const char* path, int width, int height, const uint32_t* pixels) {
  return writePngFile(path, Opening::Replace, width, height, pixels);
}

bool writeNewPng(const char* path, int width, int height, const uint32_t* pixels) {
  return writePngFile(path, Opening::New, width, height, pixels);
}

// The vector is emptied at the start and again on failure, so the caller gets either a whole PNG
// or nothing.
bool encodePng(int width, int height, const uint32_t* pixels, std::vector<uint8_t>& out) {
  out.clear();
  if (width <= 0 || height <= 0 || !pixels) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    if (png) png_destroy_write_struct(&png, nullptr);
    return false;
  }
  png_set_write_fn(png, &out, appendBytes, flushNothing);
  bool ok = writeRows(png, info, width, height, pixels);
  png_destroy_write_struct(&png, &info);
  if (!ok) out.clear();
  return ok;
}

// width and height are set only on success, while pixels may already be resized and partly filled
// when a later row fails.
bool readPng(const char* path, int& width, int& height, std::vector<uint32_t>& pixels) {
  if (!path) return false;
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    if (png) png_destroy_read_struct(&png, nullptr, nullptr);
    std::fclose(f);
    return false;
  }
  std::vector<png_byte> row;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  // These four settings turn palette, grey, 16-bit and alpha images into 8-bit RGB, the three
  // bytes per pixel the loop below indexes. Alpha is discarded, not blended.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  // Must come before png_get_rowbytes, which then reports the converted row size: 30 bytes for a
  // 10-pixel row.
  png_read_update_info(png, info);
  int w = int(png_get_image_width(png, info)), h = int(png_get_image_height(png, info));
  row.resize(png_get_rowbytes(png, info));
  pixels.assign(size_t(w) * size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (int x = 0; x < w; ++x)
      pixels[size_t(y) * w + x] = (uint32_t(row[size_t(x) * 3]) << 16) | (uint32_t(row[size_t(x) * 3 + 1]) << 8) |
                                  row[size_t(x) * 3 + 2];
  }
  // Reads on to the end of the image, so an error after the last row still fails the call.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  width = w;
  height = h;
  return true;
}

}  // namespace platform
