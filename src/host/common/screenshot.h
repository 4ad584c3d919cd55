// SPDX-License-Identifier: MIT
// What the display shows, as a picture of palette indices with its palette.
#pragma once

#include <array>
#include <cstdint>

#include "pc/pc.h"

namespace isles {

struct Screenshot {
  std::array<uint8_t, 64000> pixels{};  // palette indices, row by row
  std::array<uint8_t, 768> palette{};   // 8-bit red, green, blue per index
};

// The picture from the start address on, through the DAC as it is now.
Screenshot captureScreen(const Pc& pc);

}  // namespace isles
