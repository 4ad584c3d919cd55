// SPDX-License-Identifier: MIT
// The picture as the page's canvas takes it: 320x200 RGBA.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "host/common/screenshot.h"
#include "pc/pc.h"

namespace isles {

inline constexpr size_t RgbaSize = size_t{ScreenWidth} * ScreenHeight * 4;
using Rgba = std::array<uint8_t, RgbaSize>;

// Palette indices through an 8-bit palette, opaque.
void toRgba(std::span<const uint8_t, size_t{ScreenWidth} * ScreenHeight> pixels,
            const std::array<uint8_t, 768>& palette, Rgba& out);
// A screenshot as it would be written to a file.
void toRgba(const Screenshot& shot, Rgba& out);

}  // namespace isles
