// SPDX-License-Identifier: MIT
// Cutting the dungeons, drawn at full size, into the 20x12 building blocks they are stored
// as. Equal blocks are shared; when the drawings hold more different blocks than the 20
// that AreaBlocks has room for, a set of 20 is chosen greedily and every other block is
// stored as its nearest chosen block plus one override per differing tile.
#include <algorithm>
#include <map>
#include <stdexcept>

#include "data/pack/packer.h"
#include "data/pack/refusals.h"

namespace isles::pack {

namespace {

using Block = std::array<uint8_t, BlockTiles>;

Block blockAt(const DungeonDrawing& d, size_t bx, size_t by) {
  Block b{};
  for (size_t r = 0; r < BlockHeight; ++r) {
    const auto row = d.tiles.begin() + static_cast<ptrdiff_t>((by * BlockHeight + r) * d.width + bx * BlockWidth);
    std::copy_n(row, BlockWidth, b.begin() + static_cast<ptrdiff_t>(r * BlockWidth));
  }
  return b;
}

size_t difference(const Block& a, const Block& b) {
  size_t n = 0;
  for (size_t i = 0; i < BlockTiles; ++i) n += a[i] != b[i];
  return n;
}

// Up to 20 of the distinct blocks, as indices in ascending order, chosen one at a time so
// that each pick saves the most overrides over all block positions.
std::vector<size_t> chooseBlocks(const std::vector<Block>& distinct, const std::vector<size_t>& uses) {
  const size_t n = distinct.size();
  std::vector<size_t> chosen;
  if (n <= AreaBlockCapacity) {
    for (size_t i = 0; i < n; ++i) chosen.push_back(i);
    return chosen;
  }
  std::vector<uint8_t> distance(n * n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      const auto d = static_cast<uint8_t>(difference(distinct[i], distinct[j]));
      distance[i * n + j] = d;
      distance[j * n + i] = d;
    }
  }
  std::vector<size_t> best(n, BlockTiles);  // overrides each block needs so far
  std::vector<bool> taken(n, false);
  while (chosen.size() < AreaBlockCapacity) {
    size_t pick = 0;
    size_t pickSaving = 0;
    bool any = false;
    for (size_t c = 0; c < n; ++c) {
      if (taken[c]) continue;
      size_t saving = 0;
      for (size_t i = 0; i < n; ++i) {
        const size_t d = distance[i * n + c];
        if (d < best[i]) saving += (best[i] - d) * uses[i];
      }
      if (!any || saving > pickSaving) {
        pick = c;
        pickSaving = saving;
        any = true;
      }
    }
    taken[pick] = true;
    chosen.push_back(pick);
    for (size_t i = 0; i < n; ++i) best[i] = std::min<size_t>(best[i], distance[i * n + pick]);
  }
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

// The drawings' blocks, each distinct one once with the number of places it is used, and
// for every drawing the distinct block at each of its block positions.
struct DistinctBlocks {
  std::vector<Block> blocks;
  std::vector<size_t> uses;
  std::vector<std::vector<size_t>> positions;  // per drawing: distinct index per block position
};

DistinctBlocks distinctBlocks(std::span<const DungeonDrawing> drawings) {
  DistinctBlocks out;
  std::map<Block, size_t> indexOf;
  out.positions.resize(drawings.size());
  for (size_t k = 0; k < drawings.size(); ++k) {
    const DungeonDrawing& d = drawings[k];
    if (d.width % BlockWidth != 0 || d.height % BlockHeight != 0 || d.width == 0 || d.height == 0) {
      throw PackError(shownName(d.file) + ": map size " + std::to_string(d.width) + "x" + std::to_string(d.height) +
                      " is not made of whole 20x12 blocks (width a multiple of 20, height a multiple of 12)");
    }
    if (d.tiles.size() != size_t{d.width} * d.height) {
      throw PackError(shownName(d.file) + ": tile count does not match its size");
    }
    for (size_t by = 0; by < d.height / BlockHeight; ++by) {
      for (size_t bx = 0; bx < d.width / BlockWidth; ++bx) {
        const Block b = blockAt(d, bx, by);
        const auto [it, added] = indexOf.try_emplace(b, out.blocks.size());
        if (added) {
          out.blocks.push_back(b);
          out.uses.push_back(0);
        }
        ++out.uses[it->second];
        out.positions[k].push_back(it->second);
      }
    }
  }
  return out;
}

// One drawing as block numbers into `stored`, each the nearest stored block, and an
// override for every tile that differs from it, in reading order.
CutDungeon cutDrawing(const DungeonDrawing& d, const DistinctBlocks& distinct, size_t k,
                      const std::vector<Block>& stored) {
  CutDungeon cut;
  cut.widthInBlocks = static_cast<uint16_t>(d.width / BlockWidth);
  cut.heightInBlocks = static_cast<uint16_t>(d.height / BlockHeight);
  const std::vector<size_t>& positions = distinct.positions[k];
  for (size_t p = 0; p < positions.size(); ++p) {
    const Block& drawn = distinct.blocks[positions[p]];
    size_t number = 0;
    size_t fewest = BlockTiles + 1;
    for (size_t i = 0; i < stored.size(); ++i) {
      const size_t diff = difference(drawn, stored[i]);
      if (diff < fewest) {
        fewest = diff;
        number = i;
      }
    }
    cut.blockNumbers.push_back(static_cast<uint8_t>(number));
    const size_t bx = p % cut.widthInBlocks;
    const size_t by = p / cut.widthInBlocks;
    for (size_t t = 0; t < BlockTiles; ++t) {
      if (drawn[t] == stored[number][t]) continue;
      cut.overrides.push_back({static_cast<uint16_t>(bx * BlockWidth + t % BlockWidth),
                               static_cast<uint16_t>(by * BlockHeight + t / BlockWidth), drawn[t]});
    }
  }
  std::sort(cut.overrides.begin(), cut.overrides.end(),
            [](const Override& a, const Override& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  if (cut.overrides.size() > OverrideCapacity) {
    throw PackError(shownName(d.file) + ": needs " + std::to_string(cut.overrides.size()) +
                    " single-tile overrides, at most " + std::to_string(OverrideCapacity) +
                    " fit; make more of its 20x12 blocks alike (the dungeons have " +
                    std::to_string(distinct.blocks.size()) + " different blocks, AreaBlocks holds " +
                    std::to_string(AreaBlockCapacity) + ")");
  }
  return cut;
}

}  // namespace

CutResult cutDungeons(std::span<const DungeonDrawing> drawings) {
  const DistinctBlocks distinct = distinctBlocks(drawings);
  CutResult out;
  for (const size_t c : chooseBlocks(distinct.blocks, distinct.uses)) out.blocks.push_back(distinct.blocks[c]);
  for (size_t k = 0; k < drawings.size(); ++k) {
    CutDungeon cut = cutDrawing(drawings[k], distinct, k, out.blocks);
    // The stored form must give back the drawing exactly.
    if (rebuildDungeon(cut, out.blocks) != std::vector<uint8_t>(drawings[k].tiles.begin(), drawings[k].tiles.end())) {
      throw std::logic_error(drawings[k].file + ": the cut blocks do not rebuild the drawing");
    }
    out.dungeons.push_back(std::move(cut));
  }
  return out;
}

std::vector<uint8_t> rebuildDungeon(const CutDungeon& dungeon,
                                    std::span<const std::array<uint8_t, BlockTiles>> blocks) {
  const size_t width = size_t{dungeon.widthInBlocks} * BlockWidth;
  const size_t height = size_t{dungeon.heightInBlocks} * BlockHeight;
  std::vector<uint8_t> tiles(width * height);
  for (size_t by = 0; by < dungeon.heightInBlocks; ++by) {
    for (size_t bx = 0; bx < dungeon.widthInBlocks; ++bx) {
      const size_t number = dungeon.blockNumbers.at(by * dungeon.widthInBlocks + bx);
      if (number >= blocks.size()) throw std::out_of_range("block number beyond the blocks");
      const auto& block = blocks[number];
      for (size_t r = 0; r < BlockHeight; ++r) {
        for (size_t c = 0; c < BlockWidth; ++c) {
          tiles[(by * BlockHeight + r) * width + bx * BlockWidth + c] = block[r * BlockWidth + c];
        }
      }
    }
  }
  for (const Override& o : dungeon.overrides) tiles.at(size_t{o.y} * width + o.x) = o.tile;
  return tiles;
}

}  // namespace isles::pack
