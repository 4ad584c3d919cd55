// SPDX-License-Identifier: MIT
// isles-icon: draws the program's icon from the game's own art (the built-in data), the
// hero standing on a sand tile, as a square RGBA PNG of the size asked for. The 16x16
// picture is enlarged by the largest whole multiple that fits, pixel for pixel, and
// centred on transparency, so it stays sharp at every size (24x24 gets it 1:1 with a
// 4-pixel margin).

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/png/png_file.h"
#include "data/data_blocks.h"
#include "pc/vga.h"

namespace isles {
namespace {

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr uint32_t MinSize = TileSize;
constexpr uint32_t MaxSize = 1024;
constexpr uint8_t Transparent = 255;  // the transparent value of sprites
constexpr size_t GroundTile = 4;      // sand: the hero stands out on it
constexpr size_t HeroFrame = 1;       // standing, facing the viewer
constexpr size_t CellPixels = size_t{TileSize} * TileSize;

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

// The hero over the tile, in the palette's colours.
std::vector<Rgba> composePicture(const DataBlocks& data) {
  const auto palette = data.paletteSource();
  const auto colour = [&](uint8_t index) {
    return Rgba{expandComponent(palette[3 * index]), expandComponent(palette[3 * index + 1]),
                expandComponent(palette[3 * index + 2]), 255};
  };
  const uint8_t* const tile = data.tileBank.data() + GroundTile * CellPixels;
  const uint8_t* const hero = data.playerIdleFrames.data() + HeroFrame * CellPixels;
  std::vector<Rgba> picture(CellPixels);
  for (size_t i = 0; i < CellPixels; ++i) picture[i] = colour(hero[i] != Transparent ? hero[i] : tile[i]);
  return picture;
}

std::vector<Rgba> enlarge(const std::vector<Rgba>& picture, uint32_t size) {
  const uint32_t factor = size / TileSize;
  const uint32_t margin = (size - factor * TileSize) / 2;
  std::vector<Rgba> out(size_t{size} * size);
  for (uint32_t y = 0; y < factor * TileSize; ++y) {
    for (uint32_t x = 0; x < factor * TileSize; ++x) {
      out[size_t{y + margin} * size + x + margin] = picture[(y / factor) * TileSize + x / factor];
    }
  }
  return out;
}

// Written under a temporary name and renamed, so that a failure leaves no half icon.
bool writeRgbaPng(const std::filesystem::path& file, const std::vector<Rgba>& pixels, uint32_t size) {
  const PngPicture picture{PngPicture::Format::Rgba, size, size, reinterpret_cast<const uint8_t*>(pixels.data())};
  std::string why;
  return replacePngFile(file, picture, why);
}

int run(int argc, char** argv) {
  const std::string_view usage = "usage: isles-icon SIZE OUT.png   (SIZE 16 to 1024 pixels)\n";
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << usage;
    return 0;
  }
  uint32_t size = 0;
  const std::string_view text = argc == 3 ? argv[1] : "";
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (argc != 3 || ec != std::errc{} || end != text.data() + text.size() || size < MinSize || size > MaxSize) {
    std::cerr << "isles-icon: " << usage;
    return ExitUsage;
  }
  if (!writeRgbaPng(argv[2], enlarge(composePicture(builtInData()), size), size)) {
    std::cerr << "isles-icon: cannot write " << argv[2] << '\n';
    return ExitFailed;
  }
  return 0;
}

}  // namespace
}  // namespace isles

int main(int argc, char** argv) { return isles::run(argc, argv); }
