// SPDX-License-Identifier: MIT
#include "support/data_copy.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

#include "data/pack/packer.h"
#include "game/game.h"
#include "support/text_file.h"

namespace isles::test {
namespace {

namespace fs = std::filesystem;

// A map of the copy, which must be there.
std::string readMap(const fs::path& file) {
  // Checked before reading, so a missing map, or a folder standing at its path, ends in an
  // exception that names the file.
  if (!fs::is_regular_file(file)) throw std::runtime_error("cannot read " + file.string());
  return readText(file);
}

// Where the CSV cells of a map's one tile layer lie in its text, and how to read them.
struct TileLayer {
  // A cell's number minus this is its tile: with 1 here, a cell of 65 is tile 64.
  uint32_t firstGid = 0;
  uint16_t width = 0, height = 0;
  // These offsets hold only for the text they were found in; a replacement that changes a number's
  // length shifts what follows.
  size_t begin = 0, end = 0;  // the CSV text between <data encoding="csv"> and </data>

  // The sizes come from the XML tree, but the cells are found by searching the raw text, so that a
  // caller can replace one number and leave the rest as it was. `name` serves the error messages
  // only.
  static TileLayer of(const std::string& text, const std::string& name) {
    pugi::xml_document doc;
    if (!doc.load_string(text.c_str())) throw std::runtime_error(name + ": not XML");
    const pugi::xml_node map = doc.child("map");
    TileLayer t;
    t.firstGid = map.child("tileset").attribute("firstgid").as_uint();
    t.width = static_cast<uint16_t>(map.child("layer").attribute("width").as_uint());
    t.height = static_cast<uint16_t>(map.child("layer").attribute("height").as_uint());
    const std::string open = "<data encoding=\"csv\">";
    t.begin = text.find(open);
    // A missing element or attribute reads as 0 in pugixml, so the zero checks catch it too.
    if (t.firstGid == 0 || t.width == 0 || t.begin == std::string::npos)
      throw std::runtime_error(name + ": no CSV tile layer");
    t.begin += open.size();
    t.end = text.find("</data>", t.begin);
    return t;
  }

  // The position and length of cell (x, y)'s number in `text`.
  std::pair<size_t, size_t> cell(const std::string& text, uint16_t x, uint16_t y, const std::string& name) const {
    // Without the check on x, a column past the edge would land in a later row: at width 10, 12,0
    // has the same index as 2,1.
    if (x >= width || y >= height)
      throw std::runtime_error(name + ": no cell " + std::to_string(x) + "," + std::to_string(y));
    // Counts the numbers to skip, row by row: at width 10, cell 3,2 gives 23, so the 24th number
    // is returned.
    size_t wanted = static_cast<size_t>(y) * width + x;
    for (size_t at = begin; at < end;) {
      while (at < end && !std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
      size_t stop = at;
      while (stop < end && std::isdigit(static_cast<unsigned char>(text[stop]))) ++stop;
      if (wanted-- == 0) return {at, stop - at};
      at = stop;
    }
    throw std::runtime_error(name + ": the tile layer has fewer cells than its size");
  }
};

}  // namespace

// path_ is built from dir_, so dir_ must be declared first in the class. With an empty name the
// contents of data/ go straight into the existing temporary folder.
DataCopy::DataCopy(const std::string& folderName) : path_(folderName.empty() ? dir_.path : dir_.path / folderName) {
  fs::copy(fs::path(ISLES_SOURCE_DIR) / "data", path_,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

uint8_t DataCopy::tile(const std::string& map, uint16_t x, uint16_t y) const {
  const std::string text = readMap(path_ / map);
  const TileLayer layer = TileLayer::of(text, map);
  const auto [at, length] = layer.cell(text, x, y, map);
  // The flip and rotation bits are not part of the tile.
  const uint32_t gid = static_cast<uint32_t>(std::stoul(text.substr(at, length))) & 0x1FFFFFFFu;
  return static_cast<uint8_t>(gid - layer.firstGid);
}

void DataCopy::setTile(const std::string& map, uint16_t x, uint16_t y, uint8_t tile) {
  std::string text = readMap(path_ / map);
  const TileLayer layer = TileLayer::of(text, map);
  const auto [at, length] = layer.cell(text, x, y, map);
  // Writes a plain number, so flip or rotation bits the cell had are dropped.
  text.replace(at, length, std::to_string(tile + layer.firstGid));
  std::ofstream out(dir_.path / map, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + (path_ / map).string());
}

// Takes the first other walkable tile in the map's own cells, so both the old and the new tile are
// walkable.
uint8_t DataCopy::repaintWalkable(const std::string& map, uint16_t x, uint16_t y) {
  const uint8_t before = tile(map, x, y);
  if (before >= FirstSolidTile)
    throw std::runtime_error(map + ": tile " + std::to_string(x) + "," + std::to_string(y) + " is solid");
  const std::string text = readMap(path_ / map);
  const TileLayer layer = TileLayer::of(text, map);
  std::istringstream cells(text.substr(layer.begin, layer.end - layer.begin));
  // Skipping white space first passes the line breaks between rows and ends the loop after the
  // last cell.
  for (std::string cell; std::getline(cells >> std::ws, cell, ',');) {
    const uint8_t t = static_cast<uint8_t>((static_cast<uint32_t>(std::stoul(cell)) & 0x1FFFFFFFu) - layer.firstGid);
    // Not the ship's tile, which the game composes.
    if (t < FirstSolidTile && t != before && t != ShipTile) {
      setTile(map, x, y, t);
      return t;
    }
  }
  throw std::runtime_error(map + " uses no second walkable tile");
}

DataBlocks DataCopy::pack() const { return packDataFolder(path_); }

}  // namespace isles::test
