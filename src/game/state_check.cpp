// SPDX-License-Identifier: MIT
#include "game/state_check.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace isles {

namespace {

// Decides whether a game state, with its map bank and area buffer, is one the game could have
// reached, and returns the first reason against it or nothing. The order of the checks carries the
// reasoning. Counts come first, because later loops index the fixed lists by them. Next, planBank
// derives from the world's data which bytes may change, and unsoundBank compares the live bank
// with that plan. Only then are headers and exits read from the live bank, and the lists and
// positions measured against the current map.
constexpr size_t TileCount = TileBankSize / (size_t{TileSize} * TileSize);
constexpr size_t HeaderSize = 4;
constexpr size_t LockRequiredField = 5, LockRewardField = 6;
// Where each sequence's cursor wraps (battle.cpp).
constexpr uint16_t CountsEnd = 40, KindsEnd = 20, PlacesEnd = 20, ParamAsEnd = 60, ParamBsEnd = 40, ParamCsEnd = 20;

struct MapHeader {
  size_t offset = 0;
  uint16_t width = 0, height = 0;
};

MapHeader headerAt(std::span<const uint8_t> bank, size_t offset) {
  return {offset, readWord(bank.data() + offset), readWord(bank.data() + offset + 2)};
}

// What the game writes into the map bank while it runs, marked in a plan of the data's:
// the maps' tiles, the blocks' places and the locks' items. Every other byte stays the
// world's.
enum class Byte : uint8_t { Fixed, Tile, BlockPlace, LockItem };

// One mark for each byte of the bank, Fixed until planBank says otherwise, with the maps and
// blocks found on the way.
struct BankPlan {
  std::vector<Byte> bytes = std::vector<Byte>(MapBankCapacity, Byte::Fixed);
  std::vector<MapHeader> maps;
  struct Block {
    size_t at;  // its x, then its y
    MapHeader map;
  };
  std::vector<Block> blocks;
};

// Walks each map record in the order it is stored: header, tiles, then exits, blocks and locks,
// each list led by a one-byte count. A 40 by 30 map at offset 100 has its tiles at 104 to 1303 and
// its exit count at 1304.
BankPlan planBank(const DataBlocks& data) {
  BankPlan plan;
  std::vector<size_t> offsets{data.worldMapOffset, data.worldArenaOffset, data.dungeonArenaOffset};
  for (uint16_t a = 1; a < FirstBlockArea; ++a) {
    if (data.areaTable[a] != a) offsets.push_back(data.areaTable[a]);  // the others name no record
  }
  std::sort(offsets.begin(), offsets.end());
  // Several areas may name the same record; unique drops only neighbours, hence the sort before
  // it.
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  const std::span<const uint8_t> bank(data.mapBank);
  for (const size_t o : offsets) {
    // The packer checked these records: each lies whole inside the bank.
    const MapHeader map = headerAt(bank, o);
    plan.maps.push_back(map);
    const size_t tiles = size_t{map.width} * map.height;
    std::fill_n(plan.bytes.begin() + static_cast<std::ptrdiff_t>(o + HeaderSize), tiles, Byte::Tile);
    size_t at = o + HeaderSize + tiles;
    // Exits are stepped over and stay Fixed, which is what lets exitsOfTheMap rely on them later.
    at += 1 + ExitRecordSize * bank[at];
    const uint8_t blocks = bank[at++];
    for (size_t i = 0; i < blocks; ++i, at += BlockRecordSize) {
      // Only the two position words may change; the rest of a block's record stays Fixed.
      std::fill_n(plan.bytes.begin() + static_cast<std::ptrdiff_t>(at), 4, Byte::BlockPlace);
      plan.blocks.push_back({at, map});
    }
    const uint8_t locks = bank[at++];
    for (size_t i = 0; i < locks; ++i, at += LockRecordSize) {
      plan.bytes[at + LockRequiredField] = Byte::LockItem;
      plan.bytes[at + LockRewardField] = Byte::LockItem;
    }
  }
  return plan;
}

std::optional<std::string> unsoundBank(const BankPlan& plan, std::span<const uint8_t, MapBankCapacity> bank,
                                       const DataBlocks& data) {
  for (size_t i = 0; i < MapBankCapacity; ++i) {
    // The data may be shorter than the bank's capacity; the bytes after it must still be zero.
    const uint8_t original = i < data.mapBank.size() ? data.mapBank[i] : 0;
    // A byte equal to the world's passes whatever its mark, so the cases below judge changes only.
    if (bank[i] == original) continue;
    switch (plan.bytes[i]) {
      case Byte::Fixed: return "its map bank differs from the world's where the game never writes";
      case Byte::Tile:
        if (bank[i] >= TileCount) return "a map holds a tile the tile bank does not have";
        break;
      case Byte::LockItem:
        // The one change accepted in a lock's item bytes is to zero.
        if (bank[i] != 0) return "a lock holds an item the game never gives one";
        break;
      case Byte::BlockPlace: break;
    }
  }
  // A position is a two-byte number, so it is judged here as a whole rather than byte by byte
  // above. Blocks that never moved are tested too.
  for (const BankPlan::Block& b : plan.blocks) {
    if (readWord(bank.data() + b.at) >= b.map.width || readWord(bank.data() + b.at + 2) >= b.map.height) {
      return "a block of a map lies outside it";
    }
  }
  return std::nullopt;
}

bool ended(std::span<const uint8_t> text) { return std::find(text.begin(), text.end(), '$') != text.end(); }
// A text buffer the game has not composed yet is as it began: all zero.
bool endedOrUnused(std::span<const uint8_t> text) {
  return ended(text) || std::all_of(text.begin(), text.end(), [](uint8_t b) { return b == 0; });
}

template <class R>
bool inside(const R& r, const MapHeader& map) {
  return r.x < map.width && r.y < map.height;
}

// Relies on unsoundCounts having bounded the counts. Entries past a count are not looked at.
std::optional<std::string> unsoundLists(const GameState& s, const MapHeader& map) {
  for (size_t i = 0; i < s.blockCount; ++i) {
    const BlockRecord& b = s.blockList[i];
    if (!inside(b, map) || b.tile >= TileCount || b.underTile >= TileCount) return "a block is not on its map";
  }
  for (size_t i = 0; i < s.lockCount; ++i) {
    if (!inside(s.lockList[i], map) || s.lockList[i].openTile >= TileCount) return "a lock is not on its map";
  }
  for (size_t i = 0; i < s.characterCount; ++i) {
    if (!inside(s.characterList[i], map) || s.characterList[i].sprite >= TileCount) {
      return "a character is not on its map";
    }
  }
  return std::nullopt;
}

// The exits of the current map are the ones its record holds (nothing changes them).
bool exitsOfTheMap(const GameState& s, std::span<const uint8_t> bank, const MapHeader& map) {
  const size_t at = map.offset + HeaderSize + size_t{map.width} * map.height;
  // Tested before the count is read: a built map may fill the buffer to its last byte, and
  // bank[at] would then lie past the end even with no exits.
  if (at + 1 + ExitRecordSize * size_t{s.exitCount} > bank.size()) return false;
  // A record with more exits than the list has room for matches a full list.
  if (std::min<size_t>(bank[at], ListCapacity) != s.exitCount) return false;
  for (size_t i = 0; i < s.exitCount; ++i) {
    const uint8_t* p = bank.data() + at + 1 + ExitRecordSize * i;
    const ExitRecord& e = s.exitList[i];
    if (e.x != readWord(p) || e.y != readWord(p + 2) || e.arrivalX != readWord(p + 4) ||
        e.arrivalY != readWord(p + 6) || e.area != readWord(p + 8)) {
      return false;
    }
  }
  return true;
}

// Needs no map, so it can run before anything else is known to hold.
std::optional<std::string> unsoundCounts(const GameState& s) {
  if (s.exitCount > ListCapacity || s.blockCount > ListCapacity || s.lockCount > ListCapacity ||
      s.characterCount > ListCapacity || s.monsterCount > MonsterCapacity) {
    return "a list holds more than it has room for";
  }
  // nameLength is the index of the closing "$" and so has to stay below the buffer's size.
  if (!ended(s.playerName) || s.nameLength >= s.playerName.size() || !endedOrUnused(s.foundText) ||
      !endedOrUnused(s.answerBuffer)) {
    return "a text has no end";
  }
  for (uint8_t k = 1; k <= ItemCount; ++k) {
    if (s.inventory[k - 1] != 0 && s.inventory[k - 1] != k) return "an inventory slot holds another item";
  }
  // The chosen row is bounded by ItemCount and not by listCount, so an empty list with page and
  // row 0 passes.
  if (s.listCount > ItemCount || s.listPage > s.listCount || s.listPage + s.selectedRow >= ItemCount) {
    return "the inventory list is past its end";
  }
  for (size_t i = 0; i < s.listCount; ++i) {
    if (s.inventoryList[i] < 1 || s.inventoryList[i] > ItemCount) return "the inventory list holds no item";
  }
  if (s.countCursor >= CountsEnd || s.kindCursor >= KindsEnd || s.placeCursor >= PlacesEnd ||
      s.paramACursor >= ParamAsEnd || s.paramBCursor >= ParamBsEnd || s.paramCCursor >= ParamCsEnd) {
    return "a battle sequence is read past its end";
  }
  if ((s.speed != 1 && s.speed != 2) || s.fineX >= TileSize || s.fineY >= TileSize) {
    return "the hero moves as the game never moves him";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unsoundGameState(const GameState& s, std::span<const uint8_t, MapBankCapacity> mapBank,
                                            std::span<const uint8_t, MapBankCapacity> areaBuffer,
                                            const DataBlocks& data) {
  if (auto why = unsoundCounts(s)) return why;
  const auto plan = std::make_unique<BankPlan>(planBank(data));
  // Once this passes, the map headers in the live bank equal those in the data, as the plan marks
  // them Fixed.
  if (auto why = unsoundBank(*plan, mapBank, data)) return why;

  // The current map: one of the world's records, or the dungeon built at the start of the
  // area buffer, whole inside it.
  MapHeader map;
  const bool built = s.currentMap.bank == Bank::AreaBuffer;
  const std::span<const uint8_t> bank = built ? areaBuffer : mapBank;
  if (built) {
    if (s.currentMap.offset != 0) return "the current map is not where a dungeon is built";
    map = headerAt(bank, 0);
    // Widening to size_t first keeps the product of two 16-bit sizes from overflowing an int.
    if (HeaderSize + size_t{map.width} * map.height > bank.size()) return "the current map runs past its bank";
    const auto tiles = bank.subspan(HeaderSize, size_t{map.width} * map.height);
    // No original exists to compare a built dungeon with, so every tile is tested, not only
    // changed ones.
    if (std::any_of(tiles.begin(), tiles.end(), [](uint8_t t) { return t >= TileCount; })) {
      return "a map holds a tile the tile bank does not have";
    }
  } else {
    // The offset must be exactly the start of a planned record; one that points inside a map is
    // refused.
    const auto it = std::find_if(plan->maps.begin(), plan->maps.end(),
                                 [&](const MapHeader& m) { return m.offset == s.currentMap.offset; });
    if (it == plan->maps.end()) return "the current map is none of the world's";
    map = *it;
  }
  // The state keeps its own copy of the map's size, which has to agree with the header.
  if (map.width != s.mapWidth || map.height != s.mapHeight) return "the current map is not of its own size";
  if (map.width < ViewColumns || map.height < ViewRows) return "the current map is smaller than the view";
  if (s.viewX >= map.width || s.viewY >= map.height) return "the view is outside the current map";
  if (!exitsOfTheMap(s, bank, map)) return "the exits are not the current map's";
  if (auto why = unsoundLists(s, map)) return why;

  // The ship and the place it was boarded are world map coordinates, so they are measured against
  // that map whichever one is current.
  const MapHeader world = headerAt(mapBank, data.worldMapOffset);
  if (s.shipX >= world.width || s.shipY >= world.height || s.boardedX >= world.width || s.boardedY >= world.height) {
    return "the ship is not on the world map";
  }
  return std::nullopt;
}

}  // namespace isles
