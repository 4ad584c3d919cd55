// SPDX-License-Identifier: MIT
#include "host/native/png_screenshot.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/png/png_file.h"
#include "base/quote.h"

namespace isles {

void writePng(const Screenshot& shot, const std::filesystem::path& file) {
  // Opened here rather than by libpng, which removes whatever the name is when a write
  // fails: /dev/full, for one, when run as root.
  const std::string shown = quotedPath(file);
  std::FILE* const out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) throw ScreenshotError("cannot write the screenshot " + shown + ": " + std::strerror(errno));
  struct stat info {};
  const bool regular = ::fstat(::fileno(out), &info) == 0 && S_ISREG(info.st_mode);
  const PngPicture picture{PngPicture::Format::Indexed, ScreenWidth, ScreenHeight, shot.pixels.data(),
                           shot.palette.data()};
  std::string why;
  const bool encoded = encodePng(out, picture, why);
  int error = 0;
  const bool flushed = std::fflush(out) == 0 && std::ferror(out) == 0;
  if (!flushed) error = errno;
  const bool closed = std::fclose(out) == 0;
  if (flushed && !closed) error = errno;
  if (encoded && flushed && closed) return;
  // A half-written picture is of no use; anything but a plain file is left alone.
  if (regular) std::remove(file.c_str());
  if (!encoded) throw ScreenshotError("cannot write the screenshot " + shown + ": " + why);
  throw ScreenshotError("the screenshot " + shown + " could not be written completely: " + std::strerror(error));
}

}  // namespace isles
