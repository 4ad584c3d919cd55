// SPDX-License-Identifier: MIT
#include "host/web/picture.h"

namespace isles {

// Builds the 256 opaque colours once, then writes four bytes per pixel, filling `out` exactly (320
// x 200 x 4 = 256000). Components are copied unscaled, so the palette must already be 8-bit.
void toRgba(std::span<const uint8_t, size_t{ScreenWidth} * ScreenHeight> pixels,
            const std::array<uint8_t, 768>& palette, Rgba& out) {
  std::array<std::array<uint8_t, 4>, 256> colours{};
  for (size_t i = 0; i < colours.size(); ++i) {
    // Entry 2, for example, takes palette bytes 6 to 8.
    colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 255};
  }
  uint8_t* to = out.data();
  for (const uint8_t index : pixels) {
    const std::array<uint8_t, 4>& c = colours[index];
    to[0] = c[0];
    to[1] = c[1];
    to[2] = c[2];
    to[3] = c[3];
    to += 4;
  }
}

void toRgba(const Screenshot& shot, Rgba& out) { toRgba(shot.pixels, shot.palette, out); }

}  // namespace isles
