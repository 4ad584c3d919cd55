// SPDX-License-Identifier: MIT
// Block-built areas: a grid of 20x12 building blocks, the usual object lists and a list of
// single-tile overrides, expanded into an ordinary map record in the areaBuffer.
#include <cstring>
#include <optional>

#include "game/world/world.h"

namespace isles {

namespace {
constexpr size_t BlockWidth = 20, BlockHeight = 12;
constexpr size_t BlockTiles = BlockWidth * BlockHeight;
constexpr size_t BuildingBlockCount = 20;
constexpr size_t HeaderSize = 4;
constexpr size_t ListRecordSizes[] = {ExitRecordSize, BlockRecordSize, LockRecordSize, CharacterRecordSize};

// Where the parts of a BlockAreaRecord lie, as offsets into its bank.
struct Layout {
  size_t widthInBlocks, heightInBlocks;
  size_t blockNumbers;  // first block number
  size_t lists;         // first count byte
  size_t listsSize;     // the four lists with their count bytes
  size_t overrideCount;
  size_t overrides;  // first OverrideRecord
  size_t builtWidth, builtHeight;
};

// Reads the layout of the record, or nothing when a part of it lies outside its bank, the
// built record would not fit the areaBuffer, or a block number or override names
// something that is not there. The packer refuses such data; this keeps a bad record from
// reading or writing outside a block.
std::optional<Layout> readLayout(const Game& g, BankRef record) {
  if (record.bank != Bank::MapBank) return std::nullopt;
  const uint8_t* bank = g.mapBank.data();
  const size_t end = g.mapBank.size();
  size_t at = record.offset;
  if (at + HeaderSize > end) return std::nullopt;

  Layout l{};
  l.widthInBlocks = readWord(bank + at);
  l.heightInBlocks = readWord(bank + at + 2);
  l.builtWidth = BlockWidth * l.widthInBlocks;
  l.builtHeight = BlockHeight * l.heightInBlocks;
  if (l.widthInBlocks == 0 || l.heightInBlocks == 0) return std::nullopt;
  // The built map's width and height are words, and its tiles are indexed by one.
  if (l.builtWidth * l.builtHeight >= MapBankCapacity) return std::nullopt;

  l.blockNumbers = at + HeaderSize;
  const size_t blockCount = l.widthInBlocks * l.heightInBlocks;
  if (l.blockNumbers + blockCount > end) return std::nullopt;
  for (size_t i = 0; i < blockCount; ++i) {
    if (bank[l.blockNumbers + i] >= BuildingBlockCount) return std::nullopt;
  }

  l.lists = l.blockNumbers + blockCount;
  at = l.lists;
  for (const size_t recordSize : ListRecordSizes) {
    if (at + 1 > end) return std::nullopt;
    at += 1 + recordSize * bank[at];
  }
  l.listsSize = at - l.lists;
  if (HeaderSize + l.builtWidth * l.builtHeight + l.listsSize > g.areaBuffer.size()) return std::nullopt;

  // The spare byte, then the override count.
  if (at + 2 > end) return std::nullopt;
  l.overrideCount = bank[at + 1];
  l.overrides = at + 2;
  if (l.overrides + OverrideRecordSize * l.overrideCount > end) return std::nullopt;
  for (size_t i = 0; i < l.overrideCount; ++i) {
    const uint8_t* o = bank + l.overrides + OverrideRecordSize * i;
    if (readWord(o) >= l.builtWidth || readWord(o + 2) >= l.builtHeight) return std::nullopt;
  }
  return l;
}
}  // namespace

bool blockAreaFits(const Game& g, BankRef record) { return readLayout(g, record).has_value(); }

BankRef buildBlockArea(Game& g, BankRef record) {
  const BankRef built{Bank::AreaBuffer, 0};
  const std::optional<Layout> layout = readLayout(g, record);
  if (!layout) return built;  // refused: the areaBuffer is left as it was
  const Layout& l = *layout;
  const uint8_t* source = g.mapBank.data();
  uint8_t* out = g.areaBuffer.data();

  writeWord(out, static_cast<uint16_t>(l.builtWidth));
  writeWord(out + 2, static_cast<uint16_t>(l.builtHeight));
  uint8_t* tiles = out + HeaderSize;
  for (size_t by = 0; by < l.heightInBlocks; ++by) {
    for (size_t bx = 0; bx < l.widthInBlocks; ++bx) {
      const uint8_t b = source[l.blockNumbers + by * l.widthInBlocks + bx];
      const uint8_t* block = g.data.areaBlocks.data() + BlockTiles * b;
      for (size_t r = 0; r < BlockHeight; ++r) {
        std::memcpy(tiles + (BlockHeight * by + r) * l.builtWidth + BlockWidth * bx, block + BlockWidth * r,
                    BlockWidth);
      }
    }
  }
  std::memcpy(tiles + l.builtWidth * l.builtHeight, source + l.lists, l.listsSize);

  // In order, so that a later override of the same tile wins.
  for (size_t i = 0; i < l.overrideCount; ++i) {
    const uint8_t* o = source + l.overrides + OverrideRecordSize * i;
    tiles[static_cast<size_t>(readWord(o + 2)) * l.builtWidth + readWord(o)] = o[4];
  }
  return built;
}

}  // namespace isles
