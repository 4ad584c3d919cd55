// SPDX-License-Identifier: MIT
// What every layer knows of the VGA in mode 13h: the picture's size and how the display
// turns a 6-bit DAC component into 8 bits.
#pragma once

#include <cstdint>

namespace isles {

// The BIOS's number of mode 13h, the one graphics mode: 320x200 pixels, one byte (a DAC
// index) each.
inline constexpr uint8_t GraphicsMode = 0x13;
inline constexpr uint16_t ScreenWidth = 320, ScreenHeight = 200;

// A 6-bit DAC component as the display shows it in 8 bits: 0 stays 0, 63 becomes 255.
constexpr uint8_t expandComponent(uint8_t c) { return static_cast<uint8_t>((c << 2) | (c >> 4)); }

}  // namespace isles
