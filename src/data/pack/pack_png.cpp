// SPDX-License-Identifier: MIT
// Indexed PNGs: the pixel values are palette indices and are taken as they are, so the
// image's own PLTE must show the same colours as the game palette wherever it is used.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/quote.h"
#include "data/pack/packer.h"
#include "data/pack/refusals.h"

namespace isles::pack {

namespace {

struct PngSource {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  char error[200] = {};
};

void onPngError(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->error, sizeof source->error, "%s", message);
  png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void onPngRead(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->size - source->position < count) png_error(png, "the file ends early");
  std::memcpy(out, source->data + source->position, count);
  source->position += count;
}

// libpng reports errors by longjmp; these functions hold nothing with a destructor, so
// jumping out of the library back into them skips no clean-up.
bool readHeader(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Only IHDR, PLTE and the pixels are used. Every other chunk is passed over unread, so
  // that a small file of compressed texts or profiles is not expanded in memory.
  static constexpr png_byte Ancillary[] =
      "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0"
      "sBIT\0sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0tRNS\0zTXt";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, Ancillary, static_cast<int>(sizeof Ancillary / 5));
  png_read_info(png, info);
  return true;
}

bool prepareRows(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_packing(png);  // 1, 2 and 4 bits a pixel become one index a byte, no expansion
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool readRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

class PngReader {
 public:
  explicit PngReader(PngSource& source)
      : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, onPngError, onPngWarning)),
        info_(png_ ? png_create_info_struct(png_) : nullptr) {
    if (png_) png_set_read_fn(png_, &source, onPngRead);
  }
  ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  bool ready() const { return png_ && info_; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_;
  png_infop info_;
};

std::string rgb(unsigned r, unsigned g, unsigned b) {
  return "(" + std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + ")";
}

}  // namespace

std::vector<uint8_t> readIndexedPng(const std::filesystem::path& dir, const std::string& name, uint32_t width,
                                    uint32_t height, const Palette& palette) {
  const std::string file = shownName(name);
  const std::vector<uint8_t> bytes = readFile(dir, name, ImageLimit);
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) throw PackError(file + ": is not a PNG file");

  PngSource source{bytes.data(), bytes.size(), 0, {}};
  PngReader reader(source);
  if (!reader.ready()) throw PackError(file + ": libpng could not start");
  png_structp png = reader.png();
  png_infop info = reader.info();
  if (!readHeader(png, info)) throw PackError(file + ": broken PNG: " + escaped(source.error, 120));

  const uint32_t w = png_get_image_width(png, info);
  const uint32_t h = png_get_image_height(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    throw PackError(file + ": is not an indexed (palette) PNG; save it with the game palette as an indexed image");
  }
  if (w != width || h != height) {
    throw PackError(file + ": image is " + std::to_string(w) + "x" + std::to_string(h) + " pixels, must be " +
                    std::to_string(width) + "x" + std::to_string(height));
  }
  if (!prepareRows(png, info)) throw PackError(file + ": broken PNG: " + escaped(source.error, 120));
  if (png_get_rowbytes(png, info) != width) {
    throw PackError(file + ": rows do not unpack to one byte a pixel (bit depth " +
                    std::to_string(png_get_bit_depth(png, info)) + ")");
  }

  std::vector<uint8_t> pixels(size_t{width} * height);
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y) rows[y] = pixels.data() + size_t{y} * width;
  if (!readRows(png, rows.data())) throw PackError(file + ": broken PNG: " + escaped(source.error, 120));

  png_colorp plte = nullptr;
  int plteSize = 0;
  if (png_get_PLTE(png, info, &plte, &plteSize) != PNG_INFO_PLTE) throw PackError(file + ": has no PLTE chunk");

  // Each index is checked once, at the first pixel that uses it.
  std::array<bool, 256> checked{};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t index = pixels[size_t{y} * width + x];
      if (checked[index]) continue;
      checked[index] = true;
      const std::string pixel =
          file + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") index " + std::to_string(index);
      if (index >= plteSize) {
        throw PackError(pixel + " lies beyond its " + std::to_string(plteSize) + "-colour PLTE");
      }
      const png_color& c = plte[index];
      const unsigned r = expandComponent(palette[3 * index]);
      const unsigned g = expandComponent(palette[3 * index + 1]);
      const unsigned b = expandComponent(palette[3 * index + 2]);
      if (c.red != r || c.green != g || c.blue != b) {
        throw PackError(pixel + ": PLTE colour " + rgb(c.red, c.green, c.blue) + " is not the game palette's " +
                        rgb(r, g, b) + " (palette.gpl colour " + std::to_string(index) + ")");
      }
    }
  }
  return pixels;
}

}  // namespace isles::pack
