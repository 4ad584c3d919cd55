// SPDX-License-Identifier: MIT
// The scrolling, wrapping map view.
#include <algorithm>
#include <array>
#include <cstring>

#include "game/render/map_stores.h"
#include "game/render/render.h"

namespace isles {

namespace {
// The rows of one segment, `Span` pixels each: with the width fixed at compile time a row
// is a move or two instead of a call to memcpy.
template <unsigned Span>
void copySegment(uint8_t* out, const uint8_t* in, unsigned rows) {
  for (unsigned r = 0; r < rows; ++r) std::memcpy(out + r * ScreenWidth, in + r * TileSize, Span);
}

constexpr unsigned TileBytes = TileSize * TileSize;

// One row of `span` pixels (1 to 16) as two moves that may overlap: a branch on the size's
// class, which changes seldom as the view scrolls, rather than a call through the table,
// whose target changes with every fine offset.
void copyRow(uint8_t* out, const uint8_t* in, unsigned span) {
  const auto two = [&]<unsigned Size>() {
    std::memcpy(out, in, Size);
    std::memcpy(out + span - Size, in + span - Size, Size);
  };
  if (span >= 8) {
    two.template operator()<8>();
  } else if (span >= 4) {
    two.template operator()<4>();
  } else if (span >= 2) {
    two.template operator()<2>();
  } else {
    *out = *in;
  }
}

// A segment narrower than a tile with no whole tile beside it, in a rectangle that small.
// (Moves chosen by a branch rather than a call through a table of widths: an indirect call
// would make Asyncify, in the browser, treat the map's drawing as a place the game may
// sleep in, and instrument it.)
void copyRows(uint8_t* out, const uint8_t* in, unsigned span, unsigned rows) {
  for (unsigned r = 0; r < rows; ++r) copyRow(out + r * ScreenWidth, in + r * TileSize, span);
}

// A partial segment beside a whole tile is copied 16 bytes a row like a whole one, rather
// than in pieces of 8, 4, 2 and 1: the bytes that spill past its edge land on the whole
// tile, which is drawn over them afterwards. The spill is read from the tile's next row
// (leading in, spilling right) or the row before (leading out, spilling left), so the
// tile's last or first row, which may lie at an end of the bank, is copied exactly.
void leadIn(uint8_t* out, const uint8_t* in, unsigned span, unsigned tileRow, unsigned rows) {
  const unsigned wide = tileRow + rows == TileSize ? rows - 1 : rows;
  copySegment<TileSize>(out, in, wide);
  if (wide < rows) copyRow(out + wide * ScreenWidth, in + wide * TileSize, span);
}

void leadOut(uint8_t* out, const uint8_t* in, unsigned span, unsigned tileRow, unsigned rows) {
  const unsigned exact = tileRow == 0 ? 1 : 0;
  if (exact != 0) copyRow(out, in, span);
  const unsigned back = TileSize - span;
  copySegment<TileSize>(out + exact * ScreenWidth - back, in + exact * TileSize - back, rows - exact);
}

// 320 pixels starting anywhere in a tile cross at most 21 tiles.
constexpr unsigned MaxColumns = ScreenWidth / TileSize + 1;
}  // namespace

void drawMap(Game& g) { drawMapWithin(g, MapView); }

void drawMapWithin(Game& g, ScreenRect rect) { drawMapWithin(g, rect, widestMapStores()); }

// Pixel (x, y) of the view shows pixel ((fineX + x) % 16, (fineY + y) % 16) of the tile in
// map cell (viewX + (fineX + x) / 16, viewY + (fineY + y) / 16), both wrapping at the
// map's edges. Across, the rectangle is a partial tile (the head), a run of whole tiles
// and a partial tile (the tail), the same in every band of tile rows; it is drawn band by
// band, each tile's rows in the band copied together (with wide stores, two tiles' rows a
// store).
void drawMapWithin(Game& g, ScreenRect rect, MapStores stores) {
  if (rect.width == 0 || rect.height == 0) return;
  const GameState& s = g.s;
  const uint32_t width = s.mapWidth;
  const uint32_t height = s.mapHeight;
  const uint8_t* cells = g.at(s.currentMap) + 4;
  const uint8_t* tiles = g.tileBank.data();
  const unsigned fineX = s.fineX & 15u;
  const unsigned fineY = s.fineY & 15u;

  const unsigned headColumn = (fineX + rect.left) % TileSize;
  const unsigned headSpan = headColumn == 0 ? 0 : std::min<unsigned>(TileSize - headColumn, rect.width);
  const unsigned wholeTiles = (rect.width - headSpan) / TileSize;
  const unsigned tailSpan = (rect.width - headSpan) % TileSize;
  const unsigned wholeLeft = rect.left + headSpan;
  const unsigned tailLeft = wholeLeft + wholeTiles * TileSize;

  // The map columns, left to right: the head's (if any), the whole tiles', the tail's.
  std::array<uint32_t, MaxColumns> mapColumns{};
  const unsigned columnCount = (headSpan != 0 ? 1 : 0) + wholeTiles + (tailSpan != 0 ? 1 : 0);
  uint32_t mapColumn = (s.viewX + (fineX + rect.left) / TileSize) % width;
  for (unsigned i = 0; i < columnCount; ++i) {
    mapColumns[i] = mapColumn;
    if (++mapColumn == width) mapColumn = 0;
  }
  const uint32_t* const wholeColumns = mapColumns.data() + (headSpan != 0 ? 1 : 0);
  const uint32_t tailColumn = mapColumns[columnCount - 1];

  uint32_t mapRow = (s.viewY + (fineY + rect.top) / TileSize) % height;
  unsigned tileRow = (fineY + rect.top) % TileSize;
  for (unsigned y = rect.top; y < rect.top + rect.height;) {
    const unsigned rows = std::min<unsigned>(TileSize - tileRow, rect.top + rect.height - y);
    const uint8_t* const rowCells = cells + mapRow * width;
    const uint8_t* const rowTiles = tiles + tileRow * TileSize;
    uint8_t* const line = g.backBuffer.data() + y * ScreenWidth;
    const auto tileRows = [&](uint32_t column) { return rowTiles + static_cast<size_t>(rowCells[column]) * TileBytes; };

    // A tail that spills left goes before the whole tile it spills onto.
    if (tailSpan != 0 && wholeTiles != 0) leadOut(line + tailLeft, tileRows(tailColumn), tailSpan, tileRow, rows);
    if (headSpan != 0) {
      uint8_t* const out = line + rect.left;
      const uint8_t* const in = tileRows(mapColumns[0]) + headColumn;
      if (wholeTiles != 0) {
        leadIn(out, in, headSpan, tileRow, rows);
      } else {
        copyRows(out, in, headSpan, rows);
      }
    }
    uint8_t* out = line + wholeLeft;
    if (stores == MapStores::Wide) {
      copyWholeTilesWide(out, {rowCells, wholeColumns, rowTiles, wholeTiles, rows});
    } else if (rows == TileSize) {
      for (unsigned i = 0; i < wholeTiles; ++i, out += TileSize)
        copySegment<TileSize>(out, tileRows(wholeColumns[i]), TileSize);
    } else {
      for (unsigned i = 0; i < wholeTiles; ++i, out += TileSize)
        copySegment<TileSize>(out, tileRows(wholeColumns[i]), rows);
    }
    if (tailSpan != 0 && wholeTiles == 0) copyRows(line + tailLeft, tileRows(tailColumn), tailSpan, rows);

    y += rows;
    tileRow = 0;
    if (++mapRow == height) mapRow = 0;
  }
}

}  // namespace isles
