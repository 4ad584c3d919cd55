// The scrolling, wrapping map view.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "game/render/render.h"

namespace isles {

namespace {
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

// A column of segments: where its pixels come from in a row of tiles, and where they go.
struct ColumnSegment {
  uint32_t mapColumn;
  uint16_t firstTileColumn, span, screenColumn;
};
// 320 pixels starting anywhere in a tile cross at most 21 tiles.
constexpr unsigned MaxColumnSegments = ScreenWidth / TileSize + 1;
}  // namespace

void drawMap(Game& g) { drawMapWithin(g, MapView); }

// Pixel (x, y) of the view shows pixel ((fineX + x) % 16, (fineY + y) % 16) of the tile
// in map cell (viewX + (fineX + x) / 16, viewY + (fineY + y) / 16), both wrapping at the
// map's edges. The rectangle is laid out in tile-sized segments: its columns once, as
// they are the same for every band of tile rows, then band by band, each segment's rows
// copied together.
void drawMapWithin(Game& g, ScreenRect rect) {
  const GameState& s = g.s;
  const uint32_t width = s.mapWidth;
  const uint32_t height = s.mapHeight;
  const uint8_t* cells = g.at(s.currentMap) + 4;
  const uint8_t* tiles = g.tileBank.data();
  const unsigned fineX = s.fineX & 15u;
  const unsigned fineY = s.fineY & 15u;

  std::array<ColumnSegment, MaxColumnSegments> columns{};
  unsigned segments = 0;
  {
    uint32_t mapColumn = (s.viewX + (fineX + rect.left) / TileSize) % width;
    unsigned tileColumn = (fineX + rect.left) % TileSize;
    for (unsigned x = rect.left; x < rect.left + rect.width;) {
      const unsigned span = std::min<unsigned>(TileSize - tileColumn, rect.left + rect.width - x);
      columns[segments++] = {mapColumn, static_cast<uint16_t>(tileColumn), static_cast<uint16_t>(span),
                             static_cast<uint16_t>(x)};
      x += span;
      tileColumn = 0;
      if (++mapColumn == width) mapColumn = 0;
    }
  }

  uint32_t mapRow = (s.viewY + (fineY + rect.top) / TileSize) % height;
  unsigned tileRow = (fineY + rect.top) % TileSize;
  for (unsigned y = rect.top; y < rect.top + rect.height;) {
    const unsigned rows = std::min<unsigned>(TileSize - tileRow, rect.top + rect.height - y);
    const uint8_t* const rowCells = cells + mapRow * width;
    uint8_t* const line = g.backBuffer.data() + y * ScreenWidth;
    for (unsigned i = 0; i < segments; ++i) {
      const ColumnSegment& c = columns[i];
      const uint8_t* const in =
          tiles + static_cast<size_t>(rowCells[c.mapColumn]) * TileSize * TileSize + tileRow * TileSize + c.firstTileColumn;
      uint8_t* const out = line + c.screenColumn;
      if (c.span == TileSize && rows == TileSize) {
        copySegment<TileSize>(out, in, TileSize);  // most segments: a whole tile
      } else {
        SegmentCopies[c.span](out, in, rows);
      }
    }
    y += rows;
    tileRow = 0;
    if (++mapRow == height) mapRow = 0;
  }
}

}  // namespace isles
