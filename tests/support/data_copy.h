// SPDX-License-Identifier: MIT
// A copy of data/ in a directory of the test's own, to edit a map the way a modder would
// in Tiled and pack the result.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/data_blocks.h"
#include "support/temp_dir.h"

namespace isles::test {

class DataCopy {
 public:
  // The copy is the temporary folder itself, or a folder of that name inside it.
  explicit DataCopy(const std::string& folderName = "");

  const std::filesystem::path& path() const { return path_; }
  // The temporary folder the copy lies in (for files that must be outside the copy).
  const std::filesystem::path& outside() const { return dir_.path; }

  // The tile number at (x, y) of the tile layer of `map` ("maps/area05.tmx"), and setting
  // it: the cell is rewritten as GID tile + firstgid, the rest of the file stays as it is.
  uint8_t tile(const std::string& map, uint16_t x, uint16_t y) const;
  void setTile(const std::string& map, uint16_t x, uint16_t y, uint8_t tile);
  // Turns the walkable tile at (x, y) into another walkable tile that `map` already uses:
  // the look changes, the way does not. Returns the new tile.
  uint8_t repaintWalkable(const std::string& map, uint16_t x, uint16_t y);

  // packDataFolder on the copy.
  DataBlocks pack() const;

 private:
  TempDir dir_{"isles-data-copy"};
  std::filesystem::path path_;
};

}  // namespace isles::test
