// The scrolling, wrapping map view.
#include <array>
#include <cstring>
#include <utility>

#include "game/render/render.h"

namespace isles {

namespace {
constexpr unsigned MiddleBands = 11;
constexpr unsigned MiddleSegments = 19;

// The rows of one segment, `Span` pixels each: with the width fixed at compile time a row
// is a move or two instead of a call to memcpy. One routine per width, 0 to 16.
template <unsigned Span>
void copySegment(uint8_t* out, const uint8_t* in, unsigned rows) {
  for (unsigned r = 0; r < rows; ++r) std::memcpy(out + r * ScreenWidth, in + r * TileSize, Span);
}
using SegmentCopy = void (*)(uint8_t*, const uint8_t*, unsigned);
constexpr auto SegmentCopies = []<unsigned... Span>(std::integer_sequence<unsigned, Span...>) {
  return std::array<SegmentCopy, sizeof...(Span)>{&copySegment<Span>...};
}(std::make_integer_sequence<unsigned, TileSize + 1>{});
}  // namespace

// The view is laid out in tile-sized segments, band by band, keeping a running cell
// number instead of dividing per tile; each band crosses the map's right edge at most
// once and the frame its bottom edge at most once, since maps are at least 20 x 12.
void drawMap(Game& g) {
  const GameState& s = g.s;
  const uint32_t width = s.mapWidth;
  const uint32_t height = s.mapHeight;
  const uint8_t* cells = g.at(s.currentMap) + 4;
  const uint8_t* tiles = g.tileBank.data();
  uint8_t* screen = g.backBuffer.data();
  const unsigned fineX = s.fineX & 15u;
  const unsigned fineY = s.fineY & 15u;

  uint32_t rowCell = static_cast<uint32_t>(s.viewY) * width + s.viewX;
  uint32_t rowCountdown = height - s.viewY;
  unsigned screenRow = 0;
  const unsigned bands = MiddleBands + 1 + (fineY != 0 ? 1 : 0);

  for (unsigned band = 0; band < bands; ++band) {
    if (band > 0) {
      rowCell += width;
      if (--rowCountdown == 0) rowCell -= width * height;
    }
    const unsigned firstTileRow = band == 0 ? fineY : 0;
    const unsigned endTileRow = (band == bands - 1 && fineY != 0) ? fineY : TileSize;

    uint32_t cell = rowCell;
    uint32_t columnCountdown = width - s.viewX;
    const unsigned segments = MiddleSegments + 1 + (fineX != 0 ? 1 : 0);
    unsigned screenColumn = 0;
    for (unsigned segment = 0; segment < segments; ++segment) {
      if (segment > 0) {
        ++cell;
        if (--columnCountdown == 0) cell -= width;
      }
      const unsigned firstTileColumn = segment == 0 ? fineX : 0;
      const unsigned endTileColumn = (segment == segments - 1 && fineX != 0) ? fineX : TileSize;
      const unsigned span = endTileColumn - firstTileColumn;
      const uint8_t* tile = tiles + static_cast<size_t>(cells[cell]) * TileSize * TileSize;
      uint8_t* const out = screen + screenRow * ScreenWidth + screenColumn;
      const uint8_t* const in = tile + firstTileRow * TileSize + firstTileColumn;
      const unsigned rows = endTileRow - firstTileRow;
      if (span == TileSize && rows == TileSize) {
        copySegment<TileSize>(out, in, TileSize);  // most segments: a whole tile
      } else {
        SegmentCopies[span](out, in, rows);
      }
      screenColumn += span;
    }
    screenRow += endTileRow - firstTileRow;
  }
}

}  // namespace isles
