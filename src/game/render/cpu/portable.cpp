// SPDX-License-Identifier: MIT
// The map's stores where no wider one is known to this build (WebAssembly among others):
// 16 bytes, which every processor has.
#include <array>
#include <cstddef>
#include <cstring>

#include "game/render/map_stores.h"

namespace isles {

void copyWholeTilesWide(uint8_t* out, const WholeTiles& band) {
  // Never chosen here, as widestMapStores() says Narrow; 16 bytes all the same.
  for (unsigned i = 0; i < band.count; ++i, out += TileSize) {
    const uint8_t* tile = band.tileRows + size_t{band.cells[band.columns[i]]} * TileSize * TileSize;
    for (unsigned r = 0; r < band.rows; ++r) std::memcpy(out + r * ScreenWidth, tile + r * TileSize, TileSize);
  }
}

MapStores widestMapStores() { return MapStores::Narrow; }

std::span<const MapStores> availableMapStores() {
  static constexpr std::array<MapStores, 1> narrow{MapStores::Narrow};
  return narrow;
}

}  // namespace isles
