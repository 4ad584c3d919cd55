// SPDX-License-Identifier: MIT
// The packer: builds the data blocks from the editable sources of a data folder (GIMP
// palette, indexed PNGs, Tiled maps, TOML texts) and refuses anything the game could not
// show or would read out of its records, naming the file, the object and the value.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "data/data_blocks.h"
#include "pc/vga.h"

namespace isles {

// One refusal. Whatever the text holds, the message is one line of at most
// RefusalLineLimit bytes: a control or non-ASCII byte that got into it is shown escaped.
struct PackError : DataError {
  explicit PackError(const std::string& refusal);

 protected:
  struct Report {};
  // A report of several lines, each already bounded.
  PackError(Report, const std::string& lines);
};

// Room is left for a program's name before it ("isles-pack: ") within 300 bytes.
inline constexpr size_t RefusalLineLimit = 280;
// A folder's report lists this many refusals, then says how many more there are.
inline constexpr size_t ShownRefusals = 20;

// What packDataFolder throws: every refusal of the folder (the first ShownRefusals of
// them), and the checks left out because what they need was refused. what() is the one
// refusal alone, or a first line that counts them ("data folder 'DIR': 3 problems"), then
// a line each.
class FolderRefused : public PackError {
 public:
  FolderRefused(const std::filesystem::path& dir, std::vector<std::string> refusals, size_t total,
                std::vector<std::string> notes);
  const std::vector<std::string>& refusals() const { return refusals_; }
  size_t total() const { return total_; }
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  std::vector<std::string> refusals_;
  size_t total_ = 0;
  std::vector<std::string> notes_;
};

// Packs the data folder `dir` (the layout data/README.md describes). Every file is checked,
// so that one run names every problem; FolderRefused when there are any.
DataBlocks packDataFolder(const std::filesystem::path& dir);

// The readers of the single source formats and the dungeon cutter; packDataFolder puts
// them together. Names passed as `name` are paths relative to the data folder, shown
// escaped in messages.
namespace pack {

inline constexpr uint16_t BlockWidth = 20;
inline constexpr uint16_t BlockHeight = 12;
inline constexpr size_t BlockTiles = size_t{BlockWidth} * BlockHeight;
inline constexpr size_t AreaBlockCapacity = 20;
inline constexpr size_t OverrideCapacity = 255;
inline constexpr size_t TileCount = 240;
inline constexpr size_t PaletteBytes = 768;
// Tiles from here on stop the player.
inline constexpr uint8_t SolidFrom = 95;

using Palette = std::array<uint8_t, PaletteBytes>;

// The most bytes a source of each kind may have: far more than any valid file needs, so
// that only a file that is not a source at all (a huge or endless one) is refused for it.
struct SourceLimit {
  const char* kind;
  size_t bytes;
};
// A map has fewer than 65536 cells of at most 10 digits and a comma, and few objects.
inline constexpr SourceLimit TiledFileLimit{"a Tiled file", size_t{4} << 20};
// The largest image, 256x240 at a byte a pixel, is 61680 bytes stored uncompressed.
inline constexpr SourceLimit ImageLimit{"an image", size_t{1} << 20};
// The palette, the texts (some 10 KB of them) and the sequences.
inline constexpr SourceLimit TextFileLimit{"a text file", size_t{1} << 20};

// The whole file, which must be a regular file of at most `limit` bytes; PackError naming
// `name` when it is missing, not a regular file (a folder, a FIFO, a device), too large or
// unreadable. The size is checked before reading, and the read stops at the limit.
std::vector<uint8_t> readFile(const std::filesystem::path& dir, const std::string& name, const SourceLimit& limit);

// A GIMP palette of exactly 256 colours, each component an exact 8-bit expansion of a
// 6-bit value; returns the 6-bit values, red, green, blue per colour.
Palette readPalette(const std::filesystem::path& dir, const std::string& name);

// An indexed PNG of exactly width x height, one byte per pixel (the palette index), every
// index used having the PLTE colour that `palette` shows on the display.
std::vector<uint8_t> readIndexedPng(const std::filesystem::path& dir, const std::string& name, uint32_t width,
                                    uint32_t height, const Palette& palette);

// Checks tiles.tsx: 240 tiles of 16x16 in 16 columns, from a 256x240 tiles.png.
void checkTileset(const std::filesystem::path& dir, const std::string& name);

// One object of an object layer, as the map file gives it.
struct MapObject {
  std::string where;  // "maps/area03.tmx: exits object 2 (id 7)", for messages
  int64_t tileX = 0;
  int64_t tileY = 0;
  std::vector<std::pair<std::string, int64_t>> properties;
  // The integer property `key`; PackError naming the object when it is missing.
  int64_t property(const std::string& key) const;
};

// One Tiled map: its tile numbers (GID - firstgid, flip bits masked off) and objects.
struct MapSource {
  std::string file;
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> tiles;  // row by row
  std::optional<bool> dark;
  std::vector<MapObject> exits, blocks, locks, characters;
  uint8_t tile(size_t x, size_t y) const { return tiles[y * width + x]; }
};

// Reads a .tmx: orthogonal, fixed size, 16x16 tiles, the external tileset tiles.tsx, one
// CSV tile layer, object layers exits, blocks, locks and characters. Refuses maps smaller
// than the 20x12 view and maps of 65536 tiles or more.
MapSource readTmx(const std::filesystem::path& dir, const std::string& name);

struct Texts {
  std::array<uint8_t, ItemCount * ItemNameSize> itemNames{};
  std::array<std::vector<uint8_t>, 4> menu;                                    // without the "$"
  std::array<std::vector<uint8_t>, 4> prefixes;                                // without the "$"
  std::array<std::array<std::vector<uint8_t>, 3>, CharacterCount> characters;  // name, job, help
};

// texts.toml: item names, menu lines, name prefixes and the 35 characters' texts, checked
// to be drawable with the font and to fit the message box.
Texts readTexts(const std::filesystem::path& dir, const std::string& name);

// sequences.toml: the SequenceTables values the game reads; the start places are checked
// against the two arena maps.
std::array<uint8_t, SequenceTablesSize> readSequences(const std::filesystem::path& dir, const std::string& name,
                                                      const MapSource& worldArena, const MapSource& dungeonArena);

// A dungeon drawn at full size, to be cut into 20x12 blocks.
struct DungeonDrawing {
  std::string file;
  uint16_t width = 0;
  uint16_t height = 0;
  std::span<const uint8_t> tiles;
};

struct Override {
  uint16_t x = 0;
  uint16_t y = 0;
  uint8_t tile = 0;
};

struct CutDungeon {
  uint16_t widthInBlocks = 0;
  uint16_t heightInBlocks = 0;
  std::vector<uint8_t> blockNumbers;  // row by row
  std::vector<Override> overrides;    // row by row of the built map
};

struct CutResult {
  std::vector<std::array<uint8_t, BlockTiles>> blocks;  // at most 20
  std::vector<CutDungeon> dungeons;                     // one per drawing, in order
};

// Cuts the drawings into at most 20 shared blocks plus single-tile overrides that give
// back every drawing exactly. Refuses a drawing that is not whole blocks or that needs
// more than 255 overrides.
CutResult cutDungeons(std::span<const DungeonDrawing> drawings);

// The drawn map again, from blocks and overrides.
std::vector<uint8_t> rebuildDungeon(const CutDungeon& dungeon, std::span<const std::array<uint8_t, BlockTiles>> blocks);

}  // namespace pack
}  // namespace isles
