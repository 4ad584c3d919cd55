// SPDX-License-Identifier: MIT
#include "base/png/png_file.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/bounded_file.h"

namespace isles {

namespace {

// Indexed maps to a color-mapped format: one byte a pixel, looked up in an RGB table handed over
// separately.
png_uint_32 formatOf(PngPicture::Format format) {
  switch (format) {
    case PngPicture::Format::Rgb: return PNG_FORMAT_RGB;
    case PngPicture::Format::Rgba: return PNG_FORMAT_RGBA;
    case PngPicture::Format::Indexed: return PNG_FORMAT_RGB_COLORMAP;
  }
  return PNG_FORMAT_RGB;
}

}  // namespace

bool encodePng(std::FILE* out, const PngPicture& picture, std::string& why) {
  // The simplified API reports errors in the image instead of through longjmp.
  png_image image;
  // libpng expects the structure zeroed apart from the fields set here; the version tells it which
  // layout the caller was built with.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = formatOf(picture.format);
  if (picture.format == PngPicture::Format::Indexed) image.colormap_entries = 256;
  // A row stride of 0 means rows packed end to end, so an Rgb picture 10 pixels wide takes 30
  // bytes a row.
  const bool encoded = png_image_write_to_stdio(&image, out, 0, picture.pixels, 0, picture.palette) != 0;
  if (!encoded) why = image.message[0] != '\0' ? image.message : "write failed";
  png_image_free(&image);
  return encoded;
}

bool replacePngFile(const std::filesystem::path& file, const PngPicture& picture, std::string& why) {
  // Beside the target, so both are on one file system and the rename can replace it in a single
  // step.
  const std::filesystem::path temporary = file.string() + ".new";
  std::FILE* const out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr) {
    why = std::strerror(errno);
    return false;
  }
  bool written = encodePng(out, picture, why);
  // Flushed to the kernel, then to the disk, before the rename, so the final name is not given to
  // data still waiting to be written.
  if (written && (std::fflush(out) != 0 || std::ferror(out) != 0 || ::fsync(::fileno(out)) != 0)) {
    why = std::strerror(errno);
    written = false;
  }
  // Closed whatever happened before; a close error is reported only when no earlier one has set
  // `why`.
  if (std::fclose(out) != 0 && written) {
    why = std::strerror(errno);
    written = false;
  }
  std::error_code ec;
  if (written) {
    std::filesystem::rename(temporary, file, ec);
    if (ec) why = ec.message();
  }
  // The removal overwrites `ec`, but `why` already holds the reason.
  if (!written || ec) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

bool readPngFile(const std::filesystem::path& file, size_t limit, uint32_t maxWidth, uint32_t maxHeight,
                 ArgbPicture& out, std::string& why) {
  const BoundedFile f = readBoundedFile(file, limit);
  if (f.result != BoundedFile::Result::Read) {
    // Only these two results carry an errno; a file too large or not regular gets the fixed text.
    why = f.result == BoundedFile::Result::CannotOpen || f.result == BoundedFile::Result::CannotRead
              ? std::strerror(f.error)
              : "not a picture file";
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, f.bytes.data(), f.bytes.size()) == 0) {
    why = image.message[0] != '\0' ? image.message : "not a PNG";
    png_image_free(&image);
    return false;
  }
  // Only the header has been read so far, so an oversized picture is refused before its pixels are
  // allocated.
  if (image.width == 0 || image.height == 0 || image.width > maxWidth || image.height > maxHeight) {
    why = "a picture of another size";
    png_image_free(&image);
    return false;
  }
  // Blue, green, red, alpha in memory: 0xAARRGGBB as a little-endian word.
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> pixels(size_t{image.width} * image.height);
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    why = image.message[0] != '\0' ? image.message : "a damaged PNG";
    png_image_free(&image);
    return false;
  }
  // `out` is touched only here, so a failed read leaves the caller's picture as it was.
  out.width = image.width;
  out.height = image.height;
  out.argb = std::move(pixels);
  return true;
}

}  // namespace isles
