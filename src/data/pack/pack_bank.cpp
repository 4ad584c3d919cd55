// SPDX-License-Identifier: MIT
#include "data/pack/pack_bank.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/quote.h"

namespace isles::pack {

namespace {

// Builds the MapBank in memory and pools the texts. layOutBank() puts the palette first, appends
// one record after another and notes in DataBlocks the offset where each one landed, so the order
// of the appends decides the offsets. Plain maps are stored tile by tile, dungeons as block
// numbers with overrides, and both end their map data with the same object lists. placeTexts()
// works on its own and fills only the item names, the text pool and the references into it.
constexpr size_t AreaBufferSize = 65536;

void putWord(std::vector<uint8_t>& out, int64_t v) {
  // Low byte first, and only the low 16 bits are kept, so a value has to be in range before it
  // gets here: 65536 would be stored as 0.
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void putByte(std::vector<uint8_t>& out, int64_t v) { out.push_back(static_cast<uint8_t>(v)); }

// The four counted lists, as a MapRecord and a BlockAreaRecord store them.
std::vector<uint8_t> objectLists(const MapSource& m) {
  std::vector<uint8_t> out;
  // Each list is a one-byte count and then entries of fixed size: 10 bytes for an exit, 5 for a
  // block, 7 for a lock, 6 for a character. checkObjects() holds each list to 20, well within the
  // byte.
  putByte(out, static_cast<int64_t>(m.exits.size()));
  for (const MapObject& o : m.exits) {
    putWord(out, o.tileX);
    putWord(out, o.tileY);
    putWord(out, o.property("arrivalX"));
    putWord(out, o.property("arrivalY"));
    putWord(out, o.property("area"));
  }
  putByte(out, static_cast<int64_t>(m.blocks.size()));
  for (const MapObject& o : m.blocks) {
    putWord(out, o.tileX);
    putWord(out, o.tileY);
    putByte(out, o.property("tile"));
  }
  putByte(out, static_cast<int64_t>(m.locks.size()));
  for (const MapObject& o : m.locks) {
    putWord(out, o.tileX);
    putWord(out, o.tileY);
    putByte(out, o.property("openTile"));
    putByte(out, o.property("requiredItem"));
    putByte(out, o.property("rewardItem"));
  }
  putByte(out, static_cast<int64_t>(m.characters.size()));
  for (const MapObject& o : m.characters) {
    putWord(out, o.tileX);
    putWord(out, o.tileY);
    putByte(out, o.property("sprite"));
    putByte(out, o.property("text"));
  }
  return out;
}

std::vector<uint8_t> mapRecord(const MapSource& m) {
  std::vector<uint8_t> out;
  // Sizes are in tiles here. An arena of 42x24 with four empty lists takes 4 + 1008 + 4 = 1016
  // bytes.
  putWord(out, m.width);
  putWord(out, m.height);
  out.insert(out.end(), m.tiles.begin(), m.tiles.end());
  const std::vector<uint8_t> lists = objectLists(m);
  out.insert(out.end(), lists.begin(), lists.end());
  return out;
}

std::vector<uint8_t> blockAreaRecord(const MapSource& m, const CutDungeon& cut) {
  std::vector<uint8_t> out;
  // Sizes are in blocks here, not tiles, and one byte per block stands for its 240 tiles.
  putWord(out, cut.widthInBlocks);
  putWord(out, cut.heightInBlocks);
  out.insert(out.end(), cut.blockNumbers.begin(), cut.blockNumbers.end());
  const std::vector<uint8_t> lists = objectLists(m);
  out.insert(out.end(), lists.begin(), lists.end());
  // The built record is the drawn map and the lists; it must fit the area buffer.
  const size_t built = 4 + m.tiles.size() + lists.size();
  if (built > AreaBufferSize) {
    throw PackError(shownName(m.file) + ": the built map record takes " + std::to_string(built) +
                    " bytes, more than the 65536 of the area buffer");
  }
  putByte(out, 0);  // spare
  // The count is a single byte, so OverrideCapacity, which cutDrawing() enforces, must not go
  // above 255.
  putByte(out, static_cast<int64_t>(cut.overrides.size()));
  for (const Override& o : cut.overrides) {
    putWord(out, o.x);
    putWord(out, o.y);
    putByte(out, o.tile);
    putByte(out, 0);
  }
  return out;
}

// Where a record landed and how long it is; the sizes serve the message about a full bank.
struct Placed {
  std::string file;
  size_t offset;
  size_t size;
};

// A text in the pool, ended by "$".
TextRef pooled(std::vector<uint8_t>& pool, const std::vector<uint8_t>& text) {
  // Taken before the text goes in, so it points at the first byte. In an empty pool a two-letter
  // text gets offset 0 and the next text gets 3.
  const TextRef ref{static_cast<uint32_t>(pool.size())};
  pool.insert(pool.end(), text.begin(), text.end());
  pool.push_back('$');
  return ref;
}

}  // namespace

// Only for maps that are all there and whose objects passed their checks.
void layOutBank(DataBlocks& out, const Palette& palette, const Maps& maps, const CutResult& cut) {
  // The 13 leading zero bytes bring the palette to the offset where paletteSource() reads it.
  std::vector<uint8_t> bank(PaletteSourceOffset, 0);
  bank.insert(bank.end(), palette.begin(), palette.end());
  std::vector<Placed> placed;
  const auto append = [&](const std::string& file, const std::vector<uint8_t>& record) {
    placed.push_back({file, bank.size(), record.size()});
    bank.insert(bank.end(), record.begin(), record.end());
    return placed.back().offset;
  };

  for (uint16_t a = 0; a < AreaCount; ++a) out.areaTable[a] = a;  // 23-29 name no record
  // Area 0 is left out because it is the world map, placed last. An area without a map keeps its
  // own number as its entry.
  for (uint16_t a = 1; a < FirstDungeon; ++a) {
    if (const auto it = maps.areas.find(a); it != maps.areas.end()) {
      out.areaTable[a] = static_cast<uint16_t>(append(it->second.file, mapRecord(it->second)));
    }
  }

  // at() throws when a dungeon is missing, and the arenas below are dereferenced without a test,
  // so Maps::complete has to hold before the call.
  const MapSource& d30 = maps.areas.at(30);
  const MapSource& d31 = maps.areas.at(31);
  // Block b starts at b * 240, so block 3 starts at 720. Room for blocks the cut did not need
  // stays zero.
  out.areaBlocks.fill(0);
  for (size_t b = 0; b < cut.blocks.size(); ++b) {
    std::copy(cut.blocks[b].begin(), cut.blocks[b].end(),
              out.areaBlocks.begin() + static_cast<ptrdiff_t>(b * BlockTiles));
  }
  // The dungeons are matched by position: the drawings must have been cut with area 30 first and
  // area 31 second.
  out.areaTable[30] = static_cast<uint16_t>(append(d30.file, blockAreaRecord(d30, cut.dungeons[0])));
  out.areaTable[31] = static_cast<uint16_t>(append(d31.file, blockAreaRecord(d31, cut.dungeons[1])));

  out.worldArenaOffset = static_cast<uint16_t>(append(maps.worldArena->file, mapRecord(*maps.worldArena)));
  out.dungeonArenaOffset = static_cast<uint16_t>(append(maps.dungeonArena->file, mapRecord(*maps.dungeonArena)));
  out.worldMapOffset = static_cast<uint16_t>(append(maps.areas.at(0).file, mapRecord(maps.areas.at(0))));
  // One record serves both ways of reaching the world map.
  out.areaTable[0] = out.worldMapOffset;

  // The offsets above were narrowed to 16 bits before this test; it proves them right afterwards,
  // since each record starts inside a bank of at most 65536 bytes. When it throws, the other
  // fields of `out` are already changed.
  if (bank.size() > MapBankCapacity) {
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.size > b.size; });
    std::string largest;
    for (size_t i = 0; i < placed.size() && i < 3; ++i) {
      largest += (i ? ", " : "") + shownName(placed[i].file) + " " + std::to_string(placed[i].size);
    }
    throw PackError("maps: the MapBank needs " + std::to_string(bank.size()) + " bytes, " +
                    std::to_string(bank.size() - MapBankCapacity) +
                    " more than the 65536 it holds (largest records: " + largest + " bytes)");
  }
  out.mapBank = std::move(bank);

  for (const auto& [a, m] : maps.areas) {
    // A map's own dark property wins, even when it is false; without one, areas from FirstDungeon
    // on are dark and the rest are not.
    out.darkAreaFlags[a] = m.dark.value_or(a >= FirstDungeon) ? 1 : 0;
  }
}

void placeTexts(DataBlocks& out, const Texts& texts) {
  out.itemNames = texts.itemNames;
  // Starting from an empty pool lets a second call replace the texts and not add to them.
  out.textPool.clear();
  // The order of these loops fixes the text offsets, and through them the serialized bytes and
  // DataBlocks::hash(). Equal texts are stored once for each use.
  for (size_t n = 0; n < CharacterCount; ++n) {
    for (size_t f = 0; f < 3; ++f) out.characterTexts[n][f] = pooled(out.textPool, texts.characters[n][f]);
  }
  for (size_t i = 0; i < 4; ++i) out.conversationMenu[i] = pooled(out.textPool, texts.menu[i]);
  for (size_t i = 0; i < 4; ++i) out.namePrefixes[i] = pooled(out.textPool, texts.prefixes[i]);
}

}  // namespace isles::pack
