// SPDX-License-Identifier: MIT
// The host's own font for what it draws over the picture: printable ASCII (32 to 126) in
// glyphs of 5 x 9 pixels (capitals 7 high, 2 rows below the line for g, j, p, q, y),
// drawn for this program, enlarged by whole pixels so that it stays crisp at any size.
#pragma once

#include <array>
#include <cstdint>

namespace isles {

inline constexpr int GlyphWidth = 5, GlyphHeight = 9;
// A character's cell at scale 1: the glyph and the space after it and below it.
inline constexpr int GlyphAdvance = 6, LineHeight = 11;

// One glyph, a row each, bit 4 the leftmost pixel.
using Glyph = std::array<uint8_t, GlyphHeight>;

// The glyph of `c`; a character outside 32 to 126 shows as '?'.
const Glyph& glyphOf(char c);

}  // namespace isles
