// SPDX-License-Identifier: MIT
// The packer and the data blob: a small but complete data folder is built in a temporary
// directory from code, packed, and read back; then one source at a time is broken and the
// packer must refuse it, naming the file, the object and the value.
#include "data/pack/packer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

namespace isles {
namespace {

namespace fs = std::filesystem;

// ---- a data folder described in code ----

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  // One palette index per pixel, row by row without padding, width * height in all. writePng hands
  // this buffer straight to libpng, so its length has to match the two sizes above.
  std::vector<uint8_t> pixels;
  // Up to 16 entries go to libpng as they are; 17 to 255 are written as 256 and cut afterwards by
  // shortenPlte.
  size_t plteEntries = 256;
  bool rgb = false;                                   // written as a true-colour PNG
  std::optional<std::pair<size_t, uint8_t>> plteRed;  // PLTE entry whose red is replaced
};

struct Obj {
  // Must be one of the four layer names tmxText writes; an object with another name is left out of
  // the file without a word.
  std::string layer;
  // Pixels, not tiles: tile (2, 2) starts at x 32, y 32.
  double x = 0;
  double y = 0;
  bool tileObject = false;  // Tiled tile objects have y at their bottom edge
  // Written in this order. Some bad cases rely on it: they change the first property or drop the
  // last one, which for an exit are arrivalX and area.
  std::vector<std::pair<std::string, std::string>> props;
  // One type for all properties of the object; an empty string leaves the type attribute out.
  std::string propType = "int";
};

// A map as it will be written, in Tiled's terms: the cells already hold GIDs, which are tile
// numbers with firstGid added. Nothing ties the cell count to width and height, which lets a test
// drop a cell and keep the stated size.
struct MapDraft {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint32_t> gids;
  std::vector<Obj> objects;
  // Raw XML, placed inside the properties element of the map; empty means no such element.
  std::string mapProperties;
  std::string tileset = "../tiles.tsx";
  // Change this before calling set or fill, since both add it at the time of the call and existing
  // cells are not renumbered.
  uint32_t firstGid = 1;
  // Raw XML written between the tile layer and the object layers.
  std::string extraLayers;

  // at() throws past the last cell, but an x beyond the width is not caught: it lands in a
  // following row.
  void set(size_t x, size_t y, uint32_t tile) { gids.at(y * width + x) = tile + firstGid; }
  // Discards what was drawn and takes its length from the current width and height, so it has to
  // be called again after either is changed.
  void fill(uint32_t tile) { gids.assign(size_t{width} * height, tile + firstGid); }
};

MapDraft plainMap(uint16_t w, uint16_t h, uint32_t tile) {
  MapDraft m;
  m.width = w;
  m.height = h;
  m.fill(tile);
  return m;
}

Obj exitTo(size_t tileX, size_t tileY, int area, int ax, int ay) {
  // The order of the properties matters to the tests that edit them by position: arrivalX first,
  // area last.
  return {"exits",
          16.0 * tileX,
          16.0 * tileY,
          false,
          {{"arrivalX", std::to_string(ax)}, {"arrivalY", std::to_string(ay)}, {"area", std::to_string(area)}}};
}
Obj blockAt(size_t tileX, size_t tileY, int tile) {
  // The 3 and 5 pixels put the corner inside the tile instead of on its edge. For tile (5, 5) that
  // is (83, 85), and dividing by 16 and rounding down still gives (5, 5).
  return {"blocks", 16.0 * tileX + 3, 16.0 * tileY + 5, false, {{"tile", std::to_string(tile)}}};
}
Obj lockAt(size_t tileX, size_t tileY, int open, int required, int reward) {
  return {"locks",
          16.0 * tileX,
          16.0 * tileY,
          false,
          {{"openTile", std::to_string(open)},
           {"requiredItem", std::to_string(required)},
           {"rewardItem", std::to_string(reward)}}};
}
// A tile object, placed as Tiled places them: y is the bottom edge of the tile.
Obj characterAt(size_t tileX, size_t tileY, int sprite, int text) {
  // For tile (7, 7) y is written as 128. The packer has to take off the 16 pixels of height to get
  // back to row 7; without that it would read row 8.
  return {"characters",
          16.0 * tileX,
          16.0 * (tileY + 1),
          true,
          {{"sprite", std::to_string(sprite)}, {"text", std::to_string(text)}}};
}

struct TextsDraft {
  std::vector<std::string> itemNames;
  // Menu lines are expected back exactly as written, with every "@" in place.
  std::vector<std::string> menu{"@WHAT@IS@YOUR@NAME?", "@WHAT@IS@YOUR@JOB?@", "@CAN@YOU@HELP@ME?@@",
                                "@GOODBYE?@@@@@@@@@@"};
  // The longest prefix has 16 characters, which is where the limit of 22 for a character's name
  // comes from: 38 fit on a line, less 16. The empty last one checks that a text of no length is
  // stored properly.
  std::vector<std::string> prefixes{"FRIENDS CALL ME ", "MY NAME IS ", "HELLO< I AM ", ""};
  // Name, job and help, in that order; the packed characterTexts use the same three indexes.
  std::vector<std::array<std::string, 3>> characters;
};

struct SequencesDraft {
  // 24 indexes into the four name prefixes, hence 0 to 3.
  std::vector<int> prefixCycle{0, 2, 0, 1, 3, 2, 0, 1, 2, 2, 1, 0, 3, 1, 1, 2, 0, 1, 0, 2, 1, 3, 0, 1};
  std::vector<int> counts{2, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 2, 1, 2, 3, 2, 2, 3, 2, 3,
                          2, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 2, 1, 2, 3, 2, 2, 3, 2, 3};
  std::vector<int> kinds{0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0};
  // Ten (x, y) tiles on the arena map. They have to lie on the walkable field arenaMap draws, x 10
  // to 31 and y 6 to 18, or the good folder would be refused.
  std::vector<std::pair<int, int>> worldPlaces{{12, 9}, {28, 16}, {26, 8},  {20, 12}, {22, 8},
                                               {26, 8}, {18, 15}, {13, 13}, {19, 10}, {28, 16}};
  std::vector<std::pair<int, int>> dungeonPlaces{{12, 9}, {17, 8},  {15, 14}, {20, 12}, {22, 8},
                                                 {26, 8}, {18, 15}, {13, 13}, {19, 10}, {28, 16}};
  std::vector<int> paramB{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2, 1, 1, 1, 1, 1, 2,
                          1, 1, 1, 2, 1, 1, 2, 1, 1, 2, 1, 2, 1, 1, 1, 2, 1, 1, 2, 1};
  std::vector<int> paramA{1, 1, 1, 1, 1, 1, 1, 2, 1, 2, 2, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 1, 2, 1, 2, 2,
                          3, 3, 1, 2, 4, 3, 2, 3, 2, 3, 3, 3, 2, 3, 3, 2, 3, 4, 4, 3, 4, 3, 4, 5, 3, 2, 3, 5, 3, 5};
  // Parentheses on purpose: this is 20 entries of 12, where braces would make a list of the two
  // numbers 20 and 12.
  std::vector<int> paramC = std::vector<int>(20, 12);
};

// Area numbers are padded to two digits, so area 7 is maps/area07.tmx; maps/area7.tmx is a name
// the packer refuses.
std::string areaFile(int a) { return std::string("maps/area") + (a < 10 ? "0" : "") + std::to_string(a) + ".tmx"; }

// Everything writeFolder needs for one data folder. A test takes the result of goodSources,
// changes one thing and packs it, so each fault stands alone in a folder that is otherwise
// accepted.
struct Sources {
  std::vector<std::array<int, 3>> palette;  // 8-bit components as written
  std::map<std::string, Image> images;
  std::string tsx;
  std::map<std::string, MapDraft> maps;
  TextsDraft texts;
  SequencesDraft sequences;
  std::map<std::string, std::string> verbatim;  // written as given, after everything else
  // Deleted last of all, so a name here wins over the same name in images, maps or verbatim.
  std::vector<std::string> removed;

  // The 6-bit game palette the PNGs are drawn against.
  uint8_t palette6(size_t i, size_t k) const { return static_cast<uint8_t>(palette[i][k] >> 2); }
};

Image blankImage(uint32_t w, uint32_t h, uint8_t value) {
  Image img;
  img.width = w;
  img.height = h;
  img.pixels.assign(size_t{w} * h, value);
  return img;
}

Image patternImage(uint32_t w, uint32_t h, uint32_t seed) {
  Image img = blankImage(w, h, 0);
  // 7 is odd, so the values run through all 256 indexes before they repeat. With seed 5 the first
  // pixels are 5, 12 and 19, which is why a 17-colour PLTE in ship.png is refused at pixel (2, 0).
  for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<uint8_t>((i * 7 + seed) % 256);
  return img;
}

// The arena maps: solid tile 230 around a walkable field of tile 5.
MapDraft arenaMap() {
  MapDraft m = plainMap(42, 24, 230);
  // Rows 6 to 18 and columns 10 to 31 become walkable. The monster places in SequencesDraft must
  // stay inside this rectangle.
  for (size_t y = 6; y < 19; ++y) {
    for (size_t x = 10; x < 32; ++x) m.set(x, y, 5);
  }
  return m;
}

// The smallest folder with a bit of everything: all the maps that have a record, objects at the
// edges of their ranges, and texts at their longest. The GoodFolder tests compare the packed data
// with these same values, so a change here can call for a change in their expected bytes.
Sources goodSources() {
  Sources s;
  // Every component is kept within 0 to 63 before it is expanded, so each is a valid 6-bit value.
  // Colour 5, for example, is (5, 1, 58) before expansion.
  for (int i = 0; i < 256; ++i) {
    const auto c = [](int v) { return expandComponent(static_cast<uint8_t>(v % 64)); };
    s.palette.push_back({c(i), c(i / 4), c(63 - i % 64)});
  }

  // Tile t is filled with a pattern that also tells its number, so the cut-up is checkable.
  Image tiles = blankImage(256, 240, 0);
  for (size_t y = 0; y < 240; ++y) {
    for (size_t x = 0; x < 256; ++x) {
      // The sheet is 16 tiles wide. Pixel (20, 17) lies in tile row 1 and column 1, so t is 17.
      // Pixel (47, 0) lies in tile 2 at column 15 and gets the value 17, the first pixel to do so,
      // which the PLTE bad case relies on.
      const size_t t = (y / 16) * 16 + x / 16;
      tiles.pixels[y * 256 + x] = static_cast<uint8_t>((t + (y % 16) * 16 + x % 16) % 256);
    }
  }
  s.images["tiles.png"] = tiles;
  // The strips get different seeds, so frames taken from the wrong strip would not match by
  // chance. Width divided by 16 is the number of frames: 8 for walking, 10 for the characters.
  s.images["sprites/player_walk.png"] = patternImage(128, 16, 1);
  s.images["sprites/player_idle.png"] = patternImage(32, 16, 2);
  s.images["sprites/player_attack.png"] = patternImage(64, 16, 3);
  s.images["sprites/characters.png"] = patternImage(160, 16, 4);
  s.images["sprites/ship.png"] = patternImage(16, 16, 5);
  s.images["sprites/monsters.png"] = patternImage(128, 16, 6);
  // A 16-colour PLTE: libpng stores it at 4 bits a pixel, which the packer unpacks.
  Image heart = blankImage(12, 10, 0);
  // 12 by 10 is 120 pixels, and the indexes stay below 16 because the PLTE has just that many
  // entries.
  for (size_t i = 0; i < 120; ++i) heart.pixels[i] = static_cast<uint8_t>(i % 16);
  heart.plteEntries = 16;
  s.images["sprites/heart.png"] = heart;
  Image dark = blankImage(73, 72, 0);
  // The mask may hold 0 and 255 and nothing else; every third pixel is set, so pixel 3 is 255 and
  // pixel 4 is 0.
  for (size_t i = 0; i < dark.pixels.size(); i += 3) dark.pixels[i] = 255;
  s.images["sprites/darkness.png"] = dark;
  // 301 is 43 glyphs of 7 pixels side by side, each 8 pixels high.
  s.images["font.png"] = patternImage(301, 8, 9);

  s.tsx = R"(<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" tiledversion="1.10.2" name="tiles" tilewidth="16" tileheight="16" tilecount="240" columns="16">
 <image source="tiles.png" width="256" height="240"/>
</tileset>
)";

  MapDraft world = plainMap(30, 20, 1);
  // A different tile in the first cell shows whether the map's bytes start where the record says.
  world.set(0, 0, 100);
  // The layers are mixed on purpose, as the packer must sort objects into their lists and keep the
  // order within each. The last character sits in the bottom right tile with the highest sprite
  // and text numbers allowed, 9 and 34.
  world.objects = {exitTo(2, 2, 1, 3, 4), exitTo(4, 2, 30, 1, 1),  blockAt(5, 5, 96),
                   lockAt(6, 6, 2, 1, 2), characterAt(7, 7, 3, 4), characterAt(29, 19, 9, 34)};
  s.maps[areaFile(0)] = world;
  for (int a = 1; a <= 22; ++a) {
    MapDraft house = plainMap(20, 12, 2);
    // On the bottom row of a 20x12 house, leading to (2, 3) in area 0. The same tile still lies
    // inside area 6, which is made larger below.
    house.objects = {exitTo(10, 11, 0, 2, 3)};
    s.maps[areaFile(a)] = house;
  }
  s.maps[areaFile(5)].mapProperties = R"(<property name="dark" type="bool" value="true"/>)";
  s.maps[areaFile(6)].width = 51;  // houses come in any size from 20x12
  s.maps[areaFile(6)].height = 47;
  // Needed after the new size: the cells from plainMap number 240, while 51x47 needs 2397.
  s.maps[areaFile(6)].fill(3);

  // Area 30: 10x2 blocks; with area 31's two, 22 different blocks, two more than fit, so
  // two are stored as a near one plus overrides.
  MapDraft d30 = plainMap(200, 24, 10);
  // Gives block b one tile of its own, 100 + b, at a place that shifts from block to block. Block
  // 13 starts at (60, 12) and is changed at (66, 15) to tile 113, so no two of the 20 are equal.
  for (size_t b = 0; b < 20; ++b) d30.set((b % 10) * 20 + b % 7, (b / 10) * 12 + b % 5, 100 + static_cast<uint32_t>(b));
  d30.objects = {lockAt(21, 1, 11, 3, 0), characterAt(3, 3, 0, 0), exitTo(0, 0, 0, 4, 4)};
  s.maps[areaFile(30)] = d30;
  MapDraft d31 = plainMap(40, 12, 10);
  // Both changed tiles are in the right-hand block, so the left one is plain tile 10. Neither
  // equals a block of area 30, where every block has exactly one odd tile.
  d31.set(25, 6, 150);
  d31.set(26, 6, 151);
  s.maps[areaFile(31)] = d31;
  s.maps["maps/arena_world.tmx"] = arenaMap();
  s.maps["maps/arena_dungeon.tmx"] = arenaMap();

  for (int k = 1; k <= 21; ++k) s.texts.itemNames.push_back("ITEM " + std::to_string(k));
  s.texts.itemNames[19] = "THE TAVOSHIP ENGINE";  // exactly 19
  // Numbers in all three texts let a test see that character 12 got its own name and help and not
  // a neighbour's. The help has two lines so that the stored line break can be checked.
  for (int n = 0; n < 35; ++n) {
    s.texts.characters.push_back(
        {"NAME " + std::to_string(n), "JOB " + std::to_string(n), "HELP " + std::to_string(n) + "\nSECOND LINE"});
  }
  return s;
}

std::string tomlString(const std::string& v) {
  std::string out = "\"";
  for (const char c : v) {
    // Writes just the backslash; the character itself follows at the end of the loop body.
    if (c == '"' || c == '\\') out += '\\';
    // A basic TOML string may not contain a raw line break, so it is written as an escape and the
    // normal append is skipped. Other control characters are passed on as they are.
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

std::string tomlStrings(const std::vector<std::string>& v) {
  std::string out = "[";
  // The separator goes in front of every entry but the first, so an empty list comes out as [] and
  // there is no trailing comma.
  for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + tomlString(v[i]);
  return out + "]";
}

std::string tomlInts(const std::vector<int>& v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + std::to_string(v[i]);
  return out + "]";
}

std::string tomlPairs(const std::vector<std::pair<int, int>>& v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) {
    // The std::string around the bracket is needed: two plain string literals cannot be added to
    // each other.
    out += (i ? ", " : "") + std::string("[") + std::to_string(v[i].first) + ", " + std::to_string(v[i].second) + "]";
  }
  return out + "]";
}

// Writes the map the way Tiled lays it out, without checking it, so that wrong sizes, GIDs and
// properties reach the packer unchanged.
std::string tmxText(const MapDraft& m) {
  std::ostringstream s;
  s << R"(<?xml version="1.0" encoding="UTF-8"?>)"
    << "\n"
    << R"(<map version="1.10" tiledversion="1.10.2" orientation="orthogonal" renderorder="right-down" width=")"
    << m.width << "\" height=\"" << m.height << R"(" tilewidth="16" tileheight="16" infinite="0">)"
    << "\n";
  if (!m.mapProperties.empty()) s << " <properties>\n  " << m.mapProperties << "\n </properties>\n";
  s << " <tileset firstgid=\"" << m.firstGid << "\" source=\"" << m.tileset << "\"/>\n";
  s << " <layer id=\"1\" name=\"ground\" width=\"" << m.width << "\" height=\"" << m.height << "\">\n";
  s << "  <data encoding=\"csv\">\n";
  for (size_t i = 0; i < m.gids.size(); ++i) {
    // The comma is left out after the last cell, and a row ends after each width cells. Both go by
    // what gids holds: a 20x12 map with one cell dropped is written with 239 numbers under a
    // header that still says 20 by 12.
    s << m.gids[i] << (i + 1 < m.gids.size() ? "," : "") << ((i + 1) % m.width == 0 ? "\n" : "");
  }
  s << "</data>\n </layer>\n" << m.extraLayers;
  // One counter serves layers and objects, so ids do not repeat; 1 is taken by the tile layer, the
  // exits layer gets 2 and its first object 3.
  int id = 1;
  // All four layers are written, even when empty. Within a layer objects keep the order of
  // m.objects, and that position is the number in a message such as "exits object 1".
  for (const char* layer : {"exits", "blocks", "locks", "characters"}) {
    s << " <objectgroup id=\"" << ++id << "\" name=\"" << layer << "\">\n";
    for (const Obj& o : m.objects) {
      if (o.layer != layer) continue;
      s << "  <object id=\"" << ++id << "\" class=\"" << layer << "\" ";
      // A gid is what makes this a tile object, and so tells a reader that y is the bottom edge.
      // The tile it names is 221 in the tileset.
      if (o.tileObject) s << "gid=\"" << 221 + m.firstGid << "\" ";
      s << "x=\"" << o.x << "\" y=\"" << o.y << "\" width=\"16\" height=\"16\">\n   <properties>\n";
      for (const auto& [k, v] : o.props) {
        s << "    <property name=\"" << k << "\"";
        if (!o.propType.empty()) s << " type=\"" << o.propType << "\"";
        s << " value=\"" << v << "\"/>\n";
      }
      s << "   </properties>\n  </object>\n";
    }
    s << " </objectgroup>\n";
  }
  s << "</map>\n";
  return s.str();
}

// Creates the parent folder as needed, which is how maps/ comes to exist. A failed ASSERT leaves
// just this function: the test is marked as failed but the caller carries on.
void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

// The CRC-32 that PNG chunks end with, computed bit by bit. It is needed because shortenPlte
// changes a chunk that libpng has already signed off with its checksum.
uint32_t crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied only for a set bit without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// PNG stores its numbers with the highest byte first: 51 becomes 0, 0, 0, 51. The four bytes must
// already exist, as the vector is not grown.
void putBig(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Cuts the PLTE chunk of a finished PNG down to its first entries, leaving pixels that may point
// past the end. For 17 entries, 51 of the 768 data bytes stay; length and checksum are then
// rewritten so that the file is still well formed and the short palette is the one thing wrong
// with it.
void shortenPlte(const fs::path& path, size_t entries) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // Chunks start after the 8-byte signature. Each is 4 bytes of length, 4 of type, the data and 4
  // of checksum, so the next begins 12 + length further on.
  for (size_t at = 8; at + 12 <= b.size();) {
    const size_t length = size_t{b[at]} << 24 | size_t{b[at + 1]} << 16 | size_t{b[at + 2]} << 8 | b[at + 3];
    if (std::equal(b.begin() + at + 4, b.begin() + at + 8, "PLTE")) {
      // The cut comes first, as it moves the old checksum up to directly behind the shortened
      // data, where the new one overwrites it.
      b.erase(b.begin() + at + 8 + 3 * entries, b.begin() + at + 8 + length);
      putBig(b, at, static_cast<uint32_t>(3 * entries));
      // The checksum covers the type and the data but not the length, hence the start at at + 4
      // and the extra 4 bytes.
      putBig(b, at + 8 + 3 * entries, crc32(b.data() + at + 4, 4 + 3 * entries));
      break;
    }
    at += 12 + length;
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Writes an image either as an indexed PNG drawn against the game palette or, for rgb, with each
// index replaced by its colour.
void writePng(const fs::path& path, const Image& img, const Sources& s) {
  fs::create_directories(path.parent_path());
  // libpng's simplified interface wants the structure zeroed and the version set before anything
  // else.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = img.width;
  image.height = img.height;
  std::vector<uint8_t> colormap(3 * 256);
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < 256; ++i) {
    for (size_t k = 0; k < 3; ++k) colormap[3 * i + k] = expandComponent(s.palette6(i, k));
  }
  // Comes after the table is filled, or the loop would overwrite it. palette.gpl is not touched,
  // so the PNG and the palette now disagree on this colour.
  if (img.plteRed) colormap[3 * img.plteRed->first] = img.plteRed->second;
  const void* pixels = img.pixels.data();
  if (img.rgb) {
    image.format = PNG_FORMAT_RGB;
    for (const uint8_t p : img.pixels) rgb.insert(rgb.end(), colormap.begin() + 3 * p, colormap.begin() + 3 * p + 3);
    pixels = rgb.data();
  } else {
    image.format = PNG_FORMAT_RGB_COLORMAP;
    // Between 17 and 255 entries the full 256 are written here, and the cut is made at the end of
    // the function.
    image.colormap_entries = static_cast<png_uint_32>(img.plteEntries > 16 ? 256 : img.plteEntries);
  }
  // A row stride of 0 means rows follow each other without gaps, as in Image::pixels. The
  // true-colour format has no colour table, so none is passed.
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, img.rgb ? nullptr : colormap.data()), 0)
      << path << ": " << image.message;
  // libpng writes no index beyond the PLTE, so a short PLTE with 8-bit pixels is made by
  // cutting the chunk afterwards.
  if (!img.rgb && img.plteEntries < 256 && img.plteEntries > 16) shortenPlte(path, img.plteEntries);
}

// Turns the drafts into files. The steps have an order: verbatim texts replace files written
// before them, and removals come last.
void writeFolder(const fs::path& dir, const Sources& s) {
  std::string gpl = "GIMP Palette\nName: test\nColumns: 16\n#\n";
  for (const auto& c : s.palette) {
    gpl += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\tcolour\n";
  }
  writeText(dir / "palette.gpl", gpl);
  for (const auto& [name, img] : s.images) writePng(dir / name, img, s);
  writeText(dir / "tiles.tsx", s.tsx);
  for (const auto& [name, m] : s.maps) writeText(dir / name, tmxText(m));

  // The three lists must stand before the first [[characters]] table, because in TOML a key after
  // a table header belongs to that table.
  std::string texts = "item_names = " + tomlStrings(s.texts.itemNames) + "\n";
  texts += "menu = " + tomlStrings(s.texts.menu) + "\n";
  texts += "name_prefixes = " + tomlStrings(s.texts.prefixes) + "\n";
  for (const auto& c : s.texts.characters) {
    texts += "\n[[characters]]\nname = " + tomlString(c[0]) + "\njob = " + tomlString(c[1]) +
             "\nhelp = " + tomlString(c[2]) + "\n";
  }
  writeText(dir / "texts.toml", texts);

  const SequencesDraft& q = s.sequences;
  writeText(dir / "sequences.toml",
            "name_prefix_cycle = " + tomlInts(q.prefixCycle) + "\nmonster_counts = " + tomlInts(q.counts) +
                "\nmonster_kinds = " + tomlInts(q.kinds) + "\nworld_places = " + tomlPairs(q.worldPlaces) +
                "\ndungeon_places = " + tomlPairs(q.dungeonPlaces) + "\nparam_b = " + tomlInts(q.paramB) +
                "\nparam_a = " + tomlInts(q.paramA) + "\nparam_c = " + tomlInts(q.paramC) + "\n");
  for (const auto& [name, text] : s.verbatim) writeText(dir / name, text);
  // Removing a name that is not there is not an error.
  for (const auto& name : s.removed) fs::remove(dir / name);
}

// A folder that lasts as long as the object. It cannot be copied, since two owners would both
// delete the same folder.
class TempFolder {
 public:
  TempFolder() {
    // Test processes may run side by side: a random name each.
    static std::atomic<int> counter{0};
    std::random_device random;
    path_ = fs::temp_directory_path() / ("isles_packer_test_" + std::to_string(random()) + std::to_string(random()) +
                                         "_" + std::to_string(counter++));
    // Clears what may be left under this name, so the test starts from an empty folder.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // The error code keeps a failed clean-up from throwing out of the destructor, which would end
    // the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Writes the sources to a fresh folder and packs it. The folder is deleted on return and also when
// packing throws, so a refused case leaves nothing behind.
DataBlocks pack(const Sources& s) {
  TempFolder dir;
  writeFolder(dir.path(), s);
  return packDataFolder(dir.path());
}

// Reads two bytes with the low one first: 230, 0 is 230 and 0, 1 is 256. at() throws if either
// lies past the end.
uint16_t word(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

std::string textAt(const DataBlocks& d, TextRef r) {
  std::string out;
  // Runs up to the "$" that ends each text and leaves it out. There is no other bound, so the
  // reference must come from a pool that ends in "$"; deserialize refuses one that does not.
  for (const uint8_t* p = d.text(r); *p != '$'; ++p) out += static_cast<char>(*p);
  return out;
}

// The size of a MapRecord at `at`.
size_t mapRecordSize(const std::vector<uint8_t>& b, size_t at) {
  // Two words of size, then one byte per tile.
  size_t p = at + 4 + size_t{word(b, at)} * word(b, at + 2);
  // Four lists follow: exits, blocks, locks and characters, each a count byte and that many
  // entries of fixed length. A 20x12 house with one exit takes 4 + 240 + 11 + 1 + 1 + 1 = 258
  // bytes. Dungeon records have more after their lists, so this does not give their full size.
  for (const size_t record : {10, 5, 7, 6}) p += 1 + b.at(p) * record;
  return p - at;
}

// Expands a BlockAreaRecord as the game does, straight from the format.
std::vector<uint8_t> buildFromBank(const DataBlocks& d, size_t at, uint16_t& width, uint16_t& height) {
  const std::vector<uint8_t>& b = d.mapBank;
  // The two words count blocks here, not tiles: area 31 is 2 by 1, which makes 40x12 tiles.
  const size_t wB = word(b, at);
  const size_t hB = word(b, at + 2);
  width = static_cast<uint16_t>(20 * wB);
  height = static_cast<uint16_t>(12 * hB);
  std::vector<uint8_t> tiles(size_t{width} * height);
  for (size_t by = 0; by < hB; ++by) {
    for (size_t bx = 0; bx < wB; ++bx) {
      // One byte per block of the map, row by row, naming one of the 20 shared blocks.
      const size_t block = b.at(at + 4 + by * wB + bx);
      EXPECT_LT(block, 20u);
      for (size_t r = 0; r < 12; ++r) {
        // Block row r goes to map row 12 * by + r, starting at column 20 * bx. Blocks are stored
        // one after the other, 240 tiles each.
        for (size_t c = 0; c < 20; ++c)
          tiles[(12 * by + r) * width + 20 * bx + c] = d.areaBlocks.at(240 * block + 20 * r + c);
      }
    }
  }
  // Steps over the same four object lists as mapRecordSize to reach what just dungeon records
  // have: a spare byte, a count and the overrides.
  size_t p = at + 4 + wB * hB;
  for (const size_t record : {10, 5, 7, 6}) p += 1 + b.at(p) * record;
  EXPECT_EQ(b.at(p), 0) << "spare byte";
  const size_t overrides = b.at(p + 1);
  p += 2;
  // An override is 6 bytes: x and y as words, the tile, and a last byte that is not read here.
  // They are applied after all blocks are laid down, since they correct single tiles of the copied
  // blocks.
  for (size_t i = 0; i < overrides; ++i, p += 6) tiles.at(word(b, p + 2) * size_t{width} + word(b, p)) = b.at(p + 4);
  return tiles;
}

// The drawing as plain tile numbers, for comparing with a rebuilt dungeon.
std::vector<uint8_t> drawnTiles(const MapDraft& m) {
  std::vector<uint8_t> t;
  for (const uint32_t g : m.gids) t.push_back(static_cast<uint8_t>(g - m.firstGid));
  return t;
}

// ---- a good folder ----

class GoodFolder : public ::testing::Test {
 protected:
  // Writing and packing a whole folder is slow enough to do once for the suite. The tests share
  // the result and get it as const, so none can disturb another.
  static void SetUpTestSuite() {
    sources_ = new Sources(goodSources());
    data_ = new DataBlocks(pack(*sources_));
  }
  static void TearDownTestSuite() {
    delete data_;
    delete sources_;
  }
  static const Sources& sources() { return *sources_; }
  static const DataBlocks& data() { return *data_; }

 private:
  static Sources* sources_;
  static DataBlocks* data_;
};
Sources* GoodFolder::sources_ = nullptr;
DataBlocks* GoodFolder::data_ = nullptr;

TEST_F(GoodFolder, LaysOutTheMapBankInAreaOrder) {
  const DataBlocks& d = data();
  const std::vector<uint8_t>& b = d.mapBank;
  // The palette is kept at 6 bits a component, 768 bytes from 13 on. It ends at 781, where the
  // first record begins.
  for (size_t i = 0; i < 768; ++i) EXPECT_EQ(b[13 + i], sources().palette[i / 3][i % 3] >> 2) << "palette byte " << i;
  EXPECT_TRUE(std::all_of(b.begin(), b.begin() + 13, [](uint8_t v) { return v == 0; }));

  // Houses from 781 on, one after the other; then the dungeons, the arenas and the world.
  size_t at = 781;
  for (size_t a = 1; a <= 22; ++a) {
    EXPECT_EQ(d.areaTable[a], at) << "area " << a;
    // Each house must begin exactly where the last one ended. House 1 takes 258 bytes, so area 2
    // starts at 1039.
    at += mapRecordSize(b, at);
  }
  EXPECT_EQ(d.areaTable[30], at);
  // Areas without a map have their own number in the table. These are all below 781, where no
  // record can start.
  for (size_t a = 23; a <= 29; ++a) EXPECT_EQ(d.areaTable[a], a) << "placeholder " << a;
  // Just the order is checked for dungeons, because mapRecordSize does not count their overrides;
  // the arenas and the world are plain records and can be checked to the byte.
  EXPECT_LT(d.areaTable[30], d.areaTable[31]);
  EXPECT_LT(d.areaTable[31], d.worldArenaOffset);
  EXPECT_EQ(d.dungeonArenaOffset, d.worldArenaOffset + mapRecordSize(b, d.worldArenaOffset));
  EXPECT_EQ(d.worldMapOffset, d.dungeonArenaOffset + mapRecordSize(b, d.dungeonArenaOffset));
  // The world is area 0 but stored last, so its end must also be the end of the bank.
  EXPECT_EQ(d.areaTable[0], d.worldMapOffset);
  EXPECT_EQ(b.size(), d.worldMapOffset + mapRecordSize(b, d.worldMapOffset));
  EXPECT_EQ(word(b, d.areaTable[6]), 51);
  EXPECT_EQ(word(b, d.areaTable[6] + 2), 47);
  EXPECT_EQ(word(b, d.worldArenaOffset), 42);
  EXPECT_EQ(word(b, d.worldArenaOffset + 2), 24);
}

TEST_F(GoodFolder, WritesTheWorldRecordWithItsListsInFileOrder) {
  const std::vector<uint8_t>& b = data().mapBank;
  const size_t at = data().worldMapOffset;
  ASSERT_EQ(word(b, at), 30);
  ASSERT_EQ(word(b, at + 2), 20);
  EXPECT_EQ(b[at + 4], 100);  // tile (0, 0)
  EXPECT_EQ(b[at + 5], 1);
  // The lists begin after the 4 size bytes and 30 * 20 tiles. They run to the end of the bank
  // because nothing follows the world.
  const std::vector<uint8_t> lists(b.begin() + at + 4 + 600, b.end());
  // Positions and arrivals are words, low byte first; a tile, item, sprite or text number is a
  // single byte. An exit's area is a word as well, so an exit takes 10 bytes, a block 5, a lock 7
  // and a character 6.
  const std::vector<uint8_t> expected{2,                                // exits
                                      2, 0, 2, 0, 3, 0,  4, 0,  1,  0,  // (2, 2) to area 1, arriving at (3, 4)
                                      4, 0, 2, 0, 1, 0,  1, 0,  30, 0,  // (4, 2) to area 30
                                      1, 5, 0, 5, 0, 96,                // one block; an object inside its tile counts
                                      1, 6, 0, 6, 0, 2,  1, 2,          // one lock
                                      2, 7, 0, 7, 0, 3,  4, 29, 0,  19,
                                      0, 9, 34};  // tile objects: y at the bottom edge
  EXPECT_EQ(lists, expected);
}

TEST_F(GoodFolder, DungeonsRebuildExactlyFromSharedBlocksAndOverrides) {
  const DataBlocks& d = data();
  for (const int a : {30, 31}) {
    uint16_t w = 0;
    uint16_t h = 0;
    const std::vector<uint8_t> built = buildFromBank(d, d.areaTable[a], w, h);
    const MapDraft& drawn = sources().maps.at(areaFile(a));
    EXPECT_EQ(w, drawn.width) << a;
    EXPECT_EQ(h, drawn.height) << a;
    // Whichever blocks the cutter chose to store, shared blocks plus overrides must give back the
    // drawing tile for tile.
    EXPECT_EQ(built, drawnTiles(drawn)) << "area " << a;
  }
  // Neither dungeon has a "dark" property in the sources, so dungeons are dark unless told
  // otherwise, while houses and the world are not.
  EXPECT_EQ(d.darkAreaFlags[30], 1);
  EXPECT_EQ(d.darkAreaFlags[31], 1);
  EXPECT_EQ(d.darkAreaFlags[5], 1);  // a house marked dark
  EXPECT_EQ(d.darkAreaFlags[0], 0);
  EXPECT_EQ(d.darkAreaFlags[4], 0);
  EXPECT_EQ(d.darkAreaFlags[29], 0);
}

TEST_F(GoodFolder, CutsTheImagesIntoTheirBlocks) {
  const DataBlocks& d = data();
  // The first and last tile of the top row, the first of the next row and the last of all, where a
  // mistake in rows or columns would show.
  for (const size_t t : {0u, 15u, 16u, 239u}) {
    for (const size_t y : {0u, 15u}) {
      for (const size_t x : {0u, 9u, 15u}) {
        // Tile t takes 256 bytes in a row, no longer spread over the width of the sheet. The value
        // follows the formula goodSources drew it with.
        EXPECT_EQ(d.tileBank[256 * t + 16 * y + x], (t + 16 * y + x) % 256) << "tile " << t;
      }
    }
  }
  // Frame f of a strip is the 16x16 square at column 16 f.
  const std::vector<uint8_t>& walk = sources().images.at("sprites/player_walk.png").pixels;
  for (const size_t f : {0u, 7u}) {
    // In the strip a row is 128 pixels long; in the packed frame it is 16. Row 3, column 5 of
    // frame 7 comes from strip column 117.
    EXPECT_EQ(d.playerWalkFrames[256 * f + 16 * 3 + 5], walk[3 * 128 + 16 * f + 5]) << f;
  }
  const std::vector<uint8_t>& font = sources().images.at("font.png").pixels;
  // A glyph takes 7 * 8 = 56 bytes. Glyph 42 starts at column 294, so its last pixel is column 300
  // of row 7, the very last pixel of the image.
  EXPECT_EQ(d.font[56 * 42 + 7 * 7 + 6], font[7 * 301 + 7 * 42 + 6]);  // "Z", bottom right
  EXPECT_EQ(d.font[56 * 1], font[7]);
  EXPECT_TRUE(
      std::equal(d.heartIcon.begin(), d.heartIcon.end(), sources().images.at("sprites/heart.png").pixels.begin()));
  EXPECT_EQ(d.darknessMask[3], 255);
  EXPECT_EQ(d.darknessMask[4], 0);
}

TEST_F(GoodFolder, StoresTheTextsAsTheGameReadsThem) {
  const DataBlocks& d = data();
  const std::string names(d.itemNames.begin(), d.itemNames.end());
  // Each item name has a slot of 20 bytes: the text with its spaces turned into "@", filled up
  // with "@", and a "$" in the last byte.
  EXPECT_EQ(names.substr(0, 20), "ITEM@1@@@@@@@@@@@@@$");
  // 19 characters fill the slot completely, leaving room for the "$" and no filling. Item 20 has
  // index 19, hence the offset 19 * 20.
  EXPECT_EQ(names.substr(19 * 20, 20), "THE@TAVOSHIP@ENGINE$");
  EXPECT_EQ(textAt(d, d.characterTexts[12][0]), "NAME 12");
  // Unlike item names, character texts keep their spaces; a line break is stored as a carriage
  // return.
  EXPECT_EQ(textAt(d, d.characterTexts[12][2]), "HELP 12\rSECOND LINE");
  EXPECT_EQ(textAt(d, d.conversationMenu[3]), "@GOODBYE?@@@@@@@@@@");
  EXPECT_EQ(textAt(d, d.namePrefixes[2]), "HELLO< I AM ");
  // An empty text is just its "$", so reading it stops at once.
  EXPECT_EQ(textAt(d, d.namePrefixes[3]), "");
}

TEST_F(GoodFolder, FillsOnlyTheSequencePositionsTheGameReads) {
  const std::array<uint8_t, 1936>& q = data().sequenceTables;
  const SequencesDraft& want = sources().sequences;
  // Starts as all zeros, so the comparison of the whole array also shows that the gaps, such as 24
  // to 575, were left untouched.
  std::array<uint8_t, 1936> expected{};
  const auto put = [&](size_t at, const std::vector<int>& v) {
    for (size_t i = 0; i < v.size(); ++i) expected[at + i] = static_cast<uint8_t>(v[i]);
  };
  put(0, want.prefixCycle);
  put(576, want.counts);
  put(1376, want.kinds);
  // Places are stored as x, y pairs, ten for the world from 1776 and ten for the dungeons from
  // 1796.
  for (size_t i = 0; i < 10; ++i) {
    put(1776 + 2 * i, {want.worldPlaces[i].first, want.worldPlaces[i].second});
    put(1796 + 2 * i, {want.dungeonPlaces[i].first, want.dungeonPlaces[i].second});
  }
  put(1816, want.paramB);
  put(1856, want.paramA);
  // 20 entries from 1916 end exactly at 1936, the size of the table.
  put(1916, want.paramC);
  EXPECT_EQ(q, expected);
  EXPECT_EQ(q[1776], 12);
  EXPECT_EQ(q[1799], 8);  // dungeon place 1 is (17, 8)
}

TEST_F(GoodFolder, RoundTripsThroughTheBlob) {
  const std::vector<uint8_t> blob = data().serialize();
  const DataBlocks back = DataBlocks::deserialize(blob);
  // Writing the restored data again must give the same bytes, which covers the fields not compared
  // one by one below.
  EXPECT_EQ(back.serialize(), blob);
  EXPECT_EQ(back.hash(), data().hash());
  EXPECT_EQ(back.mapBank, data().mapBank);
  EXPECT_EQ(textAt(back, back.characterTexts[34][1]), "JOB 34");
  // The second packing uses another temporary folder with another name, so nothing of the path or
  // the time may find its way into the blob.
  EXPECT_EQ(data().serialize(), pack(sources()).serialize()) << "packing is deterministic";
}

TEST(Packer, AcceptsVariantsTiledWrites) {
  Sources s = goodSources();
  // A house may hold 20 characters; only battle grounds stop at 10.
  for (size_t i = 0; i < 20; ++i) s.maps[areaFile(3)].objects.push_back(characterAt(i, 1, 0, 0));
  // Another firstgid, flipped tiles, and properties written without a type.
  MapDraft& h = s.maps[areaFile(4)];
  // Set before fill, which adds it: tile 7 is written as GID 12.
  h.firstGid = 5;
  h.fill(7);
  // The top bit is Tiled's flag for a tile flipped left to right. The packer must strip it and
  // store plain tile 7.
  h.gids[0] = (7 + 5) | 0x80000000u;
  h.objects = {exitTo(1, 1, 0, 2, 3)};
  h.objects[0].propType = "";
  s.maps[areaFile(7)].mapProperties = R"(<property name="dark" type="bool" value="false"/>)";
  // An explicit false must win over the rule that dungeons are dark.
  s.maps[areaFile(31)].mapProperties = R"(<property name="dark" type="bool" value="false"/>)";
  const DataBlocks d = pack(s);
  const size_t at = d.areaTable[4];
  EXPECT_EQ(d.mapBank[at + 4], 7);
  EXPECT_EQ(d.mapBank[at + 5], 7);
  // After 4 size bytes and 240 tiles comes the count of exits.
  EXPECT_EQ(d.mapBank[at + 4 + 240], 1);  // one exit
  // Steps over the one exit of the house (1 + 10 bytes) and the two empty lists of blocks and
  // locks (1 byte each) to the count of characters.
  EXPECT_EQ(d.mapBank[d.areaTable[3] + 4 + 240 + 1 + 10 + 1 + 1], 20);
  EXPECT_EQ(d.darkAreaFlags[7], 0);
  EXPECT_EQ(d.darkAreaFlags[31], 0);
}

// ---- the cutter on its own ----

TEST(DungeonCutter, SharesEqualBlocksWithoutOverrides) {
  std::vector<uint8_t> a(60 * 24, 7);
  // Row 20, column 45 of a drawing 3 blocks wide and 2 high: the bottom right block, number 5 in
  // reading order.
  a[20 * 60 + 45] = 9;  // block (2, 1) differs
  const std::vector<uint8_t> b(240, 7);
  const pack::DungeonDrawing both[] = {{"a.tmx", 60, 24, a}, {"b.tmx", 20, 12, b}};
  const pack::CutResult cut = pack::cutDungeons(both);
  ASSERT_EQ(cut.blocks.size(), 2u);
  // The five equal blocks share number 0 and the changed one gets 1. The second drawing also uses
  // 0, so blocks are shared between dungeons too.
  EXPECT_EQ(cut.dungeons[0].blockNumbers, (std::vector<uint8_t>{0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(cut.dungeons[1].blockNumbers, (std::vector<uint8_t>{0}));
  EXPECT_TRUE(cut.dungeons[0].overrides.empty());
  EXPECT_EQ(pack::rebuildDungeon(cut.dungeons[0], cut.blocks), a);
}

TEST(DungeonCutter, ExpressesBlocksBeyondTwentyAsOverridesOfTheNearest) {
  // 25 blocks, each the plain block with one tile of its own changed: 20 are stored, the
  // other 5 are one override each away from the plain one or a chosen one.
  std::vector<uint8_t> tiles(500 * 12, 3);
  // Block b is changed in row b % 12 at its own column b % 20. Block 13 starts at column 260, so
  // row 1, column 273 becomes tile 113.
  for (size_t b = 0; b < 25; ++b) tiles[(b % 12) * 500 + b * 20 + b % 20] = static_cast<uint8_t>(100 + b);
  const pack::DungeonDrawing d[] = {{"d.tmx", 500, 12, tiles}};
  const pack::CutResult cut = pack::cutDungeons(d);
  EXPECT_EQ(cut.blocks.size(), 20u);
  // Each of the 25 blocks has one odd tile, so a leftover differs from a stored block in two
  // places: the stored one's odd tile must go back to 3 and its own must be put in. Five leftovers
  // make 10.
  EXPECT_EQ(cut.dungeons[0].overrides.size(), 5u * 2u) << "each leftover: its own tile and the chosen block's";
  EXPECT_EQ(pack::rebuildDungeon(cut.dungeons[0], cut.blocks), tiles);
  for (const uint8_t n : cut.dungeons[0].blockNumbers) EXPECT_LT(n, 20);
}

TEST(DungeonCutter, RefusesMoreThan255Overrides) {
  // 22 blocks, each a different solid fill: two blocks left over, 240 overrides each.
  std::vector<uint8_t> tiles(440 * 12);
  // Column divided by 20 gives the block number, so block 0 is all 0, block 1 all 1 and so on up
  // to 21. No two share a tile, which makes a leftover cost all of its 240.
  for (size_t i = 0; i < tiles.size(); ++i) tiles[i] = static_cast<uint8_t>((i % 440) / 20);
  const pack::DungeonDrawing d[] = {{"maps/area30.tmx", 440, 12, tiles}};
  try {
    pack::cutDungeons(d);
    FAIL() << "packed";
  } catch (const PackError& e) {
    EXPECT_STREQ(e.what(),
                 "maps/area30.tmx: needs 480 single-tile overrides, at most 255 fit; make more of its 20x12 blocks "
                 "alike (the dungeons have 22 different blocks, AreaBlocks holds 20)");
  }
}

// ---- refused sources ----

struct BadCase {
  // Also the name of the test, once characters that are not letters or digits are replaced.
  const char* name;
  // Gets a fresh goodSources and should break one thing, as the test demands exactly one refusal.
  std::function<void(Sources&)> breakIt;
  std::vector<std::string> expected;  // parts of the message: file, object, value
};

// Without this, googletest would print the case as raw bytes in its messages.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// Looks up any area, dungeons included, and throws if it has no map. Indexing s.maps directly
// would instead add an empty one.
MapDraft& house(Sources& s, int a) { return s.maps.at(areaFile(a)); }

// Each entry is a name, the breakage and the pieces of text the refusal must contain. The pieces
// are searched for one at a time, so their order in the message is not checked.
const BadCase BadCases[] = {
    {"palette component between expansions",
     [](Sources& s) { s.palette[5][1] = 127; },
     {"palette.gpl: line 10 (colour 5)", "green 127", "125 and 130"}},
    {"palette with 255 colours", [](Sources& s) { s.palette.pop_back(); }, {"palette.gpl", "has 255 colours"}},
    {"image of the wrong size",
     [](Sources& s) { s.images["sprites/heart.png"] = patternImage(12, 11, 0); },
     {"sprites/heart.png", "12x11", "must be 12x10"}},
    {"font of the wrong size",
     [](Sources& s) { s.images["font.png"] = patternImage(300, 8, 0); },
     {"font.png", "300x8", "301x8"}},
    {"PLTE colour unlike the game palette",
     [](Sources& s) { s.images["tiles.png"].plteRed = std::make_pair(size_t{17}, uint8_t{1}); },
     {"tiles.png: pixel (47, 0) index 17", "PLTE colour (1, ", "palette.gpl colour 17"}},
    {"index beyond a short PLTE",
     [](Sources& s) { s.images["sprites/ship.png"].plteEntries = 17; },
     {"sprites/ship.png: pixel (2, 0) index 19", "17-colour PLTE"}},
    {"true-colour PNG",
     [](Sources& s) { s.images["sprites/ship.png"].rgb = true; },
     {"sprites/ship.png", "not an indexed"}},
    {"darkness mask value other than 0 and 255",
     [](Sources& s) { s.images["sprites/darkness.png"].pixels[73 * 2 + 5] = 17; },
     {"sprites/darkness.png: pixel (5, 2) index 17", "only 0", "255"}},
    {"tileset tile count",
     [](Sources& s) { s.tsx.replace(s.tsx.find("tilecount=\"240\""), 15, "tilecount=\"239\""); },
     {"tiles.tsx", "tilecount 239", "must be 240"}},
    {"tileset image size",
     [](Sources& s) { s.tsx.replace(s.tsx.find("height=\"240\""), 12, "height=\"256\""); },
     {"tiles.tsx: image", "height 256"}},
    {"map narrower than the view",
     [](Sources& s) { house(s, 5) = plainMap(19, 12, 2); },
     {"maps/area05.tmx", "19x12", "20x12 view"}},
    {"map of 65536 tiles",
     [](Sources& s) { s.maps[areaFile(0)] = plainMap(256, 256, 1); },
     {"maps/area00.tmx", "256x256", "65536"}},
    {"arena of the wrong size",
     [](Sources& s) { s.maps["maps/arena_world.tmx"] = plainMap(40, 24, 5); },
     {"maps/arena_world.tmx", "40x24", "exactly 42x24"}},
    {"dark arena",
     [](Sources& s) {
       s.maps["maps/arena_dungeon.tmx"].mapProperties = R"(<property name="dark" type="bool" value="true"/>)";
     },
     {"maps/arena_dungeon.tmx", "dark true"}},
    {"dungeon not made of whole blocks",
     [](Sources& s) { s.maps[areaFile(31)] = plainMap(30, 12, 10); },
     {"maps/area31.tmx", "30x12", "whole 20x12 blocks"}},
    {"dungeon needing more than 255 overrides",
     [](Sources& s) {
       MapDraft& d = house(s, 30);
       // Fills area 30 with 20 solid blocks of tiles 0 to 19, which use up all the shared blocks.
       // Cell 2405 is row 12, column 5: 1 + 0 + 10 is GID 11, tile 10.
       for (size_t i = 0; i < d.gids.size(); ++i)
         d.gids[i] = static_cast<uint32_t>(1 + (i % 200) / 20 + 10 * ((i / 200) / 12));
       house(s, 31) = plainMap(40, 12, 50);
       // Two more solid blocks, tiles 60 and 61, that share nothing with the 20 before them. Both
       // have to be overridden in full, 2 * 240 = 480, and the refusal names area 31, where they
       // are.
       for (size_t i = 0; i < 480; ++i) house(s, 31).gids[i] = static_cast<uint32_t>(1 + 60 + (i % 40) / 20);
     },
     {"maps/area31.tmx: needs 480 single-tile overrides, at most 255"}},
    {"built dungeon beyond the area buffer",
     [](Sources& s) {
       // The 65728 bytes expected below are 65520 tiles, 4 bytes of size, 4 list counts and 20
       // exits of 10 bytes. Without the exits, 65528 would remain. By the same sum the empty
       // 255x255 world of the next case takes 65033.
       house(s, 30) = plainMap(420, 156, 10);  // 65520 tiles, fewer than 65536
       for (size_t i = 0; i < 20; ++i) house(s, 30).objects.push_back(exitTo(i, 0, 0, 1, 1));
     },
     {"maps/area30.tmx", "65728 bytes", "area buffer"}},
    {"MapBank overflow",
     [](Sources& s) { s.maps[areaFile(0)] = plainMap(255, 255, 1); },
     {"maps: the MapBank needs", "more than the 65536", "maps/area00.tmx 65033"}},
    {"more than 20 objects in a list",
     [](Sources& s) {
       // Column i % 20 keeps the 21st lock inside the 20-wide house, so the count is the one thing
       // wrong.
       for (size_t i = 0; i < 21; ++i) house(s, 3).objects.push_back(lockAt(i % 20, 2, 0, 0, 0));
     },
     {"maps/area03.tmx: locks", "21 objects", "at most 20"}},
    {"more than 10 characters where battles start",
     [](Sources& s) {
       // Area 0 already has two characters, so nine more make 11.
       for (size_t i = 0; i < 9; ++i) s.maps[areaFile(0)].objects.push_back(characterAt(i, 10, 0, 0));
     },
     {"maps/area00.tmx: characters", "11 objects", "tile 230"}},
    {"more than 10 characters in a dungeon",
     [](Sources& s) {
       // Area 30 has one character of its own; ten more make 11, one above the limit.
       for (size_t i = 0; i < 10; ++i) house(s, 30).objects.push_back(characterAt(i, 10, 0, 0));
     },
     {"maps/area30.tmx: characters", "11 objects"}},
    {"object outside the map",
     [](Sources& s) { house(s, 3).objects.push_back(blockAt(20, 3, 96)); },
     {"maps/area03.tmx: blocks object 0 (id", "tile (20, 3)", "outside the 20x12 map"}},
    {"object above the map",
     [](Sources& s) {
       // Built by hand because lockAt takes unsigned tiles. y -4 must be rounded down to row -1;
       // cutting off the fraction would give row 0 and let the object through.
       house(s, 3).objects.push_back(
           {"locks", 16, -4, false, {{"openTile", "1"}, {"requiredItem", "0"}, {"rewardItem", "0"}}});
     },
     {"maps/area03.tmx: locks object 0", "tile (1, -1)"}},
    {"exit to an area without a record",
     [](Sources& s) { house(s, 3).objects[0] = exitTo(10, 11, 25, 2, 3); },
     {"maps/area03.tmx: exits object 0 (id", "area 25 names no record", "0-22, 30, 31"}},
    {"exit to a placeholder area",
     [](Sources& s) { house(s, 3).objects[0] = exitTo(10, 11, 29, 2, 3); },
     {"maps/area03.tmx: exits object 0", "area 29 names no record"}},
    {"exit arriving outside its destination",
     [](Sources& s) { house(s, 8).objects.push_back(exitTo(1, 1, 1, 20, 3)); },
     {"maps/area08.tmx: exits object 1", "arrival (20, 3)", "20x12 map of area 1"}},
    {"exit arriving outside a dungeon's built size",
     [](Sources& s) { house(s, 8).objects.push_back(exitTo(1, 1, 31, 5, 12)); },
     {"maps/area08.tmx: exits object 1", "arrival (5, 12)", "40x12 map of area 31"}},
    {"walkable block tile",
     [](Sources& s) { house(s, 9).objects.push_back(blockAt(3, 3, 94)); },
     {"maps/area09.tmx: blocks object 0", "tile 94", "walkable"}},
    {"lock wanting an item that does not exist",
     [](Sources& s) { house(s, 10).objects.push_back(lockAt(3, 3, 5, 22, 0)); },
     {"maps/area10.tmx: locks object 0", "requiredItem 22", "0 for none, 1-21"}},
    {"chest giving an item that does not exist",
     [](Sources& s) { house(s, 10).objects.push_back(lockAt(3, 3, 5, 0, 22)); },
     {"maps/area10.tmx: locks object 0", "rewardItem 22"}},
    {"lock opening to a tile that does not exist",
     [](Sources& s) { house(s, 10).objects.push_back(lockAt(3, 3, 240, 0, 0)); },
     {"maps/area10.tmx: locks object 0", "openTile 240"}},
    {"character sprite beyond 9",
     [](Sources& s) { house(s, 11).objects.push_back(characterAt(3, 3, 10, 0)); },
     {"maps/area11.tmx: characters object 0", "sprite 10", "0-9"}},
    {"character text beyond 34",
     [](Sources& s) { house(s, 11).objects.push_back(characterAt(3, 3, 0, 35)); },
     {"maps/area11.tmx: characters object 0", "text 35", "0-34"}},
    {"missing property",
     [](Sources& s) { house(s, 12).objects[0].props.pop_back(); },
     {"maps/area12.tmx: exits object 0", "no int property area"}},
    {"property that is not an int",
     [](Sources& s) {
       // The first property of an exit is arrivalX.
       house(s, 12).objects[0].props[0].second = "3.5";
       // Applies to all three properties, yet the object is expected to give one refusal, about
       // the first.
       house(s, 12).objects[0].propType = "float";
     },
     {"maps/area12.tmx: exits object 0", "property arrivalX '3.5' (float)", "must be an int"}},
    {"missing map", [](Sources& s) { s.removed.push_back(areaFile(7)); }, {"maps/area07.tmx", "missing"}},
    {"map for an area without a record",
     [](Sources& s) { s.maps[areaFile(25)] = plainMap(20, 12, 1); },
     {"maps/area25.tmx", "not an area map name"}},
    {"area drawn twice under two names",
     [](Sources& s) { s.maps["maps/area7.tmx"] = plainMap(20, 12, 1); },
     {"maps/area7.tmx", "not an area map name"}},
    {"empty tile", [](Sources& s) { house(s, 13).gids[2 * 20 + 3] = 0; }, {"maps/area13.tmx: tile (3, 2)", "empty"}},
    {"GID beyond the tileset",
     [](Sources& s) { house(s, 13).gids[5] = 241; },
     {"maps/area13.tmx: tile (5, 0)", "GID 241", "firstgid 1"}},
    {"tile layer with too few tiles",
     [](Sources& s) { house(s, 13).gids.pop_back(); },
     {"maps/area13.tmx: tile layer 'ground'", "239 tiles", "needs 240"}},
    {"another tileset",
     [](Sources& s) { house(s, 14).tileset = "../other.tsx"; },
     {"maps/area14.tmx", "'../other.tsx'", "tiles.tsx"}},
    {"second tile layer",
     [](Sources& s) {
       house(s, 14).extraLayers =
           R"( <layer id="9" name="more" width="20" height="12"><data encoding="csv">1</data></layer>)";
     },
     {"maps/area14.tmx", "more than one tile layer"}},
    {"unknown object layer",
     [](Sources& s) { house(s, 14).extraLayers = R"( <objectgroup id="9" name="exit"/>)"; },
     {"maps/area14.tmx", "object layer 'exit'", "none of exits"}},
    {"broken XML",
     [](Sources& s) { s.verbatim[areaFile(15)] = "<?xml version=\"1.0\"?>\n<map width=\"20\"\n<oops"; },
     {"maps/area15.tmx: line", "not well-formed XML"}},
    {"item name longer than 19",
     [](Sources& s) { s.texts.itemNames[3] = "A VERY LONG ITEM NAME"; },
     {"texts.toml: item_names[3] (item 4)", "'A VERY LONG ITEM NAME'", "21 characters, at most 19"}},
    {"comma in a character's job",
     [](Sources& s) { s.texts.characters[4][1] = "I FISH, MOSTLY"; },
     {"texts.toml: character 4 job", "'I FISH, MOSTLY'", "',' (code 44)", "no glyph"}},
    {"full stop in a help text",
     [](Sources& s) { s.texts.characters[6][2] = "GO NORTH."; },
     {"texts.toml: character 6 help", "(code 46)", "write \";\""}},
    {"lower case in a menu line",
     [](Sources& s) { s.texts.menu[1] = "@What?"; },
     {"texts.toml: menu[1]", "'h' (code 104)", "capital letters"}},
    {"line break in a name prefix",
     [](Sources& s) { s.texts.prefixes[1] = "MY NAME\nIS "; },
     {"texts.toml: name_prefixes[1]", "(code 10)", "one line"}},
    {"help text of four lines",
     [](Sources& s) { s.texts.characters[2][2] = "ONE\nTWO\nTHREE\nFOUR"; },
     {"texts.toml: character 2 help", "4 lines", "shows 3"}},
    {"help line longer than the box",
     [](Sources& s) { s.texts.characters[2][2] = "SHORT\n" + std::string(39, 'X'); },
     {"texts.toml: character 2 help", "line 2", "38 characters"}},
    {"name too long for the longest prefix",
     [](Sources& s) { s.texts.characters[0][0] = std::string(23, 'N'); },
     {"texts.toml: character 0 name", "23 characters, at most 22", "16 characters"}},
    {"line break in a name",
     [](Sources& s) { s.texts.characters[0][0] = "BOB\nSMITH"; },
     {"texts.toml: character 0 name", "(code 10)"}},
    {"34 characters",
     [](Sources& s) { s.texts.characters.pop_back(); },
     {"texts.toml", "34 [[characters]] tables", "must have 35"}},
    {"20 item names",
     [](Sources& s) { s.texts.itemNames.pop_back(); },
     {"texts.toml", "item_names has 20 entries", "must have 21"}},
    {"TOML syntax error",
     [](Sources& s) { s.verbatim["texts.toml"] = "item_names = [\"A\",\n  = 3\n"; },
     {"texts.toml: line 2"}},
    {"monster count above the list's capacity",
     [](Sources& s) { s.sequences.counts[3] = 6; },
     {"sequences.toml: monster_counts[3]", "6 lies outside 1-5"}},
    {"prefix index beyond the prefixes",
     [](Sources& s) { s.sequences.prefixCycle[23] = 4; },
     {"sequences.toml: name_prefix_cycle[23]", "4 lies outside 0-3"}},
    {"byte value beyond 255", [](Sources& s) { s.sequences.paramA[59] = 256; }, {"sequences.toml: param_a[59]", "256"}},
    {"short sequence",
     [](Sources& s) { s.sequences.kinds.pop_back(); },
     {"sequences.toml", "monster_kinds has 19 entries", "must have 20"}},
    {"monster place outside the arena",
     [](Sources& s) {
       // The arena has columns 0 to 41, so 42 is the first one outside.
       s.sequences.worldPlaces[2] = {42, 3};
     },
     {"sequences.toml: world_places[2]", "(42, 3)", "outside the 42x24 arena"}},
    {"monster place on a solid tile",
     [](Sources& s) {
       // Inside the map, but on the solid border of tile 230.
       s.sequences.dungeonPlaces[0] = {0, 0};
     },
     {"sequences.toml: dungeon_places[0]", "(0, 0)", "tile 230 of maps/arena_dungeon.tmx"}},
};

class Refused : public ::testing::TestWithParam<BadCase> {};

TEST_P(Refused, NamesFileObjectAndValue) {
  // Built anew for every case, so one breakage cannot carry over into the next.
  Sources s = goodSources();
  GetParam().breakIt(s);
  try {
    // Just a FolderRefused is caught below; an exception of another type ends the test as a
    // failure.
    pack(s);
    FAIL() << "packed without complaint";
  } catch (const FolderRefused& e) {
    for (const std::string& part : GetParam().expected) {
      EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << "\"" << part << "\" not in: " << e.what();
    }
    // One thing broken is one refusal: nothing else is refused because of it.
    EXPECT_EQ(e.total(), 1u) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Packer, Refused, ::testing::ValuesIn(BadCases), [](const auto& p) {
  std::string n = p.param.name;
  // googletest allows letters, digits and underscores in a test name. Two cases whose names differ
  // in punctuation alone would end up with the same one, which it does not accept.
  for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
});

// A caller that catches PackError also gets the refusal of a whole folder, not just those of the
// single-file readers.
TEST(Packer, RefusesAFolderThatIsNotThere) { EXPECT_THROW(packDataFolder("/nonexistent/isles-data"), PackError); }

// ---- the blob ----

class Blob : public ::testing::Test {
 protected:
  // Packed once for the suite. The tests damage copies, so the shared bytes stay whole.
  static void SetUpTestSuite() { blob_ = new std::vector<uint8_t>(pack(goodSources()).serialize()); }
  static void TearDownTestSuite() { delete blob_; }
  static const std::vector<uint8_t>& blob() { return *blob_; }

 private:
  static std::vector<uint8_t>* blob_;
};
std::vector<uint8_t>* Blob::blob_ = nullptr;

TEST_F(Blob, RefusesAnythingSerializeDidNotWrite) {
  struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
  };
  // Covers the length, the header and the payload. The version is at byte 8 and the checksum at
  // 16; flipping one bit of the payload leaves the length right, so the checksum has to catch it.
  const Damage damages[] = {
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"header only", [](std::vector<uint8_t>& b) { b.resize(24); }},
      {"cut short", [](std::vector<uint8_t>& b) { b.pop_back(); }},
      {"one byte more", [](std::vector<uint8_t>& b) { b.push_back(0); }},
      {"other magic", [](std::vector<uint8_t>& b) { b[0] ^= 1; }},
      {"other version", [](std::vector<uint8_t>& b) { b[8] ^= 1; }},
      {"payload byte flipped", [](std::vector<uint8_t>& b) { b[1000] ^= 0x40; }},
      {"checksum flipped", [](std::vector<uint8_t>& b) { b[16] ^= 1; }},
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> b = blob();
    d.apply(b);
    EXPECT_THROW(DataBlocks::deserialize(b), DataError) << d.what;
  }
}

TEST_F(Blob, RefusesTextsThatLeaveThePool) {
  const DataBlocks good = DataBlocks::deserialize(blob());
  struct Fault {
    const char* what;
    std::function<void(DataBlocks&)> apply;
  };
  // These faults are made in the unpacked data and then serialized again, so header and checksum
  // match and the content itself has to be checked. Each goes just over its limit: an offset equal
  // to the pool's size, 65537 bytes for 65536, and 780 bytes where the palette ends at 781.
  const Fault faults[] = {
      {"reference past the pool",
       [](DataBlocks& d) { d.conversationMenu[2].offset = static_cast<uint32_t>(d.textPool.size()); }},
      {"pool without its last \"$\"", [](DataBlocks& d) { d.textPool.back() = 'A'; }},
      {"item name without \"$\"", [](DataBlocks& d) { d.itemNames[20 * 4 + 19] = '@'; }},
      {"MapBank beyond 65536", [](DataBlocks& d) { d.mapBank.resize(65537); }},
      {"MapBank without its palette", [](DataBlocks& d) { d.mapBank.resize(780); }},
  };
  for (const Fault& f : faults) {
    // A fresh copy each time, so the faults do not add up and each must be refused by itself.
    DataBlocks d = good;
    f.apply(d);
    EXPECT_THROW(DataBlocks::deserialize(d.serialize()), DataError) << f.what;
  }
}

// ---- the game's own data ----

TEST(BuiltInData, IsTheDataFolderPacked) {
  const fs::path dir = fs::path(ISLES_SOURCE_DIR) / "data";
  const DataBlocks packed = packDataFolder(dir);
  // Fails when something in data/ was changed and the program was not built with a newly packed
  // blob. Comparing hashes covers all the blocks at once.
  EXPECT_EQ(builtInData().hash(), packed.hash()) << "the embedded blob is older than data/";
  EXPECT_LE(packed.mapBank.size(), MapBankCapacity);
  // The real world map is 230 by 150 tiles, read from the first two words of its record.
  EXPECT_EQ(word(packed.mapBank, packed.worldMapOffset), 230);
  EXPECT_EQ(word(packed.mapBank, packed.worldMapOffset + 2), 150);
}

}  // namespace
}  // namespace isles
