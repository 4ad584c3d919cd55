// SPDX-License-Identifier: MIT
// Pictures of the window as a test sees them: PNG files read as RGB, the X server's screen
// dumped by xwd, the 320x200 picture laid out as the window's nearest filter lays it out,
// and what differs between two of them.
#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/xvfb.h"

namespace isles::test {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline std::string text(const Rect& r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.x) + "," +
         std::to_string(r.y);
}

// 8-bit RGB, row by row.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;

  std::array<uint8_t, 3> at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// A PNG as RGB, and the format the file itself has.
struct Png {
  Image image;
  png_uint_32 format = 0;
};

inline std::optional<Png> readPng(const std::filesystem::path& file) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, file.c_str()) == 0) return std::nullopt;
  Png png;
  png.format = image.format;
  image.format = PNG_FORMAT_RGB;
  png.image.width = static_cast<int>(image.width);
  png.image.height = static_cast<int>(image.height);
  png.image.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, png.image.rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return png;
}

// An XWD screen dump as written by `xwd -root` of a TrueColor or DirectColor screen (Xvfb
// gives either): a header of big-endian CARD32s, the window's name, ncolors colour entries
// of 12 bytes (a DirectColor pixel's components index them), then the pixels in the
// header's byte order.
inline std::optional<Image> readXwd(const std::filesystem::path& file, std::string& why) {
  const std::string bytes = readText(file);
  const auto card = [&](size_t field) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + 4 * field;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
  };
  if (bytes.size() < 100) {
    why = "shorter than an XWD header";
    return std::nullopt;
  }
  const uint32_t headerSize = card(0), version = card(1), format = card(2), width = card(4), height = card(5);
  const uint32_t byteOrder = card(7), bitsPerPixel = card(11), bytesPerLine = card(12), visualClass = card(13);
  const uint32_t masks[3] = {card(14), card(15), card(16)};
  const uint32_t colours = card(19);
  constexpr uint32_t ZPixmap = 2, TrueColor = 4, DirectColor = 5;
  // Xvfb packs a 24-bit screen in 24 or 32 bits a pixel, as its pixmap formats allow.
  const uint32_t pixelBytes = bitsPerPixel / 8;
  if (version != 7 || format != ZPixmap || (bitsPerPixel != 32 && bitsPerPixel != 24) ||
      (visualClass != TrueColor && visualClass != DirectColor) || width > 16384 || height > 16384 ||
      bytesPerLine < width * pixelBytes || (visualClass == DirectColor && colours < 256)) {
    why = "not a 24- or 32-bit TrueColor or DirectColor ZPixmap dump";
    return std::nullopt;
  }
  const size_t pixels = size_t{headerSize} + size_t{colours} * 12;
  if (bytes.size() < pixels + size_t{bytesPerLine} * height) {
    why = "the pixels are cut short";
    return std::nullopt;
  }
  Image image{static_cast<int>(width), static_cast<int>(height), {}};
  image.rgb.reserve(size_t{width} * height * 3);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const auto* p =
          reinterpret_cast<const uint8_t*>(bytes.data()) + pixels + size_t{y} * bytesPerLine + size_t{pixelBytes} * x;
      const bool lsbFirst = byteOrder == 0;
      uint32_t value = 0;
      for (uint32_t b = 0; b < pixelBytes; ++b) value |= uint32_t{p[lsbFirst ? b : pixelBytes - 1 - b]} << (8 * b);
      for (size_t c = 0; c < 3; ++c) {
        uint32_t v = value & masks[c], m = masks[c];
        while (m != 0 && (m & 1) == 0) v >>= 1, m >>= 1;
        if (visualClass == DirectColor) {
          // The entry's 16-bit red, green or blue, after its 4-byte pixel value.
          const auto* entry = reinterpret_cast<const uint8_t*>(bytes.data()) + headerSize + 12 * size_t{v & 0xFF};
          v = entry[4 + 2 * c];
        }
        image.rgb.push_back(static_cast<uint8_t>(v));
      }
    }
  }
  return image;
}

// The 320x200 picture as the window lays it out on a canvas: the largest 4:3 rectangle
// that fits, centred, each pixel the source pixel under its centre, black around it.
inline Rect pictureRect(int width, int height) {
  Rect r;
  if (int64_t{width} * 3 <= int64_t{height} * 4) {
    r.width = width;
    r.height = static_cast<int>(int64_t{width} * 3 / 4);
  } else {
    r.height = height;
    r.width = static_cast<int>(int64_t{height} * 4 / 3);
  }
  r.x = (width - r.width) / 2;
  r.y = (height - r.height) / 2;
  return r;
}

inline int sourceOf(int i, int outputs, int sources) {
  return static_cast<int>((int64_t{2} * i + 1) * sources / (int64_t{2} * outputs));
}

inline Image laidOut(const Image& picture, int width, int height, const Rect& rect) {
  Image out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0)};
  if (picture.width == 0 || picture.height == 0) return out;
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) {
      const auto c = picture.at(sourceOf(x, rect.width, picture.width), sourceOf(y, rect.height, picture.height));
      const size_t at = static_cast<size_t>(rect.y + y) * static_cast<size_t>(width) + static_cast<size_t>(rect.x + x);
      std::memcpy(&out.rgb[at * 3], c.data(), 3);
    }
  }
  return out;
}

// Empty when the two are the same; else how many pixels differ inside `rect` and
// outside it, and the first of them.
inline std::string difference(const Image& got, const Image& want, const Rect& rect) {
  if (got.width != want.width || got.height != want.height) {
    return "the size is " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", not " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  }
  size_t inside = 0, outside = 0;
  std::string first;
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      const auto g = got.at(x, y), w = want.at(x, y);
      if (g == w) continue;
      const bool in = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
      ++(in ? inside : outside);
      if (first.empty()) {
        std::ostringstream s;
        s << " (first at " << x << "," << y << ": " << int{g[0]} << "," << int{g[1]} << "," << int{g[2]} << " for "
          << int{w[0]} << "," << int{w[1]} << "," << int{w[2]} << ")";
        first = s.str();
      }
    }
  }
  if (inside == 0 && outside == 0) return "";
  return std::to_string(inside) + " pixels differ in the picture and " + std::to_string(outside) +
         " in the black around it" + first;
}

// A window test that looks at the screen: where the game's window is, and what the X
// server shows.
class WindowPictures : public WindowOnX {
 protected:
  // What a headless run of `lines` shows at `frames`, as RGB.
  Image headlessPicture(const std::string& lines, uint64_t frames) {
    const std::filesystem::path input = script("picture.txt", lines);
    EXPECT_EQ(isles({"--headless", "--input", input.string(), "--frames", std::to_string(frames), "--screenshot",
                     "expected.png"}),
              0);
    const std::optional<Png> png = readPng(run_ / "expected.png");
    EXPECT_TRUE(png && png->image.width == 320 && png->image.height == 200);
    return png ? png->image : Image{};
  }

  // The game's window as X has it: position and size.
  std::optional<Rect> windowRect() {
    if (shell("xdotool getwindowgeometry --shell \"$(xdotool search --onlyvisible --name '^Isles' | head -1)\"", 10s) !=
        0) {
      return std::nullopt;
    }
    std::istringstream in(readText(run_ / "xdotool.txt"));
    Rect r;
    std::string line;
    int found = 0;
    while (std::getline(in, line)) {
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq);
      int* const field = key == "X"        ? &r.x
                         : key == "Y"      ? &r.y
                         : key == "WIDTH"  ? &r.width
                         : key == "HEIGHT" ? &r.height
                                           : nullptr;
      if (field == nullptr) continue;
      *field = std::stoi(line.substr(eq + 1));
      ++found;
    }
    if (found != 4) return std::nullopt;
    return r;
  }
  bool windowBecomes(const Rect& wanted) {
    // As long as a busy machine may take to put a window where it is asked to be.
    return waitUntil([&] { return windowRect() == wanted; }, 30s);
  }

  // The whole screen as the X server has it; nullopt (and why) when it cannot be had.
  std::optional<Image> screen(std::string& why) {
    if (shell("xwd -root -silent -display \"$DISPLAY\" -out screen.xwd", std::chrono::seconds(10)) != 0) {
      why = "xwd failed";
      return std::nullopt;
    }
    return readXwd(run_ / "screen.xwd", why);
  }
};

}  // namespace isles::test
