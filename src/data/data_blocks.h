// SPDX-License-Identifier: MIT
// The data blocks the game carries: tiles, sprites, font, palette, maps, texts and the
// sequences. Built by the packer from the sources in a data folder; embedded in the
// executable as a serialized blob.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace isles {

// Tiles and sprite frames are 16x16 pixels.
inline constexpr uint16_t TileSize = 16;
inline constexpr size_t TileBankSize = 61440;
inline constexpr size_t MapBankCapacity = 65536;
inline constexpr size_t AreaCount = 32;
inline constexpr uint16_t PaletteSourceOffset = 13;

inline constexpr size_t CharacterCount = 35;
inline constexpr size_t ItemCount = 21;
inline constexpr size_t ItemNameSize = 20;
inline constexpr size_t SequenceTablesSize = 1936;

// A handle to a "$"-terminated text in DataBlocks::textPool.
struct TextRef {
  uint32_t offset = 0;
  friend bool operator==(const TextRef&, const TextRef&) = default;
};

struct DataBlocks {
  std::array<uint8_t, TileBankSize> tileBank{};
  // PaletteSource at offset 13, then the records; size() is the packed size.
  std::vector<uint8_t> mapBank;
  uint16_t worldMapOffset = 0;
  uint16_t worldArenaOffset = 0;
  uint16_t dungeonArenaOffset = 0;
  std::array<uint16_t, AreaCount> areaTable{};
  std::array<uint8_t, AreaCount> darkAreaFlags{};
  std::array<uint8_t, 4800> areaBlocks{};

  std::array<uint8_t, 2048> playerWalkFrames{};
  std::array<uint8_t, 512> playerIdleFrames{};
  std::array<uint8_t, 1024> playerAttackFrames{};
  std::array<uint8_t, 2560> characterSprites{};
  std::array<uint8_t, 256> shipSprite{};
  std::array<uint8_t, 2048> monsterFrames{};
  std::array<uint8_t, 120> heartIcon{};
  std::array<uint8_t, 5256> darknessMask{};
  std::array<uint8_t, 2408> font{};

  std::array<uint8_t, ItemCount * ItemNameSize> itemNames{};
  std::array<std::array<TextRef, 3>, CharacterCount> characterTexts{};
  std::array<TextRef, 4> namePrefixes{};
  std::array<TextRef, 4> conversationMenu{};
  std::array<uint8_t, SequenceTablesSize> sequenceTables{};
  std::vector<uint8_t> textPool;

  const uint8_t* text(TextRef ref) const { return textPool.data() + ref.offset; }
  std::span<const uint8_t, 768> paletteSource() const {
    return std::span<const uint8_t, 768>(mapBank.data() + PaletteSourceOffset, 768);
  }

  // A self-checking binary form, for embedding in the executable.
  std::vector<uint8_t> serialize() const;
  // Throws DataError on a blob that is not one serialize() wrote.
  // Where a blob comes from: the program's own image (the built-in data, whose bytes the
  // loader maps like its code, so its checksum is not gone over at every start) or
  // anywhere else.
  enum class Origin : uint8_t { Outside, ProgramImage };
  static DataBlocks deserialize(std::span<const uint8_t> blob, Origin origin = Origin::Outside);
  // FNV-1a 64 of serialize(): names the data a demo was recorded with.
  uint64_t hash() const;
};

struct DataError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The blocks built into the executable.
const DataBlocks& builtInData();

}  // namespace isles
