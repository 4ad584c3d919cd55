// SPDX-License-Identifier: MIT
// Tiled maps (.tmx) and the tileset (.tsx), read with pugixml. Only what a map record
// can hold is accepted: one fixed-size CSV tile layer over the one external tileset, and
// the four object layers with integer properties.
#include <charconv>
#include <cmath>
#include <pugixml.hpp>
#include <string_view>

#include "base/quote.h"
#include "data/pack/packer.h"
#include "data/pack/refusals.h"

namespace isles::pack {

namespace {

// Tiled keeps flips and rotations in the top bits of a GID.
constexpr uint32_t GidFlagBits = 0xF0000000u;

// Fills the caller's document. Nodes taken from it are only handles into it, so it must stay alive
// as long as they are used.
void parseXml(pugi::xml_document& doc, const std::string& file, const std::vector<uint8_t>& bytes) {
  const pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size());
  if (!result) {
    const auto offset = static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0));
    size_t line = 1;
    // The parser reports a byte offset; the line is 1 plus the line feeds before it. The offset is
    // held between 0 and the end of the bytes.
    for (size_t i = 0; i < offset && i < bytes.size(); ++i) line += bytes[i] == '\n';
    throw PackError(file + ": line " + std::to_string(line) + ": not well-formed XML: " + result.description());
  }
}

// The whole string must be the number: empty text, blanks, a leading "+", trailing characters and
// values too large for T all give nothing. For an unsigned T a minus sign is refused too.
template <class T>
std::optional<T> parseInteger(std::string_view s) {
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

// A required integer attribute within [lo, hi].
int64_t intAttribute(const pugi::xml_node& node, const char* attribute, int64_t lo, int64_t hi,
                     const std::string& where) {
  const pugi::xml_attribute a = node.attribute(attribute);
  if (!a) throw PackError(where + ": no " + attribute + " attribute");
  const std::optional<int64_t> v = parseInteger<int64_t>(a.value());
  if (!v) throw PackError(where + ": " + attribute + " " + quotedValue(a.value()) + " is not an integer");
  if (*v < lo || *v > hi) {
    // Equal bounds stand for a fixed value, so the message then says "must be 16" instead of
    // naming a range.
    throw PackError(where + ": " + attribute + " " + std::to_string(*v) + " must be " + std::to_string(lo) +
                    (hi == lo ? "" : "-" + std::to_string(hi)));
  }
  return *v;
}

// An optional attribute, when present, must have the given value.
void expectAttribute(const pugi::xml_node& node, const char* attribute, std::string_view wanted,
                     const std::string& where) {
  const pugi::xml_attribute a = node.attribute(attribute);
  if (a && std::string_view(a.value()) != wanted) {
    throw PackError(where + ": " + attribute + " " + quotedValue(a.value()) + " must be " + quotedValue(wanted));
  }
}

// Compares the paths as text after folding "." and ".."; the disk is not consulted, so links are
// not followed and the names must match in case.
bool samePath(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.lexically_normal() == b.lexically_normal();
}

// The first property with the name decides. An absent one gives nothing, which the caller can tell
// from an explicit false, and a missing type is accepted if the value reads true or false.
std::optional<bool> boolProperty(const pugi::xml_node& properties, const char* key, const std::string& where) {
  for (const pugi::xml_node p : properties.children("property")) {
    if (std::string_view(p.attribute("name").value()) != key) continue;
    const std::string_view type = p.attribute("type").value();
    const std::string_view value = p.attribute("value").value();
    if ((type != "bool" && !type.empty()) || (value != "true" && value != "false")) {
      throw PackError(where + ": property " + key + " " + quotedValue(value) + " must be a bool (true or false)");
    }
    return value == "true";
  }
  return std::nullopt;
}

// Tile numbers of the one CSV layer.
std::vector<uint8_t> readTileLayer(const pugi::xml_node& layer, uint16_t width, uint16_t height, int64_t firstGid,
                                   const std::string& file) {
  const std::string where = file + ": tile layer " + quotedValue(layer.attribute("name").value());
  // The layer repeats the map's size and must agree with it, since the tiles are later addressed
  // by the map's width.
  intAttribute(layer, "width", width, width, where);
  intAttribute(layer, "height", height, height, where);
  const pugi::xml_node data = layer.child("data");
  if (!data || std::string_view(data.attribute("encoding").value()) != "csv" || data.attribute("compression")) {
    throw PackError(where + ": tile layer data must be stored as CSV (Map Properties: Tile Layer Format CSV)");
  }
  if (data.child("chunk")) throw PackError(where + ": is an infinite layer; maps must be fixed size");

  const size_t count = size_t{width} * height;
  std::vector<uint8_t> tiles;
  tiles.reserve(count);
  // A view into the document's text. A data element without text gives an empty view, which the
  // count after the loop refuses.
  const std::string_view csv = data.text().get();
  size_t at = 0;
  // A run of commas and blanks counts as one separator. Two commas in a row therefore add no tile;
  // the gap shows only as a wrong total at the end.
  while (at < csv.size()) {
    while (at < csv.size() &&
           (csv[at] == ',' || csv[at] == ' ' || csv[at] == '\n' || csv[at] == '\r' || csv[at] == '\t'))
      ++at;
    if (at == csv.size()) break;
    size_t end = at;
    while (end < csv.size() && csv[end] != ',' && csv[end] != ' ' && csv[end] != '\n' && csv[end] != '\r' &&
           csv[end] != '\t')
      ++end;
    const std::string_view item = csv.substr(at, end - at);
    at = end;
    const size_t n = tiles.size();
    // Checked before the item is parsed, so the positions named in the messages below lie inside
    // the map.
    if (n == count) throw PackError(where + ": holds more than the " + std::to_string(count) + " tiles of the map");
    // Built only when a message needs it. Tiles run row by row: in a map 20 wide, n = 45 is column
    // 5, row 2.
    const auto tile = [&] {
      return file + ": tile (" + std::to_string(n % width) + ", " + std::to_string(n / width) + ")";
    };
    // Unsigned, because a flag in the top bit makes the number larger than a signed 32-bit integer
    // holds.
    const std::optional<uint32_t> raw = parseInteger<uint32_t>(item);
    if (!raw) throw PackError(tile() + ": " + quotedValue(item) + " is not a GID");
    // The flags are dropped, so a flipped tile is taken as the plain one: 2147483653 becomes GID
    // 5, which with firstgid 1 is tile 4.
    const int64_t gid = *raw & ~GidFlagBits;
    if (gid == 0) throw PackError(tile() + ": is empty; every tile of the map must be drawn");
    // Both ends are checked before the subtraction is narrowed to a byte, so no GID can wrap round
    // to another tile.
    if (gid < firstGid || gid - firstGid >= static_cast<int64_t>(TileCount)) {
      throw PackError(tile() + ": GID " + std::to_string(gid) + " is not a tile of tiles.tsx (firstgid " +
                      std::to_string(firstGid) + ", " + std::to_string(TileCount) + " tiles)");
    }
    tiles.push_back(static_cast<uint8_t>(gid - firstGid));
  }
  if (tiles.size() != count) {
    throw PackError(where + ": holds " + std::to_string(tiles.size()) + " tiles, the " + std::to_string(width) + "x" +
                    std::to_string(height) + " map needs " + std::to_string(count));
  }
  return tiles;
}

// A pixel coordinate's tile; the caller checks it lies inside the map.
int64_t tileOf(double pixels, const std::string& where, const char* axis) {
  // Converting a NaN or a huge double to an integer is undefined, so both are refused before the
  // cast.
  if (!std::isfinite(pixels) || std::fabs(pixels) > 1e9) {
    throw PackError(where + ": " + axis + " " + std::to_string(pixels) + " is not a position on the map");
  }
  // Rounds down instead of towards zero: x = -1 gives tile -1, which the caller can see is
  // outside, where plain truncation would give tile 0.
  return static_cast<int64_t>(std::floor(pixels / TileSize));
}

// A missing coordinate counts as 0. The text must be a number to its last character; "inf" and
// "nan" do parse, and tileOf refuses them.
double coordinate(const pugi::xml_node& object, const char* axis, const std::string& where) {
  const pugi::xml_attribute a = object.attribute(axis);
  if (!a) return 0.0;
  const std::string_view text = a.value();
  double v = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) {
    throw PackError(where + ": " + axis + " " + quotedValue(text) + " is not a number");
  }
  return v;
}

// Reads the objects in file order. Each keeps a label with its layer, index and id in `where`, so
// that a later check can still name the object after the XML is gone.
std::vector<MapObject> readObjects(const pugi::xml_node& group, const std::string& layerWhere) {
  std::vector<MapObject> objects;
  size_t index = 0;
  for (const pugi::xml_node node : group.children("object")) {
    MapObject object;
    const std::string id = node.attribute("id") ? escaped(node.attribute("id").value()) : "none";
    object.where = layerWhere + " object " + std::to_string(index) + " (id " + id + ")";
    if (node.attribute("template")) {
      throw PackError(object.where + ": comes from the template " + quotedValue(node.attribute("template").value()) +
                      "; detach it in Tiled so that its properties are in the map");
    }
    // The type (older Tiled) or class (newer Tiled) attribute is only a label for editing.
    const double x = coordinate(node, "x", object.where);
    // A tile object's y is its bottom edge, a rectangle's or point's its top.
    const double y = coordinate(node, "y", object.where) - (node.attribute("gid") ? 1.0 : 0.0);
    object.tileX = tileOf(x, object.where, "x");
    // For a tile object at y = 32 the pixel taken off above gives 31 and so row 1, the row it
    // stands in; 32 itself would already be row 2.
    object.tileY = tileOf(y, object.where, "y");
    // An object without a properties element gives an empty node here, and the loop does nothing.
    for (const pugi::xml_node p : node.child("properties").children("property")) {
      const std::string key = p.attribute("name").value();
      const std::string_view type = p.attribute("type").value();
      const std::string_view value = p.attribute("value").value();
      const std::optional<int64_t> v = parseInteger<int64_t>(value);
      // A property without a type is accepted if its value is an integer, though the message calls
      // such a type "string".
      if ((type != "int" && !type.empty()) || !v) {
        throw PackError(object.where + ": property " + escaped(key) + " " + quotedValue(value) + " (" +
                        (type.empty() ? std::string("string") : escaped(type)) + ") must be an int");
      }
      for (const auto& [k, previous] : object.properties) {
        // MapObject::property returns the first match, so a second value under the same name would
        // go unseen.
        if (k == key) throw PackError(object.where + ": property " + escaped(key) + " is given twice");
      }
      object.properties.emplace_back(key, *v);
    }
    objects.push_back(std::move(object));
    ++index;
  }
  return objects;
}

// The map element's own attributes: orthogonal, finite, 16x16 tiles, a size the view and
// the map record can hold.
void readMapSize(const pugi::xml_node& map, const std::string& file, MapSource& out) {
  expectAttribute(map, "orientation", "orthogonal", file);
  expectAttribute(map, "infinite", "0", file);
  intAttribute(map, "tilewidth", TileSize, TileSize, file);
  intAttribute(map, "tileheight", TileSize, TileSize, file);
  // The range keeps both sides within uint16_t for the casts below.
  const int64_t w = intAttribute(map, "width", 1, 65535, file);
  const int64_t h = intAttribute(map, "height", 1, 65535, file);
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  if (w < BlockWidth || h < BlockHeight) {
    throw PackError(file + ": map size " + size + " is smaller than the 20x12 view");
  }
  // The product is taken in 64 bits and cannot overflow. 255x257 is 65535 tiles and passes,
  // 256x256 is 65536 and does not.
  if (w * h >= 65536) {
    throw PackError(file + ": map size " + size + " has " + std::to_string(w * h) +
                    " tiles; a map record holds fewer than 65536");
  }
  out.width = static_cast<uint16_t>(w);
  out.height = static_cast<uint16_t>(h);
}

// What the map's children may be, in the order Tiled writes them: one external tileset
// (tiles.tsx), one tile layer after it, each object layer at most once, the map's
// properties. Anything else (editor settings) does not reach the game.
class MapChildren {
 public:
  // `file` and `out` are kept by reference and must outlive this object. The map's folder is taken
  // from `name`, relative to the data folder, to resolve the tileset's path.
  MapChildren(const std::string& name, const std::string& file, MapSource& out)
      : mapFolder_(std::filesystem::path(name).parent_path()), file_(file), out_(out) {}

  // Called once for each child in file order. The map's width and height must already be set in
  // `out`, because the tile layer is measured against them.
  void read(const pugi::xml_node& child) {
    const std::string_view tag = child.name();
    if (tag == "tileset") {
      tileset(child);
    } else if (tag == "layer") {
      if (++layers_ > 1) throw PackError(file_ + ": has more than one tile layer");
      // The GIDs can be turned into tile numbers only once the tileset has given its firstgid.
      if (tilesets_ == 0) throw PackError(file_ + ": the tile layer comes before the tileset");
      out_.tiles = readTileLayer(child, out_.width, out_.height, firstGid_, file_);
    } else if (tag == "objectgroup") {
      objectLayer(child);
    } else if (tag == "properties") {
      out_.dark = boolProperty(child, "dark", file_);
    } else if (tag == "group" || tag == "imagelayer") {
      throw PackError(file_ + ": has a " + std::string(tag) +
                      "; a map holds one tile layer and the object layers exits, blocks, locks, characters");
    }
  }

  // Call after the last child, as only then is it known that something is absent. Object layers
  // are not required: one that is missing leaves its list empty.
  void finish() const {
    if (tilesets_ == 0) throw PackError(file_ + ": uses no tileset; it needs tiles.tsx");
    if (layers_ == 0) throw PackError(file_ + ": has no tile layer");
  }

 private:
  // The position in this array picks the list in objectLayer and the flag in seen_, so all three
  // must keep the same order.
  static constexpr std::array<const char*, 4> LayerNames{"exits", "blocks", "locks", "characters"};

  void tileset(const pugi::xml_node& child) {
    if (++tilesets_ > 1) throw PackError(file_ + ": uses more than one tileset; only tiles.tsx");
    const std::string source = child.attribute("source").value();
    // The source is relative to the map's own folder: "../tiles.tsx" in a map under "maps" folds
    // to "tiles.tsx". An embedded tileset has no source and is refused.
    if (source.empty() || !samePath(mapFolder_ / source, "tiles.tsx")) {
      throw PackError(file_ + ": tileset " + (source.empty() ? std::string("(embedded)") : quotedValue(source)) +
                      " must be the external tileset tiles.tsx of the data folder");
    }
    // The upper bound is the largest GID that leaves the four flag bits clear.
    firstGid_ = intAttribute(child, "firstgid", 1, 0x0FFFFFFF, file_ + ": tileset");
  }

  void objectLayer(const pugi::xml_node& child) {
    const std::string layerName = child.attribute("name").value();
    size_t k = 0;
    while (k < LayerNames.size() && layerName != LayerNames[k]) ++k;
    // k has run to the end without a match; an unknown layer is refused instead of being dropped,
    // so a misspelt name does not lose its objects.
    if (k == LayerNames.size()) {
      throw PackError(file_ + ": object layer " + quotedValue(layerName) +
                      " is none of exits, blocks, locks, characters");
    }
    if (seen_[k]) throw PackError(file_ + ": object layer " + layerName + " appears twice");
    seen_[k] = true;
    // Listed in the order of LayerNames, so that k finds the list that goes with the name.
    std::vector<MapObject>* const lists[] = {&out_.exits, &out_.blocks, &out_.locks, &out_.characters};
    *lists[k] = readObjects(child, file_ + ": " + layerName);
  }

  const std::filesystem::path mapFolder_;
  const std::string& file_;
  MapSource& out_;
  // Stays 0 until the tileset is read; read() refuses a tile layer before that.
  int64_t firstGid_ = 0;
  size_t tilesets_ = 0;
  size_t layers_ = 0;
  std::array<bool, LayerNames.size()> seen_{};
};

}  // namespace

// For required properties: an absent one throws with the object's label, so a caller gets a real
// value and needs no default.
int64_t MapObject::property(const std::string& key) const {
  for (const auto& [k, v] : properties) {
    if (k == key) return v;
  }
  throw PackError(where + ": has no int property " + escaped(key));
}

// Keeps nothing from the file: it returns if the tileset has the expected layout and throws at the
// first difference.
void checkTileset(const std::filesystem::path& dir, const std::string& name) {
  const std::string file = shownName(name);
  const std::vector<uint8_t> bytes = readFile(dir, name, TiledFileLimit);
  pugi::xml_document doc;
  parseXml(doc, file, bytes);
  const pugi::xml_node ts = doc.child("tileset");
  if (!ts) throw PackError(file + ": no <tileset> element");
  intAttribute(ts, "tilewidth", TileSize, TileSize, file);
  intAttribute(ts, "tileheight", TileSize, TileSize, file);
  intAttribute(ts, "tilecount", TileCount, TileCount, file);
  intAttribute(ts, "columns", 16, 16, file);
  // Spacing and margin may be left out, but intAttribute refuses an absent attribute, so they are
  // tested only when present.
  if (ts.attribute("spacing")) intAttribute(ts, "spacing", 0, 0, file);
  if (ts.attribute("margin")) intAttribute(ts, "margin", 0, 0, file);
  const pugi::xml_node image = ts.child("image");
  if (!image) throw PackError(file + ": no <image> of the tile sheet");
  const std::string source = image.attribute("source").value();
  // Resolved from the tileset's folder, and the result must be tiles.png at the top of the data
  // folder. A missing source gives an empty string and fails here too.
  if (!samePath(std::filesystem::path(name).parent_path() / source, "tiles.png")) {
    throw PackError(file + ": image source " + quotedValue(source) + " must be tiles.png beside it");
  }
  // With 16 columns of 16-pixel tiles, 256x240 pixels make 15 rows, or 240 tiles.
  intAttribute(image, "width", 256, 256, file + ": image");
  intAttribute(image, "height", 240, 240, file + ": image");
}

MapSource readTmx(const std::filesystem::path& dir, const std::string& name) {
  const std::string file = shownName(name);
  const std::vector<uint8_t> bytes = readFile(dir, name, TiledFileLimit);
  pugi::xml_document doc;
  parseXml(doc, file, bytes);
  const pugi::xml_node map = doc.child("map");
  if (!map) throw PackError(file + ": no <map> element");

  MapSource out;
  out.file = name;
  // Has to run before the children, whose tile layer is checked against the size set here.
  readMapSize(map, file, out);
  MapChildren children(name, file, out);
  // The children go through one object, because the rules on their order and number need its
  // memory of what came before.
  for (const pugi::xml_node child : map.children()) children.read(child);
  children.finish();
  return out;
}

}  // namespace isles::pack
