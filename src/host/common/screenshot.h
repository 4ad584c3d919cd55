// What the display shows, as a picture of palette indices with its palette, and its PNG.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "pc/pc.h"

namespace isles {

struct Screenshot {
  std::array<uint8_t, 64000> pixels{};   // palette indices, row by row
  std::array<uint8_t, 768> palette{};    // 8-bit red, green, blue per index
};

// The picture from the start address on, through the DAC as it is now.
Screenshot captureScreen(const Pc& pc);

struct ScreenshotError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An indexed 8-bit PNG of 320x200 with the 256 colours of the palette.
void writePng(const Screenshot& shot, const std::filesystem::path& file);

}  // namespace isles
