// SPDX-License-Identifier: MIT
// Pictures written as PNG files (libpng's simplified API): the screenshots, the icons, the
// thumbnails of save states. Native builds only; the browser build has no libpng.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace isles {

struct PngPicture {
  enum class Format : uint8_t { Rgb, Rgba, Indexed };
  Format format = Format::Rgb;
  uint32_t width = 0;
  uint32_t height = 0;
  const uint8_t* pixels = nullptr;   // rows of `width` pixels, no padding
  const uint8_t* palette = nullptr;  // Indexed: 256 RGB triplets
};

// Encodes the picture into `out` (not flushed: the file stays the caller's to flush and
// close); false with `why` set when libpng could not.
bool encodePng(std::FILE* out, const PngPicture& picture, std::string& why);

// A picture read back, each pixel 0xAARRGGBB.
struct ArgbPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> argb;
};

// Reads a PNG file of at most `limit` bytes (through the bounded reader) and at most
// `maxWidth` x `maxHeight` pixels; false with `why` set when it is not one (a thumbnail the
// host wrote beside a save state, or anything else put there).
bool readPngFile(const std::filesystem::path& file, size_t limit, uint32_t maxWidth, uint32_t maxHeight,
                 ArgbPicture& out, std::string& why);

// Writes the picture as `file`, whole or not at all: under a temporary name beside it,
// renamed over it when complete. False with `why` set otherwise (nothing is left behind).
bool replacePngFile(const std::filesystem::path& file, const PngPicture& picture, std::string& why);

}  // namespace isles
