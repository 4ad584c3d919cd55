// SPDX-License-Identifier: MIT
#include "host/window/window_screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/png/png_file.h"
#include "base/quote.h"

namespace isles {

namespace {

// The enlarged picture as 8-bit RGB, rows of ShotWidth pixels.
std::vector<uint8_t> enlarged(const Pc& pc) {
  std::array<uint8_t, size_t{ScreenWidth} * ScreenHeight> picture{};
  pc.displayedPicture(picture);
  const bool graphics = pc.videoMode() == GraphicsMode;
  const std::array<uint8_t, 768>& dac = pc.dac();
  std::vector<uint8_t> rgb(size_t{ShotWidth} * ShotHeight * 3);
  for (int y = 0; y < ShotHeight; ++y) {
    // Integer division repeats each source row six times: y 0 to 5 read row 0, y 1199 reads row
    // 199.
    const uint8_t* const source = picture.data() + static_cast<size_t>(y / ShotRowsPerPixel) * ScreenWidth;
    uint8_t* out = rgb.data() + static_cast<size_t>(y) * ShotWidth * 3;
    for (int x = 0; x < ShotWidth; ++x) {
      const size_t index = source[x / ShotColumnsPerPixel];
      for (size_t c = 0; c < 3; ++c) {
        *out++ = graphics ? expandComponent(static_cast<uint8_t>(dac[3 * index + c] & 0x3F)) : 0;
      }
    }
  }
  return rgb;
}

// Opens a new file of that name, failing if it is there already.
std::FILE* createNew(const std::filesystem::path& file) {
  // O_EXCL makes the check and the creation one step, so a file appearing in between is not
  // overwritten. errno tells the caller whether the name was taken.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* const f = ::fdopen(fd, "wb");
  // A failed fdopen leaves the descriptor open, still owned here.
  if (f == nullptr) ::close(fd);
  return f;
}

}  // namespace

std::string shotName(std::tm when) {
  std::array<char, 64> name{};
  std::strftime(name.data(), name.size(), "isles-%Y-%m-%d-%H-%M-%S", &when);
  return std::string(name.data()) + ".png";
}

std::filesystem::path writeWindowShot(const Pc& pc, const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw WindowShotError("cannot make the pictures folder " + quotedPath(folder) + ": " + ec.message());

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string name = shotName(local);
  // Drops the four characters of ".png" so that the number can go before it.
  const std::string stem = name.substr(0, name.size() - 4);
  std::filesystem::path file;
  std::FILE* out = nullptr;
  // Tries the plain name, then "-2" up to "-100". Only a taken name moves on to the next; another
  // error, such as a folder without write permission, would meet every name alike.
  for (int n = 1; n <= 100 && out == nullptr; ++n) {
    file = folder / (n == 1 ? name : stem + "-" + std::to_string(n) + ".png");
    out = createNew(file);
    if (out == nullptr && errno != EEXIST) break;
  }
  if (out == nullptr)
    throw WindowShotError("cannot write a screenshot in " + quotedPath(folder) + ": " + std::strerror(errno));

  const std::vector<uint8_t> rgb = enlarged(pc);
  const PngPicture picture{PngPicture::Format::Rgb, ShotWidth, ShotHeight, rgb.data()};
  std::string why;
  const bool encoded = encodePng(out, picture, why);
  // Buffered bytes may fail to reach the disk only at the flush or the close, so both results
  // count. Each is its own statement because a short-circuited && could skip fclose and leak the
  // stream.
  const bool flushed = std::fflush(out) == 0 && std::ferror(out) == 0;
  const bool closed = std::fclose(out) == 0;
  if (!encoded || !flushed || !closed) {
    // The exclusive open created this file, so removing the incomplete picture cannot delete an
    // older one.
    std::remove(file.c_str());
    throw WindowShotError("the screenshot " + quotedPath(file) + " could not be written completely");
  }
  return file;
}

}  // namespace isles
