// SPDX-License-Identifier: MIT
// The map's wide stores on x86-64: AVX2, where the processor has it. The program is built
// for every x86-64, so the wide copy is compiled for AVX2 on its own and chosen at run time.
#include <immintrin.h>

#include <array>
#include <cstddef>

#include "game/render/map_stores.h"

namespace isles {

namespace {

[[gnu::target("avx2")]] __m256i tilePair(const uint8_t* left, const uint8_t* right) {
  const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left));
  const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(l), r, 1);
}

// With the count of rows fixed, a whole band's loop is unrolled.
template <unsigned Rows>
[[gnu::target("avx2")]] void pairRows(uint8_t* out, const uint8_t* left, const uint8_t* right, unsigned rows) {
  const unsigned n = Rows != 0 ? Rows : rows;
  for (unsigned r = 0; r < n; ++r) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r * ScreenWidth),
                        tilePair(left + r * TileSize, right + r * TileSize));
  }
}

[[gnu::target("avx2")]] void singleRows(uint8_t* out, const uint8_t* tile, unsigned rows) {
  for (unsigned r = 0; r < rows; ++r) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * ScreenWidth),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(tile + r * TileSize)));
  }
}

}  // namespace

[[gnu::target("avx2")]] void copyWholeTilesWide(uint8_t* out, const WholeTiles& band) {
  const auto tile = [&](unsigned i) {
    return band.tileRows + size_t{band.cells[band.columns[i]]} * TileSize * TileSize;
  };
  unsigned i = 0;
  if (band.rows == TileSize) {
    for (; i + 1 < band.count; i += 2, out += 2 * TileSize) pairRows<TileSize>(out, tile(i), tile(i + 1), TileSize);
  } else {
    for (; i + 1 < band.count; i += 2, out += 2 * TileSize) pairRows<0>(out, tile(i), tile(i + 1), band.rows);
  }
  if (i < band.count) singleRows(out, tile(i), band.rows);
}

MapStores widestMapStores() {
  // Asks for the operating system's support of the AVX registers as well.
  static const MapStores widest = __builtin_cpu_supports("avx2") ? MapStores::Wide : MapStores::Narrow;
  return widest;
}

std::span<const MapStores> availableMapStores() {
  static constexpr std::array<MapStores, 2> both{MapStores::Wide, MapStores::Narrow};
  return widestMapStores() == MapStores::Wide ? std::span<const MapStores>(both) : std::span(both).subspan(1);
}

}  // namespace isles
